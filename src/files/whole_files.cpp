// Whole files: the one read of a file from its start and the one replace of a file in one step.
#include "files/whole_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>

#include "basics/secret_bytes.h"

namespace quillbox::host_files {

// Reads and writes whole files through HostFiles. read_whole loops over pread for a size known
// beforehand, read_regular gives it the size that fstat reports, and read_file goes on by blocks
// to the end whatever fstat said. replace_file and remove_file both finish by syncing the folder,
// since a rename or an unlink is durable only once the directory's entries are.
std::string path_in(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

// pread may give fewer bytes than asked, so the loop goes on from `got`: with 10 asked and 4
// given, the next call asks for 6 at offset 4. The descriptor's own position does not move.
bool read_whole(HostFiles& host, int fd, std::size_t size, std::string& out) {
  out.resize(size);
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = host.pread(fd, out.data() + got, size - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return true;
}

bool read_regular(HostFiles& host, const std::string& path, std::string& out, mode_t* mode) {
  // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; the S_ISREG test then
  // turns it away.
  const int fd = open_retry(host, path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  if (host.fstat(fd, st) != 0 || !S_ISREG(st.st_mode)) {
    host.close(fd);
    errno = ENOENT;  // no regular file
    return false;
  }
  if (mode != nullptr) *mode = st.st_mode & 07777;
  if (!read_whole(host, fd, static_cast<std::size_t>(st.st_size), out)) {
    // close may change errno, which the caller reads.
    const int e = errno;
    host.close(fd);
    errno = e;
    return false;
  }
  host.close(fd);
  return true;
}

int read_file(HostFiles& host, const std::string& path, std::string& out) {
  out.clear();
  const int fd = open_retry(host, path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno;
  // Room for the whole file at once: a string that grew would leave copies of what it held (a
  // locked diary's plain days among them) in the memory it gave back.
  struct stat st {};
  if (host.fstat(fd, st) == 0 && st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
  std::array<char, 65536> block{};
  int error = 0;
  for (;;) {
    const ssize_t n = host.read(fd, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    out.append(block.data(), static_cast<std::size_t>(n));
  }
  host.close(fd);
  wipe_bytes(block.data(), block.size());
  return error;
}

int replace_file(HostFiles& host, const std::string& folder, std::string_view name,
                 std::string_view bytes, mode_t mode, std::string_view temporary_end) {
  const std::string path = path_in(folder, name);
  const std::string temporary = path + std::string(temporary_end);
  const int fd =
      open_retry(host, temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, mode & 0777);
  if (fd < 0) return errno;
  int error = 0;
  std::size_t done = 0;
  while (done < bytes.size() && error == 0) {
    const ssize_t n =
        host.pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of 0 bytes counts as a full disk, as trying it again could loop for ever.
      error = n < 0 ? errno : ENOSPC;
    } else {
      done += static_cast<std::size_t>(n);
    }
  }
  if (error == 0 && sync_fd(host, fd) != 0) error = EIO;
  if (host.close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
  // The rename comes after the sync, so that the name never leads to bytes not yet made durable.
  if (error == 0 && host.rename(temporary, path) != 0) error = errno;
  if (error != 0) {
    host.unlink(temporary);
    return error;
  }
  // The new file already stands under its name here, so this EIO speaks only of the folder's sync.
  return sync_directory(host, folder) == 0 ? 0 : EIO;
}

int remove_file(HostFiles& host, const std::string& folder, std::string_view name) {
  if (host.unlink(path_in(folder, name)) != 0 && errno != ENOENT) return errno;
  return sync_directory(host, folder) == 0 ? 0 : EIO;
}

}  // namespace quillbox::host_files
