// The host file system under the channels: the host's own file calls, opens that retry after a
// signal, names matched to the case they bear on the disk, and durable bytes and entries.
#include "files/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>

#include "basics/write_all.h"
#include "files/host_errors.h"
#include "files/sync_thread.h"

namespace quillbox {

namespace {

class PosixFiles final : public HostFiles {
 public:
  int open(const std::string& path, int flags, mode_t perms) override {
    return ::open(path.c_str(), flags, perms);
  }
  ssize_t read(int fd, void* into, std::size_t count) override { return ::read(fd, into, count); }
  ssize_t pread(int fd, void* into, std::size_t count, off_t offset) override {
    return ::pread(fd, into, count, offset);
  }
  ssize_t pwrite(int fd, const void* from, std::size_t count, off_t offset) override {
    return ::pwrite(fd, from, count, offset);
  }
  int ftruncate(int fd, off_t length) override { return ::ftruncate(fd, length); }
  int fstat(int fd, struct stat& st) override { return ::fstat(fd, &st); }
  int flock(int fd, int operation) override { return ::flock(fd, operation); }
  int fsync(int fd) override { return ::fsync(fd); }
  int fdatasync(int fd) override { return ::fdatasync(fd); }
  int close(int fd) override { return ::close(fd); }
  int rename(const std::string& from, const std::string& to) override {
    return ::rename(from.c_str(), to.c_str());
  }
  int unlink(const std::string& path) override { return ::unlink(path.c_str()); }
};

}  // namespace

int HostFiles::sync_file_system(int fd) {
  return ::syncfs(fd);
}

void HostFiles::store_at_crash(int fd, const void* from, std::size_t count, off_t offset,
                               bool cut_first) noexcept {
  if (fd < 0 || count == 0) return;
  if (cut_first && ftruncate(fd, 0) != 0) return;
  // Each part of the bytes goes to its own place in the file.
  const auto* first = static_cast<const unsigned char*>(from);
  auto write_in_place = [this, first, offset](int to, const void* bytes, std::size_t length) {
    return pwrite(to, bytes, length, offset + (static_cast<const unsigned char*>(bytes) - first));
  };
  write_all(write_in_place, fd, from, count);
  fdatasync(fd);
}

std::string HostFiles::match_case(const std::string& host_path, bool* missing) {
  return host_files::match_case(host_path, missing);
}

HostFiles& host_file_calls() {
  // Holds no state: one for the whole program.
  static PosixFiles calls;
  return calls;
}

namespace host_files {

namespace {

char in_capital(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

bool same_letters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (in_capital(a[i]) != in_capital(b[i])) return false;
  }
  return true;
}

// An entry of `dir` whose name differs from `name` only in the case of its letters; the first
// in byte order when there are several, so that the choice does not depend on the directory's
// order.
std::optional<std::string> case_variant(const std::string& dir, const std::string& name) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return std::nullopt;
  std::optional<std::string> best;
  while (const dirent* entry = ::readdir(d)) {
    std::string_view candidate = entry->d_name;
    if (same_letters(candidate, name) && (!best || candidate < *best)) {
      best = std::string(candidate);
    }
  }
  ::closedir(d);
  return best;
}

bool has_letters(std::string_view name) {
  for (const char c : name) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  }
  return false;
}

}  // namespace

std::string in_capitals(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    c = in_capital(c);
  return out;
}

void take_size_limit_as_error() {
  struct sigaction now {};
  if (::sigaction(SIGXFSZ, nullptr, &now) != 0) return;
  if ((now.sa_flags & SA_SIGINFO) != 0 || now.sa_handler != SIG_DFL) return;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
}

int open_retry(HostFiles& host, const std::string& path, int flags, mode_t perms) {
  int fd;
  do {
    fd = host.open(path, flags, perms);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

std::string parent_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

std::string_view last_part(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool is_directory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The host path of a formed name as it stands on the disk: a file or directory copied from an
// old disk may bear its name in lower case, so each level that is missing under its capitalised
// name is looked up without regard to case. The exact name wins when it exists; levels that
// exist in no case keep the capitalised name, under which a new file is created.
std::string match_case(const std::string& host_path, bool* missing) {
  if (missing != nullptr) *missing = false;
  // The common case in one call: the path exists as it is spelt.
  struct stat exact {};
  if (::lstat(host_path.c_str(), &exact) == 0) return host_path;
  // The next most common case: a new file in a folder that exists as spelt. Only the last level
  // is missing then, and only it can have another spelling.
  const std::size_t slash = host_path.rfind('/');
  if (errno == ENOENT && slash != std::string::npos && slash > 0 && slash + 1 < host_path.size()) {
    const std::string parent = host_path.substr(0, slash);
    struct stat folder {};
    if (::lstat(parent.c_str(), &folder) == 0 && S_ISDIR(folder.st_mode)) {
      const std::string last = host_path.substr(slash + 1);
      if (has_letters(last)) {
        if (auto found = case_variant(parent, last)) return parent + "/" + *found;
      }
      if (missing != nullptr) *missing = true;
      return host_path;
    }
  }
  std::string out;
  bool lost = false;
  std::size_t i = 1;
  while (i <= host_path.size()) {
    std::size_t end = host_path.find('/', i);
    if (end == std::string::npos) end = host_path.size();
    std::string part = host_path.substr(i, end - i);
    i = end + 1;
    if (part.empty()) continue;
    std::string candidate = out + "/" + part;
    if (!lost) {
      struct stat st {};
      if (::lstat(candidate.c_str(), &st) == 0) {
        out = std::move(candidate);
        continue;
      }
      // A name without letters has no other spelling: the folder is not searched for one.
      if (errno == ENOENT && has_letters(part)) {
        if (auto found = case_variant(out.empty() ? "/" : out, part)) {
          out += "/" + *found;
          continue;
        }
      }
      lost = true;
    }
    out = std::move(candidate);
  }
  return out.empty() ? "/" : out;
}

// Makes a file's bytes, or a directory's entries, durable. Returns 0 or the error number.
// The sync is made on the sync thread; the caller waits for it.
int sync_fd(HostFiles& host, int fd) {
  const int e = SyncThread::instance().run(host, fd, false);
  return e == 0 ? 0 : host_errors::sync_error(e);
}

int sync_data(HostFiles& host, int fd) {
  const int e = SyncThread::instance().run(host, fd, true);
  return e == 0 ? 0 : host_errors::sync_error(e);
}

int sync_file_system_of(HostFiles& host, const std::string& dir) {
  int fd = open_retry(host, dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return host_errors::sync_error(errno);
  int result = 0;
  while (host.sync_file_system(fd) != 0) {
    if (errno == EINTR) continue;
    result = host_errors::sync_error(errno);
    break;
  }
  host.close(fd);
  return result;
}

int sync_directory(HostFiles& host, const std::string& dir) {
  int fd = open_retry(host, dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return host_errors::sync_error(errno);
  int result = sync_fd(host, fd);
  host.close(fd);
  return result;
}

}  // namespace host_files
}  // namespace quillbox
