// The file seam of a diary that may be locked: plain, shut, or sealed with the data key.
#include "lock/sealed_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "files/whole_files.h"

namespace quillbox {

struct SealedFiles::Open {
  std::string name;  // the name the records bind
  sealed::Header header{};
  bool header_on_disk = false;  // an empty file gets its header with its first record
  std::string bytes;            // what the records give
  std::uint64_t records_end = 0;
  std::uint64_t position = 0;
  bool writable = false;
  bool broken = false;  // a failed append could not be taken back: no more writes
  // Part of a record a crash left after the last whole one: cut off before the next append
  // (which comes once the file is held, so that another diary's append is never taken for it).
  bool torn_on_disk = false;
  // For ftruncate: the byte counts at which a record of this descriptor (or its open) ended,
  // with where on the disk; cutting back to one of them cuts the file itself.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ends;
};

namespace {

// The open sealed files by descriptor, for the crash handler: plain atomic pointers.
constexpr int kCrashSlots = 1024;
std::array<std::atomic<SealedFiles::Open*>, kCrashSlots> g_crash_slots{};
// The crash handler seals one block here (no allocation there).
std::array<std::uint8_t, sealed::kHeaderSize + 512 + sealed::kRecordOverhead> g_crash_record;
const SecretBytes* g_crash_key = nullptr;

int failed(int error) {
  errno = error;
  return -1;
}

std::string base_name(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

SealedFiles::SealedFiles(HostFiles& inner) : inner_(inner) {}

SealedFiles::~SealedFiles() {
  for (auto& [fd, file] : open_) {
    if (fd >= 0 && fd < kCrashSlots) g_crash_slots[static_cast<std::size_t>(fd)] = nullptr;
    wipe_string(file->bytes);
  }
  if (g_crash_key == &key_) g_crash_key = nullptr;
}

void SealedFiles::make_plain() {
  state_ = State::plain;
  folder_.clear();
  diary_file_ = nullptr;
  if (g_crash_key == &key_) g_crash_key = nullptr;
  key_ = SecretBytes();
}

void SealedFiles::shut(std::string folder, DiaryFile diary_file) {
  make_plain();
  state_ = State::shut;
  folder_ = std::move(folder);
  diary_file_ = std::move(diary_file);
}

void SealedFiles::seal(std::string folder, DiaryFile diary_file, SecretBytes key) {
  shut(std::move(folder), std::move(diary_file));
  key_ = std::move(key);
  g_crash_key = &key_;
  state_ = State::sealed;
}

bool SealedFiles::is_diary_path(const std::string& path) const {
  if (state_ == State::plain) return false;
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return false;
  const std::string dir = slash == 0 ? "/" : path.substr(0, slash);
  return dir == folder_ && diary_file_ && diary_file_(std::string_view(path).substr(slash + 1));
}

SealedFiles::Open* SealedFiles::sealed_at(int fd) {
  auto it = open_.find(fd);
  return it == open_.end() ? nullptr : it->second.get();
}

int SealedFiles::open(const std::string& path, int flags, mode_t perms) {
  if (!is_diary_path(path)) {
    // Outside the folder a locked diary writes nothing.
    if (state_ != State::plain && (flags & O_ACCMODE) != O_RDONLY) {
      const std::size_t slash = path.rfind('/');
      const std::string dir = slash == 0 ? "/" : path.substr(0, slash);
      if (dir != folder_) return failed(EACCES);
    }
    return inner_.open(path, flags, perms);
  }
  if (state_ == State::shut) return failed(EACCES);
  const int fd = inner_.open(path, flags, perms);
  if (fd < 0) return fd;
  struct stat st {};
  if (inner_.fstat(fd, st) != 0) {
    const int e = errno;
    inner_.close(fd);
    return failed(e);
  }
  if (!S_ISREG(st.st_mode)) return fd;  // the channels refuse it themselves
  auto file = std::make_unique<Open>();
  file->name = sealed::bound_name(base_name(path));
  file->writable = (flags & O_ACCMODE) != O_RDONLY;
  if (!load(fd, flags, static_cast<std::uint64_t>(st.st_size), *file)) {
    const int e = errno;
    inner_.close(fd);
    return failed(e);
  }
  if (fd < kCrashSlots) g_crash_slots[static_cast<std::size_t>(fd)] = file.get();
  open_[fd] = std::move(file);
  return fd;
}

bool SealedFiles::load(int fd, int flags, std::uint64_t size, Open& file) {
  std::string raw;
  if (!host_files::read_whole(inner_, fd, static_cast<std::size_t>(size), raw)) return false;
  if (raw.empty() || (flags & O_TRUNC) != 0) {
    file.header = sealed::new_header();
    file.records_end = sealed::kHeaderSize;
    file.ends.emplace_back(0, 0);
    return true;
  }
  const auto* data = reinterpret_cast<const std::uint8_t*>(raw.data());
  sealed::Opened opened = sealed::open_file({data, raw.size()}, key_, file.name);
  if (opened.result != sealed::Opened::Result::ok) {
    errno = EBADMSG;
    return false;
  }
  file.header = opened.header;
  file.header_on_disk = true;
  file.bytes = std::move(opened.bytes);
  file.records_end = opened.records_end;
  file.ends.emplace_back(file.bytes.size(), file.records_end);
  file.torn_on_disk = opened.torn;
  return true;
}

bool SealedFiles::append(Open& file, int fd, const std::string& records) {
  if (file.broken) {
    errno = EIO;
    return false;
  }
  const std::uint64_t start = file.header_on_disk ? file.records_end : 0;
  if (file.torn_on_disk) {
    int r;
    do {
      r = inner_.ftruncate(fd, static_cast<off_t>(start));
    } while (r != 0 && errno == EINTR);
    if (r != 0) return false;
    file.torn_on_disk = false;
  }
  std::string out;
  if (!file.header_on_disk) out.assign(file.header.begin(), file.header.end());
  out += records;
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n =
        inner_.pwrite(fd, out.data() + done, out.size() - done, static_cast<off_t>(start + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int e = n < 0 ? errno : ENOSPC;
      int r;
      do {
        r = inner_.ftruncate(fd, static_cast<off_t>(start));
      } while (r != 0 && errno == EINTR);
      if (r != 0) file.broken = true;
      errno = e;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  file.header_on_disk = true;
  file.records_end = start + out.size();
  return true;
}

int SealedFiles::flock(int fd, int operation) {
  const int r = inner_.flock(fd, operation);
  Open* file = sealed_at(fd);
  if (r != 0 || file == nullptr || (operation & LOCK_EX) == 0) return r;
  struct stat st {};
  if (inner_.fstat(fd, st) != 0) {
    file->broken = true;
    return r;
  }
  const auto on_disk = static_cast<std::uint64_t>(st.st_size);
  if (on_disk == (file->header_on_disk ? file->records_end : 0)) return r;
  // Another diary wrote meanwhile (it held the file until now): read the file again.
  Open again;
  again.name = file->name;
  again.writable = file->writable;
  if (load(fd, O_RDWR, on_disk, again)) {
    again.position = file->position;
    wipe_string(file->bytes);
    *file = std::move(again);
  } else {
    file->broken = true;  // nothing is written after bytes that were not read
  }
  return r;
}

ssize_t SealedFiles::read(int fd, void* into, std::size_t count) {
  Open* file = sealed_at(fd);
  if (file == nullptr) return inner_.read(fd, into, count);
  const ssize_t n = pread(fd, into, count, static_cast<off_t>(file->position));
  if (n > 0) file->position += static_cast<std::uint64_t>(n);
  return n;
}

ssize_t SealedFiles::pread(int fd, void* into, std::size_t count, off_t offset) {
  Open* file = sealed_at(fd);
  if (file == nullptr) return inner_.pread(fd, into, count, offset);
  if (offset < 0) return failed(EINVAL);
  const auto at = static_cast<std::uint64_t>(offset);
  if (at >= file->bytes.size()) return 0;
  const std::size_t n = std::min<std::uint64_t>(count, file->bytes.size() - at);
  std::memcpy(into, file->bytes.data() + at, n);
  return static_cast<ssize_t>(n);
}

ssize_t SealedFiles::pwrite(int fd, const void* from, std::size_t count, off_t offset) {
  Open* file = sealed_at(fd);
  if (file == nullptr) return inner_.pwrite(fd, from, count, offset);
  if (offset < 0) return failed(EINVAL);
  return put(*file, fd, from, count, static_cast<std::uint64_t>(offset));
}

ssize_t SealedFiles::put(Open& file, int fd, const void* from, std::size_t count,
                         std::uint64_t at) {
  if (!file.writable) return failed(EBADF);
  std::string_view data(static_cast<const char*>(from), count);
  if (at > file.bytes.size()) return failed(EINVAL);  // the channels never leave a gap
  // What the file already holds there is not written again.
  while (!data.empty() && at < file.bytes.size() && file.bytes[at] == data.front()) {
    data.remove_prefix(1);
    ++at;
  }
  if (!data.empty()) {
    std::string records;
    const std::uint64_t place = file.header_on_disk ? file.records_end : sealed::kHeaderSize;
    sealed::seal_put(records, key_, file.header, file.name, place, at, data);
    if (!append(file, fd, records)) return -1;
    if (at + data.size() > file.bytes.size()) file.bytes.resize(at + data.size());
    std::memcpy(file.bytes.data() + at, data.data(), data.size());
    file.ends.emplace_back(file.bytes.size(), file.records_end);
  }
  return static_cast<ssize_t>(count);
}

int SealedFiles::ftruncate(int fd, off_t length) {
  Open* file = sealed_at(fd);
  if (file == nullptr) return inner_.ftruncate(fd, length);
  if (!file->writable || length < 0) return failed(EINVAL);
  const auto want = static_cast<std::uint64_t>(length);
  if (want == file->bytes.size()) return 0;
  if (want > file->bytes.size()) return failed(EINVAL);
  if (want == 0) {
    // Emptied: the file starts again, with a new id.
    if (inner_.ftruncate(fd, 0) != 0) return -1;
    wipe_string(file->bytes);
    file->header = sealed::new_header();
    file->header_on_disk = false;
    file->torn_on_disk = false;
    file->records_end = sealed::kHeaderSize;
    file->ends.assign(1, {0, 0});
    return 0;
  }
  // Back to where an earlier record ended: the records after it go.
  for (auto it = file->ends.rbegin(); it != file->ends.rend(); ++it) {
    if (it->first != want || it->second == 0) continue;
    if (inner_.ftruncate(fd, static_cast<off_t>(it->second)) != 0) return -1;
    wipe_string(file->bytes, want);
    file->records_end = it->second;
    file->torn_on_disk = false;
    file->ends.erase(it.base(), file->ends.end());
    return 0;
  }
  if (!file->header_on_disk) return failed(EINVAL);
  std::string records;
  sealed::seal_cut(records, key_, file->header, file->name, file->records_end, want);
  if (!append(*file, fd, records)) return -1;
  wipe_string(file->bytes, want);
  file->ends.emplace_back(want, file->records_end);
  return 0;
}

int SealedFiles::fstat(int fd, struct stat& st) {
  const int r = inner_.fstat(fd, st);
  if (r != 0) return r;
  if (const Open* file = sealed_at(fd)) st.st_size = static_cast<off_t>(file->bytes.size());
  return 0;
}

int SealedFiles::close(int fd) {
  auto it = open_.find(fd);
  if (it != open_.end()) {
    if (fd >= 0 && fd < kCrashSlots) g_crash_slots[static_cast<std::size_t>(fd)] = nullptr;
    wipe_string(it->second->bytes);
    open_.erase(it);
  }
  return inner_.close(fd);
}

void SealedFiles::store_at_crash(int fd, const void* from, std::size_t count, off_t offset,
                                 bool cut_first) noexcept {
  Open* file =
      fd >= 0 && fd < kCrashSlots ? g_crash_slots[static_cast<std::size_t>(fd)].load() : nullptr;
  if (file == nullptr) {
    if (state_ == State::plain) HostFiles::store_at_crash(fd, from, count, offset, cut_first);
    return;  // a locked diary writes nothing plain
  }
  if (count == 0 || count > 512 || g_crash_key == nullptr || file->broken) return;
  std::uint8_t* out = g_crash_record.data();
  std::size_t n = 0;
  std::uint64_t place = file->records_end;
  if (offset < 0) return;
  if (file->torn_on_disk && !cut_first && file->header_on_disk &&
      ::ftruncate(fd, static_cast<off_t>(file->records_end)) != 0) {
    return;
  }
  if (cut_first || !file->header_on_disk) {
    if (::ftruncate(fd, 0) != 0) return;
    std::memcpy(out, file->header.data(), sealed::kHeaderSize);
    n = sealed::kHeaderSize;
    place = sealed::kHeaderSize;
  }
  const std::size_t sealed_size = sealed::seal_record_into(
      out + n, *g_crash_key, file->header, file->name, place, sealed::Kind::put, offset,
      {static_cast<const std::uint8_t*>(from), count});
  if (sealed_size == 0) return;
  n += sealed_size;
  const std::uint64_t start = n > sealed_size ? 0 : place;
  std::size_t done = 0;
  while (done < n) {
    const ssize_t k = ::pwrite(fd, out + done, n - done, static_cast<off_t>(start + done));
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return;
    done += static_cast<std::size_t>(k);
  }
  ::fdatasync(fd);
}

}  // namespace quillbox
