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
#include "lock/hidden_names.h"

namespace quillbox {

namespace {
// The index's name as records bind it.
using sealed::kIndexBound;
}  // namespace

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
  // How far its records go (kept up to date with every append and cut).
  sealed::Extent extent;
  bool extent_changed = false;  // records appended or cut since it was opened
  // For ftruncate: the byte counts at which a record of this descriptor (or its open) ended,
  // with where on the disk and how far the records went then; cutting back to one of them cuts
  // the file itself.
  struct End {
    std::uint64_t bytes = 0;
    std::uint64_t disk = 0;
    sealed::Extent extent;
  };
  std::vector<End> ends;
  bool is_index() const { return name == kIndexBound; }
};

// The index as this seam last closed it, with what its file was then.
struct SealedFiles::KeptIndex {
  struct stat st {};
  Open file;
};

namespace {

// The same file, untouched since `was` was taken: a write or a change of any kind moves its
// change time on.
bool same_file(const struct stat& was, const struct stat& now) {
  return was.st_dev == now.st_dev && was.st_ino == now.st_ino && was.st_size == now.st_size &&
         was.st_mtim.tv_sec == now.st_mtim.tv_sec && was.st_mtim.tv_nsec == now.st_mtim.tv_nsec &&
         was.st_ctim.tv_sec == now.st_ctim.tv_sec && was.st_ctim.tv_nsec == now.st_ctim.tv_nsec;
}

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

}  // namespace

SealedFiles::SealedFiles(HostFiles& inner) : inner_(inner) {}

bool SealedFiles::take_kept_index(int fd, Open& file) {
  struct stat now;
  if (!kept_index_ && !index_view_) return false;
  if (inner_.fstat(fd, now) != 0) return false;
  if (!kept_index_) {
    // The index as a day's save last wrote its extent, when nothing was written to it since.
    const bool same = index_view_->header_on_disk && !index_view_->broken &&
                      !index_view_->torn_on_disk && same_file(index_view_st_, now) &&
                      index_view_->records_end == static_cast<std::uint64_t>(now.st_size);
    if (!same) return false;
    file.header = index_view_->header;
    file.header_on_disk = true;
    file.bytes = std::move(index_view_->bytes);
    file.records_end = index_view_->records_end;
    file.extent = index_view_->extent;
    file.ends.push_back({file.bytes.size(), file.records_end, file.extent});
    index_view_.reset();
    return true;
  }
  if (!same_file(kept_index_->st, now)) {
    drop_kept_index();
    return false;
  }
  Open& kept = kept_index_->file;
  file.header = kept.header;
  file.header_on_disk = true;
  file.bytes = std::move(kept.bytes);
  file.records_end = kept.records_end;
  file.extent = kept.extent;
  file.ends.push_back({file.bytes.size(), file.records_end, file.extent});
  kept_index_.reset();
  return true;
}

void SealedFiles::keep_index(int fd, Open& file) {
  drop_kept_index();
  forget_index_view();  // written meanwhile by this channel
  if (!file.header_on_disk || file.broken || file.torn_on_disk || !extents_loaded_) return;
  auto kept = std::make_unique<KeptIndex>();
  if (inner_.fstat(fd, kept->st) != 0) return;
  if (kept->st.st_size < 0 || static_cast<std::uint64_t>(kept->st.st_size) != file.records_end) {
    return;
  }
  kept->file.header = file.header;
  kept->file.bytes = std::move(file.bytes);
  kept->file.records_end = file.records_end;
  kept->file.extent = file.extent;
  kept_index_ = std::move(kept);
}

void SealedFiles::drop_kept_index() {
  if (!kept_index_) return;
  wipe_string(kept_index_->file.bytes);
  kept_index_.reset();
}

SealedFiles::~SealedFiles() {
  drop_kept_index();
  forget_index_view();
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
  day_names_ = nullptr;
  if (g_crash_key == &key_) g_crash_key = nullptr;
  key_ = SecretBytes();
  name_key_ = SecretBytes();
  extents_.clear();
  extents_loaded_ = false;
  drop_kept_index();
  forget_index_view();
}

void SealedFiles::forget_index_view() {
  if (index_view_) wipe_string(index_view_->bytes);
  index_view_.reset();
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
  name_key_ = hidden_names::name_key(key_);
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

std::string SealedFiles::on_disk(const std::string& path) const {
  if (state_ != State::sealed || !is_diary_path(path)) return path;
  const std::size_t slash = path.rfind('/');
  const std::string name = path.substr(slash + 1);
  if (!hidden_names::takes_hidden_name(name)) return path;
  return path.substr(0, slash + 1) + hidden_names::hidden_name(name_key_, name);
}

std::string SealedFiles::match_case(const std::string& host_path, bool* missing) {
  const std::string disk = on_disk(host_path);
  if (disk == host_path) return inner_.match_case(host_path, missing);
  struct stat st {};
  if (missing != nullptr) *missing = ::lstat(disk.c_str(), &st) != 0 && errno == ENOENT;
  return host_path;
}

SealedFiles::Open* SealedFiles::sealed_at(int fd) {
  auto it = open_.find(fd);
  return it == open_.end() ? nullptr : it->second.get();
}

int SealedFiles::open(const std::string& asked, int flags, mode_t perms) {
  const std::string path = on_disk(asked);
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
  file->name = sealed::bound_name(host_files::last_part(path));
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
  if (file.is_index() && size > 0 && (flags & O_TRUNC) == 0 && take_kept_index(fd, file)) {
    return true;
  }
  std::string raw;
  if (!host_files::read_whole(inner_, fd, static_cast<std::size_t>(size), raw)) return false;
  if (raw.empty() && !file.writable && file.is_index()) {
    // A locked diary's index holds its dates from its first: an empty one was emptied.
    errno = EBADMSG;
    return false;
  }
  if (raw.empty() || (flags & O_TRUNC) != 0) {
    file.header = sealed::new_header();
    file.records_end = sealed::kHeaderSize;
    file.extent = {};
    file.extent.id = sealed::id_of(file.header);
    file.ends.push_back({0, 0, file.extent});
    return true;
  }
  if (!file.is_index()) load_extents();
  const auto found = extents_.find(file.name);
  const sealed::Extent* expected =
      file.is_index() || found == extents_.end() ? nullptr : &found->second;
  const auto* data = reinterpret_cast<const std::uint8_t*>(raw.data());
  sealed::Opened opened = sealed::open_file({data, raw.size()}, key_, file.name, expected);
  if (opened.result != sealed::Opened::Result::ok) {
    errno = opened.result == sealed::Opened::Result::older ? kOlderFile : EBADMSG;
    return false;
  }
  if (file.is_index()) {
    extents_ = std::move(opened.extents);
    extents_loaded_ = true;
  }
  file.header = opened.header;
  file.header_on_disk = true;
  file.bytes = std::move(opened.bytes);
  file.records_end = opened.records_end;
  file.extent = opened.extent;
  file.ends.push_back({file.bytes.size(), file.records_end, file.extent});
  file.torn_on_disk = opened.torn;
  if (opened.torn && !file.is_index()) torn_.emplace(file.name, false);
  return true;
}

int SealedFiles::record_extent_of(const std::string& asked) {
  if (state_ != State::sealed) return EINVAL;
  const std::string path = on_disk(folder_ + "/" + asked);
  const std::string name(host_files::last_part(path));
  std::string raw;
  if (!host_files::read_regular(inner_, path, raw)) return errno == 0 ? EINVAL : errno;
  Open day;
  day.name = sealed::bound_name(name);
  const auto* data = reinterpret_cast<const std::uint8_t*>(raw.data());
  sealed::Opened opened = sealed::open_file({data, raw.size()}, key_, day.name);
  wipe_string(opened.bytes);
  if (opened.result != sealed::Opened::Result::ok) return EBADMSG;
  day.extent = opened.extent;
  load_extents();
  record_extent(day);
  return 0;
}

bool SealedFiles::torn_unsaid(std::string_view name) {
  const auto found = torn_.find(
      sealed::bound_name(host_files::last_part(on_disk(folder_ + "/" + std::string(name)))));
  if (found == torn_.end() || found->second) return false;
  found->second = true;
  return true;
}

void SealedFiles::load_extents() {
  if (extents_loaded_) return;
  extents_loaded_ = true;
  std::string raw;
  if (!host_files::read_regular(inner_, index_path(), raw)) return;
  const auto* data = reinterpret_cast<const std::uint8_t*>(raw.data());
  sealed::Opened opened = sealed::open_file({data, raw.size()}, key_, kIndexBound);
  // An index that does not open gives no extents here: reading it says so itself.
  if (opened.result == sealed::Opened::Result::ok) extents_ = std::move(opened.extents);
  wipe_string(opened.bytes);
}

std::string SealedFiles::index_path() const {
  return host_files::match_case(folder_ + "/" + std::string(kIndexBound));
}

void SealedFiles::record_extent(const Open& day) {
  // Through the index this seam holds open for writing, when it does.
  for (auto& [fd, open] : open_) {
    if (open->is_index() && open->writable) {
      add_extent(*open, fd, day);
      return;
    }
  }
  const int fd = inner_.open(index_path(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) return;
  struct stat st;
  if (inner_.flock(fd, LOCK_EX | LOCK_NB) == 0 && inner_.fstat(fd, st) == 0 &&
      S_ISREG(st.st_mode)) {
    // The index as this seam last read or wrote it, when it is still that file and nothing was
    // written to it since: it is not read and checked again for every save.
    const bool same = index_view_ && index_view_->header_on_disk && !index_view_->broken &&
                      index_view_id_ == std::pair(st.st_dev, st.st_ino) &&
                      index_view_->records_end == static_cast<std::uint64_t>(st.st_size);
    if (!same) {
      forget_index_view();
      auto index = std::make_unique<Open>();
      index->name = std::string(kIndexBound);
      index->writable = true;
      if (load(fd, O_RDWR, static_cast<std::uint64_t>(st.st_size), *index)) {
        index_view_ = std::move(index);
        index_view_id_ = {st.st_dev, st.st_ino};
      }
    }
    if (index_view_) {
      add_extent(*index_view_, fd, day);
      inner_.fstat(fd, index_view_st_);  // what the file is after this seam's own append
    }
  }
  // Held by another diary (or by this one's own channel, adding a date): its next save records it.
  inner_.close(fd);
}

void SealedFiles::add_extent(Open& index, int fd, const Open& day) {
  if (index.header_on_disk && sealed::version_of(index.header) < sealed::kExtentVersion) {
    // An index of the first version holds no extents: it is brought to this one when no
    // channel holds it open, written whole beside it and renamed over it.
    upgrade_index(index, day);
    return;
  }
  std::string records;
  const std::uint64_t place = index.header_on_disk ? index.records_end : sealed::kHeaderSize;
  sealed::seal_extent(records, key_, index.header, index.name, place, day.name, day.extent);
  if (!append(index, fd, records)) return;
  sealed::Tag tag;
  const std::uint64_t added = sealed::count_records(records, tag);
  index.extent.records += added;
  index.extent.last_tag = tag;
  index.ends.push_back({index.bytes.size(), index.records_end, index.extent});
  extents_[day.name] = day.extent;
}

void SealedFiles::add_every_days_extent() {
  if (!day_names_) return;
  for (const std::string& name : day_names_()) {
    const std::string bound = sealed::bound_name(name);
    if (bound == kIndexBound || extents_.count(bound) != 0) continue;
    std::string raw;
    if (!host_files::read_regular(inner_, folder_ + "/" + name, raw)) continue;
    const auto* data = reinterpret_cast<const std::uint8_t*>(raw.data());
    sealed::Opened opened = sealed::open_file({data, raw.size()}, key_, bound);
    wipe_string(opened.bytes);
    // A day that does not open gets no extent: reading it says what it is.
    if (opened.result == sealed::Opened::Result::ok) extents_[bound] = opened.extent;
  }
}

bool SealedFiles::upgrade_index(const Open& old, const Open& day) {
  for (const auto& [fd, open] : open_) {
    if (open->is_index()) return false;  // a channel reads it: the next save does it
  }
  extents_[day.name] = day.extent;
  add_every_days_extent();
  const sealed::Header header = sealed::new_header();
  std::string out(header.begin(), header.end());
  sealed::seal_put(out, key_, header, kIndexBound, sealed::kHeaderSize, 0, old.bytes);
  if (old.bytes.empty()) sealed::seal_cut(out, key_, header, kIndexBound, sealed::kHeaderSize, 0);
  for (const auto& [name, extent] : extents_) {
    sealed::seal_extent(out, key_, header, kIndexBound, out.size(), name, extent);
  }
  const std::string path = index_path();
  return host_files::replace_file(inner_, host_files::parent_of(path), host_files::last_part(path),
                                  out, 0600, ".QLTMP") == 0;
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
  sealed::Tag tag;
  const std::uint64_t added = sealed::count_records(records, tag);
  if (added > 0) {
    file.extent.records += added;
    file.extent.last_tag = tag;
    file.extent_changed = true;
  }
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
  if (state_ != State::sealed) return failed(EACCES);  // the key is forgotten: nothing sealed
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
    file.ends.push_back({file.bytes.size(), file.records_end, file.extent});
  }
  return static_cast<ssize_t>(count);
}

int SealedFiles::ftruncate(int fd, off_t length) {
  Open* file = sealed_at(fd);
  if (file == nullptr) return inner_.ftruncate(fd, length);
  if (!file->writable || length < 0) return failed(EINVAL);
  if (state_ != State::sealed) return failed(EACCES);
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
    file->extent = {};
    file->extent.id = sealed::id_of(file->header);
    file->extent_changed = true;
    file->ends.assign(1, {0, 0, file->extent});
    return 0;
  }
  // Back to where an earlier record ended: the records after it go.
  for (auto it = file->ends.rbegin(); it != file->ends.rend(); ++it) {
    if (it->bytes != want || it->disk == 0) continue;
    if (inner_.ftruncate(fd, static_cast<off_t>(it->disk)) != 0) return -1;
    wipe_string(file->bytes, want);
    file->records_end = it->disk;
    file->torn_on_disk = false;
    file->extent = it->extent;
    file->ends.erase(it.base(), file->ends.end());
    // Records cut off: the index learns it now, not only when the file is closed.
    if (!file->is_index()) record_extent(*file);
    file->extent_changed = false;
    return 0;
  }
  if (!file->header_on_disk) return failed(EINVAL);
  std::string records;
  sealed::seal_cut(records, key_, file->header, file->name, file->records_end, want);
  if (!append(*file, fd, records)) return -1;
  wipe_string(file->bytes, want);
  file->ends.push_back({want, file->records_end, file->extent});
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
    Open& file = *it->second;
    // A day's writing ends: the index records how far its records go now.
    if (file.extent_changed && file.header_on_disk && !file.is_index() && !file.broken) {
      record_extent(file);
    }
    if (fd >= 0 && fd < kCrashSlots) g_crash_slots[static_cast<std::size_t>(fd)] = nullptr;
    // The index as a channel leaves it is the one the next extent is appended to (a new day's
    // date was just added): it need not be read again for that.
    struct stat st;
    if (file.is_index() && file.writable && file.header_on_disk && !file.broken &&
        inner_.fstat(fd, st) == 0) {
      forget_index_view();
      index_view_ = std::move(it->second);
      index_view_id_ = {st.st_dev, st.st_ino};
      index_view_st_ = st;
    } else {
      if (file.is_index()) keep_index(fd, file);
      wipe_string(file.bytes);
    }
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
