// The file channels: opening by mode letter, the 512-byte blocks, byte 26 as the end of
// an input file, the item reading rules and the append position.
#include "files/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "basics/run_error.h"
#include "basics/write_all.h"
#include "files/host_errors.h"
#include "files/host_files.h"
#include "files/item_grammar.h"
#include "files/sync_thread.h"

namespace quillbox {

using host_errors::OpenMode;
using host_files::is_directory;
using host_files::open_retry;
using host_files::parent_of;
using host_files::sync_directory;
using host_files::sync_fd;

namespace {

// Files move through a channel in blocks of this size.
constexpr std::size_t kBlock = 512;
// The append position is sought among this many bytes at the end of the file.
constexpr off_t kAppendWindow = 128;
constexpr int kEnd =
    item_grammar::kItemEnd;  // what taking a byte gives at the end (next_byte gives it out)

// New files: read and write for their owner, nothing for anyone else.
constexpr mode_t kNewFileMode = 0600;
// How long a wait for another program's lock rests between two tries.
constexpr Nanos kLockRetry = std::chrono::milliseconds(20);

[[noreturn]] void raise(int number) {
  throw RunError(number);
}

// Owns a descriptor until it is handed to a channel.
class Descriptor {
 public:
  Descriptor(HostFiles& host, int fd) : host_(host), fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) host_.close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  HostFiles& host_;
  int fd_;
};

}  // namespace

struct Files::Channel {
  Channel(HostFiles& h, const std::function<void()>& hook) : host(h), between_blocks(hook) {}

  HostFiles& host;
  // Called before each block is read (Files::set_block_hook).
  const std::function<void()>& between_blocks;
  OpenMode mode = OpenMode::input;
  int fd = -1;
  FormedName name;
  dev_t device = 0;
  ino_t inode = 0;
  // Output: the `count` bytes written and not yet stored.
  std::array<unsigned char, kBlock> buffer{};
  std::size_t count = 0;
  // Input: the bytes last read from the file, `in_count` of them, read Files::kReadAhead at a
  // time; they are taken block by block, 512 bytes each: the block in hand ends at `limit`,
  // `next` is the read position.
  std::unique_ptr<unsigned char[]> in;
  std::size_t in_count = 0;
  std::size_t limit = 0;
  std::size_t next = 0;
  bool more_data = true;
  // Input: where in the file `in` was read from; with `placed`, the reads go on from there
  // (read_from), otherwise one after the other from the file's start.
  std::uint64_t in_at = 0;
  bool placed = false;
  bool truncate_pending = false;
  // The file's length when the channel opened (after its lock): what discard_appended cuts
  // an append channel back to.
  off_t length_at_open = 0;
  // Where an append channel's writing began.
  off_t append_position = 0;
  // The directory in which this channel created its file; synced at close.
  std::string created_in;
  // A close of this channel already failed once; the next close closes it whatever happens.
  bool close_failed = false;

  bool is_output() const { return mode != OpenMode::input; }

  // The reading rule: the next byte, or kEnd at the end of the file or at its first byte 26.
  int take() {
    if (!more_data) return kEnd;
    if (next == limit && !next_block()) return kEnd;
    unsigned char b = in[next];
    if (b == kEndByte) {
      more_data = false;  // left in the buffer: nothing after it is ever read
      return kEnd;
    }
    ++next;
    return b;
  }

  // The reading rule for a run: the bytes that stand unread in the block in hand, up to its
  // first byte 26, all taken; the next block when the one in hand is used up. Empty at the end.
  std::string_view take_run() {
    if (take() == kEnd) return {};
    const std::size_t from = next - 1;
    std::size_t length = limit - from;
    if (const void* end = std::memchr(in.get() + from, kEndByte, length)) {
      length = static_cast<std::size_t>(static_cast<const unsigned char*>(end) - (in.get() + from));
    }
    next = from + length;
    return {reinterpret_cast<const char*>(in.get() + from), length};
  }

  // The next block of up to 512 bytes comes to hand: from the bytes read ahead, or else from
  // the next read of the file. False at the end of the file.
  bool next_block() {
    if (between_blocks) between_blocks();
    if (limit == in_count) {
      const std::uint64_t at = in_at + in_count;
      ssize_t n;
      do {
        n = placed ? host.pread(fd, in.get(), kReadAhead, static_cast<off_t>(at))
                   : host.read(fd, in.get(), kReadAhead);
      } while (n < 0 && errno == EINTR);
      in_at = at;
      if (n < 0) raise(host_errors::read_error(errno));
      in_count = static_cast<std::size_t>(n);
      next = 0;
      limit = 0;
      if (n == 0) {
        more_data = false;
        return false;
      }
    }
    limit = std::min(in_count, next + kBlock);
    return true;
  }

  // Puts back the byte that the last take() gave.
  void put_back() { --next; }

  // Output: where the buffer's first byte goes in the file, and how many of its bytes are in
  // the file already (a block saved while partly filled is completed in place later).
  off_t block_at = 0;
  std::size_t saved = 0;
  // Output: bytes went to the file (or wait in the buffer) since its bytes were last synced.
  bool unsynced = false;
  // Output: the syncs of the last saves, while the sync thread makes them (at most one being
  // made and one waiting).
  std::vector<std::shared_ptr<SyncThread::Job>> sync_jobs;

  // A file opened with "o" is cut to length 0 at its first store.
  void cut_if_pending() {
    if (!truncate_pending) return;
    truncate_pending = false;
    int r;
    do {
      r = host.ftruncate(fd, 0);
    } while (r != 0 && errno == EINTR);
    if (r != 0) {
      count = saved = 0;
      raise(host_errors::store_error(errno));
    }
    block_at = 0;
  }

  // Writes the buffer's bytes that are not in the file yet at their place. Bytes whose write
  // fails are not kept for a retry: the buffer ends where the file's bytes end.
  void write_unsaved() {
    while (saved < count) {
      const ssize_t written = host.pwrite(fd, buffer.data() + saved, count - saved,
                                          block_at + static_cast<off_t>(saved));
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        const int e = written < 0 ? host_errors::store_error(errno) : err::disk_full;
        count = saved;
        raise(e);
      }
      saved += static_cast<std::size_t>(written);
      if (saved < count) {  // a short write: the disk is full
        count = saved;
        raise(err::disk_full);
      }
    }
  }

  // With nothing buffered: `text` written at the buffer's place, which moves on past the bytes
  // that reached the file. A failure is raised as a store's is (a short write as a full disk);
  // what did reach the file stays.
  void write_whole(std::string_view text) {
    ssize_t written;
    do {
      written = host.pwrite(fd, text.data(), text.size(), block_at);
    } while (written < 0 && errno == EINTR);
    if (written < 0) raise(host_errors::store_error(errno));
    block_at += written;
    if (static_cast<std::size_t>(written) < text.size()) raise(err::disk_full);
  }

  // Stores the buffered bytes at their place and empties the buffer: at a full buffer and at
  // the close.
  void store_block() {
    unsynced = true;
    cut_if_pending();
    try {
      write_unsaved();
    } catch (const RunError&) {
      empty_buffer();
      throw;
    }
    empty_buffer();
  }

  // The buffer starts again after the bytes that are in the file. The crash handler, which may
  // come between any two steps, sees an empty buffer before its place moves on.
  void empty_buffer() {
    const auto in_file = static_cast<off_t>(saved);
    count = saved = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    block_at += in_file;
  }

  // The buffered bytes written out in place, the buffer kept (it goes on filling), and the
  // file's bytes synced: what reaches the disk within a second of being typed.
  void save_in_place() {
    if (!unsynced) return;
    unsynced = false;
    cut_if_pending();
    write_unsaved();
    if (int e = host_files::sync_data(host, fd)) raise(e);
  }

  // The same save with its sync handed to the sync thread, not waited for. While the sync
  // of a save before is being made, the bytes are written in place and their sync follows it;
  // a sync handed over and not yet begun covers them already.
  void start_save() {
    if (!unsynced) return;
    take_finished_syncs();
    unsynced = false;
    cut_if_pending();
    write_unsaved();
    if (!sync_jobs.empty() && !SyncThread::instance().started(*sync_jobs.back())) return;
    sync_jobs.push_back(SyncThread::instance().start(host, fd, true));
  }

  // The syncs handed over that are finished: the first failure raised, as the save's own
  // would be; with `all`, every one waited for.
  void take_finished_syncs(bool all = false) {
    int failure = 0;
    std::erase_if(sync_jobs, [&](const std::shared_ptr<SyncThread::Job>& job) {
      if (!all && !SyncThread::instance().finished(*job)) return false;
      const int e = SyncThread::instance().wait(*job);
      if (failure == 0 && e != 0) failure = host_errors::sync_error(e);
      return true;
    });
    if (failure != 0) raise(failure);
  }

  // Every sync handed over, waited for without a word: the descriptor is about to go.
  void wait_for_syncs() noexcept {
    try {
      take_finished_syncs(true);
    } catch (...) {
    }
    sync_jobs.clear();
  }

  // The end of an output channel: its last block stored, its bytes and its creation made
  // durable, its descriptor closed.
  void finish_output() {
    if (fd < 0) return;
    take_finished_syncs(true);
    store_block();
    if (int e = sync_fd(host, fd)) raise(e);
    finish_created();
    close_descriptor();
  }

  // The end of an output channel whose sync comes later: its last block stored, its descriptor
  // closed; the file and the folder it was created in noted for the sync.
  void finish_output_unsynced(std::vector<std::string>& files, std::vector<std::string>& folders) {
    if (fd < 0) return;
    store_block();
    files.push_back(name.host_path);
    if (!created_in.empty()) folders.push_back(std::exchange(created_in, {}));
    close_descriptor();
  }

  void finish_created() {
    if (!created_in.empty()) {
      if (int e = sync_directory(host, created_in)) raise(e);
      created_in.clear();
    }
  }

  // The crash handler's store of the buffered bytes, through the file seam's crash store (the
  // same file calls as every other store; the host's own are async-signal-safe, and a sealing
  // seam seals without allocating), at their place (a file opened with "o" cut first, as its
  // first store would). Nothing is changed: the program is about to die.
  void store_on_crash() const noexcept {
    if (!is_output()) return;
    host.store_at_crash(fd, buffer.data(), std::min(count, kBlock), block_at, truncate_pending);
  }

  void close_descriptor() {
    if (fd < 0) return;
    wait_for_syncs();
    // After close() the descriptor is gone whatever it returns; it is never closed twice.
    int r = host.close(std::exchange(fd, -1));
    if (r != 0 && errno != EINTR && is_output()) {
      if (int e = host_errors::sync_error(errno)) raise(e);
    }
  }
};

namespace {

// The open output channels, for the crash handler: plain atomic pointers that it can read at
// any moment. A channel is entered once it is whole and taken out before it is destroyed.
constexpr std::size_t kCrashSlots = 256;
std::atomic<Files::Channel*> g_crash_slots[kCrashSlots];

void enter_for_crash(Files::Channel* channel) {
  for (auto& slot : g_crash_slots) {
    Files::Channel* empty = nullptr;
    if (slot.compare_exchange_strong(empty, channel)) return;
  }
}

void leave_for_crash(Files::Channel* channel) {
  for (auto& slot : g_crash_slots) {
    Files::Channel* mine = channel;
    if (slot.compare_exchange_strong(mine, nullptr)) return;
  }
}

}  // namespace

void save_output_on_crash() noexcept {
  for (auto& slot : g_crash_slots) {
    const Files::Channel* c = slot.load();
    if (c != nullptr) c->store_on_crash();
  }
}

Files::Files(std::string current_dir, HostFiles* host)
    : current_dir_(absolute_dir(std::move(current_dir))), host_(host ? host : &host_file_calls()) {
  host_files::take_size_limit_as_error();
}

Files::~Files() {
  close_all_quietly();
}

bool Files::is_open(int channel) const {
  return channel >= 1 && channel <= 255 && channels_[channel] != nullptr;
}

Files::Channel& Files::open_channel(int channel) {
  if (!is_open(channel)) raise(err::bad_file_name_or_number);
  return *channels_[channel];
}

namespace {

// The first letter of the mode text, in either case: I input, O output, A append.
OpenMode parse_mode(std::string_view mode_text) {
  if (mode_text.empty()) raise(err::bad_file_mode);
  switch (mode_text[0]) {
    case 'i':
    case 'I':
      return OpenMode::input;
    case 'o':
    case 'O':
      return OpenMode::output;
    case 'a':
    case 'A':
      return OpenMode::append;
    default:
      raise(err::bad_file_mode);
  }
}

// The flags of every open. O_NONBLOCK keeps an open of a FIFO from waiting; such a file is
// refused afterwards.
int open_flags(OpenMode mode) {
  const int access = mode == OpenMode::input    ? O_RDONLY
                     : mode == OpenMode::output ? O_WRONLY
                                                : O_RDWR;
  return O_CLOEXEC | O_NOCTTY | O_NONBLOCK | access;
}

// Opens the file at `path`, creating it for output and append when it is missing (`missing`:
// known to be so already); `created_in` becomes the directory of a file created here. Raises
// the open failures.
int open_or_create(HostFiles& host, const std::string& path, OpenMode mode, std::string& created_in,
                   bool missing) {
  const int flags = open_flags(mode);
  bool creating = false;
  // A file that the look for its name just found missing is created at once.
  int fd = -1;
  if (missing) {
    errno = ENOENT;
  } else {
    fd = open_retry(host, path, flags);
  }
  if (fd < 0 && errno == ENOENT && mode != OpenMode::input) {
    creating = true;
    // No O_TRUNC: the old bytes of a file opened with "o" stay until its first store. A diary
    // is private: a new file is its owner's alone, whatever the umask lets others have. A file
    // made here is a regular file, whose writes never wait: it opens without O_NONBLOCK.
    fd = open_retry(host, path, (flags & ~O_NONBLOCK) | O_CREAT | O_EXCL, kNewFileMode);
    if (fd >= 0) {
      created_in = parent_of(path);
    } else if (errno == EEXIST) {  // created by another program meanwhile
      creating = false;
      fd = open_retry(host, path, flags);
    }
  }
  if (fd < 0) {
    int e = errno;
    bool file_missing = e == ENOENT && is_directory(parent_of(path));
    raise(host_errors::open_error(e, mode, creating, file_missing));
  }
  return fd;
}

// The open file's identity and size; a directory (which opens for reading on the host) or a
// device is no file here. Writes wait again from now on (a file `created` by the open opened
// so); a read of a regular file never waits, with or without O_NONBLOCK, so an input channel is
// left as it opened.
struct stat regular_file(HostFiles& host, int fd, OpenMode mode, bool created) {
  struct stat st {};
  if (host.fstat(fd, st) != 0) raise(err::path_file_access_error);
  if (!S_ISREG(st.st_mode)) raise(err::path_file_access_error);
  if (mode != OpenMode::input && !created) ::fcntl(fd, F_SETFL, open_flags(mode) & ~O_NONBLOCK);
  return st;
}

// Opens the file that a formed name names, with the name matched to the case it bears on the
// disk: in the listing of its folder when there is one (a file missing there is not looked
// for). Otherwise, for input, the name as spelt is tried first, so that the common case costs
// one call.
int open_named(HostFiles& host, const std::string& host_path, OpenMode mode, std::string& path,
               std::string& created_in, const FolderListing& listing) {
  if (const std::optional<std::string> name = listing.name_in(host_path)) {
    bool missing = false;
    const std::string entry = listing.on_disk(*name, missing);
    path = listing.dir() == "/" ? "/" + entry : listing.dir() + "/" + entry;
    if (missing && mode == OpenMode::input)
      raise(host_errors::open_error(ENOENT, mode, false, true));
    return open_or_create(host, path, mode, created_in, missing);
  }
  if (mode == OpenMode::input) {
    const int fd = open_retry(host, host_path, open_flags(mode));
    if (fd >= 0) {
      path = host_path;
      return fd;
    }
    // Only a name missing as spelt may stand in another case; any other failure is the open's.
    if (errno != ENOENT) {
      const int e = errno;
      raise(host_errors::open_error(e, mode, false, false));
    }
  }
  bool missing = false;
  path = host.match_case(host_path, &missing);
  return open_or_create(host, path, mode, created_in, missing);
}

// Another program writing the same file holds this lock (another diary in the same
// directory); a file system without such locks simply goes without. False while another holds
// it.
bool try_lock_for_writing(HostFiles& host, int fd) {
  int r;
  do {
    r = host.flock(fd, LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  return r == 0 || errno != EWOULDBLOCK;
}

// The file's length and where appending begins: at the first byte 26 among the file's last
// 128 bytes, or else at its end. Taken under the lock, so that the line another diary appended
// just before is counted.
struct AppendPlace {
  off_t length = 0;
  off_t position = 0;
};

AppendPlace find_append_position(HostFiles& host, int fd) {
  struct stat st {};
  if (host.fstat(fd, st) != 0) raise(err::path_file_access_error);
  const off_t size = st.st_size;
  if (size == 0) return {};
  off_t start = std::max<off_t>(0, size - kAppendWindow);
  std::array<unsigned char, kAppendWindow> tail;
  std::size_t want = static_cast<std::size_t>(size - start);
  std::size_t got = 0;
  while (got < want) {
    ssize_t n = host.pread(fd, tail.data() + got, want - got, start + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) raise(host_errors::read_error(errno));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  auto* end_byte = std::find(tail.data(), tail.data() + got, kEndByte);
  off_t position = end_byte == tail.data() + got ? start + static_cast<off_t>(got)
                                                 : start + (end_byte - tail.data());
  return {size, position};
}

}  // namespace

std::unique_ptr<Files::Channel> Files::new_channel(int channel, bool input) const {
  if (channel < 1 || channel > 255) raise(err::bad_file_name_or_number);
  if (channels_[channel]) raise(err::file_already_open);
  try {
    auto c = std::make_unique<Channel>(*host_, block_hook_);
    if (input) c->in = std::make_unique_for_overwrite<unsigned char[]>(kReadAhead);
    return c;
  } catch (const std::bad_alloc&) {
    raise(err::out_of_memory);
  }
}

// Output and append refuse a file that another channel holds.
void Files::refuse_if_open_elsewhere(const struct stat& st) const {
  for (const auto& other : channels_) {
    if (other && other->device == st.st_dev && other->inode == st.st_ino) {
      raise(err::file_already_open);
    }
  }
}

// Takes the write lock, waiting up to `patience` while another program holds it.
void Files::lock_waiting(int fd, Nanos patience) {
  const Nanos start = clock_ != nullptr ? clock_->now() : Nanos(0);
  while (!try_lock_for_writing(*host_, fd)) {
    const Nanos waited = clock_ != nullptr ? clock_->now() - start : patience;
    if (waited >= patience || !wait_) raise(err::permission_denied);
    if (!wait_(std::min(kLockRetry, patience - waited))) raise(err::permission_denied);
  }
}

void Files::open_file(std::string_view mode_text, int channel, std::string_view name,
                      Nanos lock_patience) {
  const OpenMode mode = parse_mode(mode_text);
  FormedName formed = form_name(name, current_dir_);
  std::unique_ptr<Channel> c = new_channel(channel, mode == OpenMode::input);
  std::string path;
  Descriptor guard(*host_,
                   open_named(*host_, formed.host_path, mode, path, c->created_in, listing_));
  const bool created = !c->created_in.empty();
  // A file made by this open is held by no other channel: it is locked before its one look,
  // which then gives its length under the lock as well.
  if (created) lock_waiting(guard.get(), lock_patience);
  const struct stat st = regular_file(*host_, guard.get(), mode, created);
  if (mode != OpenMode::input && !created) {
    refuse_if_open_elsewhere(st);
    lock_waiting(guard.get(), lock_patience);
  }
  c->mode = mode;
  c->device = st.st_dev;
  c->inode = st.st_ino;
  c->name = std::move(formed);
  c->name.host_path = path;
  c->truncate_pending = mode == OpenMode::output;
  if (mode == OpenMode::append) {
    const AppendPlace place =
        created && st.st_size == 0 ? AppendPlace{} : find_append_position(*host_, guard.get());
    c->length_at_open = place.length;
    c->block_at = place.position;
    c->append_position = place.position;
  }
  c->fd = guard.release();
  if (c->is_output()) enter_for_crash(c.get());
  // A file this open made, or found made by another program meanwhile, is in the folder now.
  if (c->is_output()) {
    if (const std::optional<std::string> name = listing_.name_in(path)) listing_.add(*name);
  }
  channels_[channel] = std::move(c);
}

bool Files::known_missing(std::string_view name) const {
  if (!listing_.is_read()) return false;
  try {
    const FormedName formed = form_name(name, current_dir_);
    const std::optional<std::string> name = listing_.name_in(formed.host_path);
    if (!name) return false;
    bool missing = false;
    listing_.on_disk(*name, missing);
    return missing;
  } catch (const RunError&) {
    return false;  // no name of a file: the open says why
  }
}

bool Files::created_file(int channel) const {
  return is_open(channel) && !channels_[channel]->created_in.empty();
}

void Files::close_file(int channel) {
  if (!is_open(channel)) return;
  Channel& c = *channels_[channel];
  if (c.is_output()) {
    try {
      if (defer_syncs_) {
        c.finish_output_unsynced(deferred_files_, deferred_folders_);
      } else {
        c.finish_output();
      }
    } catch (const RunError&) {
      // The channel stays open with its buffer empty; the next close closes it.
      if (!c.close_failed) {
        c.close_failed = true;
        throw;
      }
    }
  }
  try {
    c.close_descriptor();
  } catch (const RunError&) {
  }
  drop(channels_[channel]);
}

void Files::drop(std::unique_ptr<Channel>& channel) {
  // Only output channels were entered for the crash handler.
  if (channel->is_output()) leave_for_crash(channel.get());
  channel.reset();
  if (!holds_unsynced()) unsynced_since_.reset();
}

namespace {
// The most files sync_deferred syncs one by one.
constexpr std::size_t kSyncOneByOneUpTo = 16;
}  // namespace

void Files::sync_deferred() {
  std::optional<RunError> first;
  const auto note = [&first](int e) {
    if (e != 0 && !first) first = RunError(e);
  };
  std::sort(deferred_files_.begin(), deferred_files_.end());
  deferred_files_.erase(std::unique(deferred_files_.begin(), deferred_files_.end()),
                        deferred_files_.end());
  // Past a few files, one sync of the file system that holds the folder costs less than a
  // sync of each (the diary's files all lie in its one folder).
  const bool at_once = deferred_files_.size() > kSyncOneByOneUpTo &&
                       host_files::sync_file_system_of(*host_, current_dir_) == 0;
  for (const std::string& path : deferred_files_) {
    if (at_once) break;
    const int fd = host_files::open_retry(*host_, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      note(host_errors::sync_error(errno));
      continue;
    }
    note(sync_fd(*host_, fd));
    host_->close(fd);
  }
  std::sort(deferred_folders_.begin(), deferred_folders_.end());
  deferred_folders_.erase(std::unique(deferred_folders_.begin(), deferred_folders_.end()),
                          deferred_folders_.end());
  for (const std::string& folder : deferred_folders_)
    note(sync_directory(*host_, folder));
  deferred_files_.clear();
  deferred_folders_.clear();
  if (first) throw *first;
}

bool Files::holds_unsynced() const {
  return std::any_of(channels_.begin(), channels_.end(),
                     [](const auto& c) { return c && c->is_output() && c->unsynced; });
}

std::optional<Nanos> Files::save_due() const {
  if (!unsynced_since_) return std::nullopt;
  return *unsynced_since_ + kSaveDelay;
}

void Files::save_buffered() {
  unsynced_since_.reset();
  // Every channel is saved even when one fails; the first failure is raised afterwards.
  std::optional<RunError> first;
  for (auto& c : channels_) {
    if (!c || !c->is_output()) continue;
    try {
      c->take_finished_syncs(true);
      c->save_in_place();
    } catch (const RunError& e) {
      if (!first) first = e;
    }
  }
  if (first) throw *first;
}

void Files::start_save() {
  unsynced_since_.reset();
  std::optional<RunError> first;
  for (auto& c : channels_) {
    if (!c || !c->is_output()) continue;
    try {
      c->start_save();
    } catch (const RunError& e) {
      if (!first) first = e;
    }
  }
  if (first) throw *first;
}

void Files::take_finished_saves() {
  std::optional<RunError> first;
  for (auto& c : channels_) {
    if (!c || !c->is_output()) continue;
    try {
      c->take_finished_syncs();
    } catch (const RunError& e) {
      if (!first) first = e;
    }
  }
  if (first) throw *first;
}

bool Files::saves_pending() const {
  return std::any_of(channels_.begin(), channels_.end(),
                     [](const auto& c) { return c && !c->sync_jobs.empty(); });
}

bool Files::discard_appended(int channel) {
  if (!is_open(channel)) return true;
  Channel& c = *channels_[channel];
  c.count = c.saved = 0;
  bool cut = true;
  if (c.mode == OpenMode::append && c.fd >= 0) {
    struct stat st {};
    cut = host_->fstat(c.fd, st) == 0;
    if (cut && st.st_size > c.length_at_open) {
      int r;
      do {
        r = host_->ftruncate(c.fd, c.length_at_open);
      } while (r != 0 && errno == EINTR);
      cut = r == 0 && sync_fd(*host_, c.fd) == 0;
    }
  }
  try {
    c.close_descriptor();
  } catch (const RunError&) {
  }
  drop(channels_[channel]);
  return cut;
}

namespace {

// pread(2) of exactly `want` bytes at `offset`, tried again after a signal.
void read_exactly(HostFiles& host, int fd, unsigned char* into, std::size_t want, off_t offset) {
  std::size_t got = 0;
  while (got < want) {
    const ssize_t n = host.pread(fd, into + got, want - got, offset + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) raise(host_errors::read_error(errno));
    if (n == 0) raise(err::path_file_access_error);  // cut meanwhile
    got += static_cast<std::size_t>(n);
  }
}

}  // namespace

Bytes Files::bytes_before_append(int channel, unsigned char passing_over, std::size_t count) {
  Channel& c = open_channel(channel);
  if (c.mode != OpenMode::append || c.count != 0) raise(err::bad_file_mode);
  std::array<unsigned char, kBlock> back;
  off_t last = -1;  // the offset of the last byte that is not `passing_over`
  for (off_t end = c.append_position; end > 0 && last < 0;) {
    const off_t start = std::max<off_t>(0, end - static_cast<off_t>(kBlock));
    const auto want = static_cast<std::size_t>(end - start);
    read_exactly(c.host, c.fd, back.data(), want, start);
    for (std::size_t i = want; i > 0; --i) {
      if (back[i - 1] != passing_over) {
        last = start + static_cast<off_t>(i - 1);
        break;
      }
    }
    end = start;
  }
  if (last < 0 || count == 0) return {};
  const off_t from = std::max<off_t>(0, last + 1 - static_cast<off_t>(std::min(count, kBlock)));
  const auto length = static_cast<std::size_t>(last + 1 - from);
  read_exactly(c.host, c.fd, back.data(), length, from);
  return Bytes(reinterpret_cast<const char*>(back.data()), length);
}

void Files::close_all() {
  // Every channel is closed even when one fails, so that no other file loses its bytes; the
  // first failure is raised afterwards.
  std::optional<RunError> first;
  for (int channel = 1; channel <= 255; ++channel) {
    try {
      close_file(channel);
    } catch (const RunError& e) {
      if (!first) first = e;
    }
  }
  if (first) throw *first;
}

void Files::close_all_quietly() noexcept {
  for (auto& c : channels_) {
    if (!c) continue;
    try {
      if (c->is_output()) c->finish_output();
    } catch (...) {
    }
    try {
      c->close_descriptor();
    } catch (...) {
    }
    drop(c);
  }
}

bool Files::at_end(int channel) {
  Channel& c = open_channel(channel);
  if (c.is_output()) raise(err::bad_file_mode);
  if (!c.more_data) return true;
  if (c.take() == kEnd) return true;
  c.put_back();
  return false;
}

int Files::next_byte(int channel) {
  Channel& c = open_channel(channel);
  if (c.is_output()) raise(err::bad_file_mode);
  return c.take();  // kEnd is -1
}

Bytes Files::read_chars(int channel, int count) {
  Channel& c = open_channel(channel);
  if (count < 0) raise(err::illegal_function_call);
  if (c.is_output()) raise(err::input_past_end);
  Bytes out;
  out.reserve(static_cast<std::size_t>(std::min(count, 4096)));
  for (int i = 0; i < count; ++i) {
    int b = c.take();
    if (b == kEnd) raise(err::input_past_end);
    out.push_back(static_cast<char>(b));
  }
  return out;
}

std::uint64_t Files::read_position(int channel) {
  Channel& c = open_channel(channel);
  if (c.is_output()) raise(err::bad_file_mode);
  return c.in_at + c.next;
}

std::uint64_t Files::length_of(int channel) {
  Channel& c = open_channel(channel);
  if (c.is_output()) raise(err::bad_file_mode);
  struct stat st;
  if (host_->fstat(c.fd, st) != 0) raise(err::path_file_access_error);
  return static_cast<std::uint64_t>(st.st_size);
}

bool Files::read_from(int channel, std::uint64_t offset) {
  Channel& c = open_channel(channel);
  if (c.is_output()) raise(err::bad_file_mode);
  struct stat st;
  if (host_->fstat(c.fd, st) != 0) raise(err::path_file_access_error);
  if (offset > static_cast<std::uint64_t>(st.st_size)) return false;
  c.placed = true;
  c.in_at = offset;
  c.in_count = c.limit = c.next = 0;
  c.more_data = true;
  return true;
}

std::string_view Files::next_run(int channel) {
  Channel& c = open_channel(channel);
  if (c.is_output()) raise(err::bad_file_mode);
  return c.take_run();
}

std::size_t Files::read_block(int channel, char* out, std::size_t max) {
  Channel& c = open_channel(channel);
  if (c.is_output()) raise(err::input_past_end);
  std::size_t n = 0;
  while (n < max) {
    // take() reads the next block when the buffer is used up and finds the end; the bytes that
    // stand in the buffer up to a byte 26 are then copied at once.
    const int first = c.take();
    if (first == kEnd) break;
    out[n++] = static_cast<char>(first);
    const unsigned char* from = c.in.get() + c.next;
    std::size_t length = std::min(c.limit - c.next, max - n);
    if (const void* end = std::memchr(from, kEndByte, length)) {
      length = static_cast<std::size_t>(static_cast<const unsigned char*>(end) - from);
    }
    std::memcpy(out + n, from, length);
    c.next += length;
    n += length;
  }
  return n;
}

namespace {

// The channel as a source of the item grammar's bytes.
struct ChannelBytes {
  Files::Channel& channel;
  int take() { return channel.take(); }
  void put_back() { channel.put_back(); }
};

// A whole item, as read_item gives it.
struct WholeItem {
  Bytes text;
  void add(char byte) { text.push_back(byte); }
  void add_spaces(std::uint64_t count) { text.append(static_cast<std::size_t>(count), ' '); }
  bool empty() const { return text.empty(); }
};

}  // namespace

Bytes Files::read_item(int channel) {
  Channel& c = open_channel(channel);
  if (c.is_output()) raise(err::input_past_end);
  ChannelBytes source{c};
  WholeItem item;
  if (!item_grammar::read_item(source, item)) raise(err::input_past_end);
  return std::move(item.text);
}

void Files::write_text(int channel, std::string_view text) {
  Channel& c = open_channel(channel);
  if (!c.is_output()) raise(err::bad_file_mode);
  if (text.empty()) return;
  c.unsynced = true;
  if (!unsynced_since_ && clock_ != nullptr) unsynced_since_ = clock_->now();
  while (!text.empty()) {
    // A byte that arrives at a full buffer stores the 512 before it.
    if (c.count == kBlock) c.store_block();
    std::size_t n = std::min(kBlock - c.count, text.size());
    std::memcpy(c.buffer.data() + c.count, text.data(), n);
    c.count += n;
    text.remove_prefix(n);
  }
}

void Files::store_text(int channel, std::string_view text) {
  Channel& c = open_channel(channel);
  if (!c.is_output()) raise(err::bad_file_mode);
  if (c.count > 0 || text.size() < kBlock) {
    write_text(channel, text);
    c.store_block();
    return;
  }
  // Nothing buffered: the text is stored from where it stands, in one write.
  c.unsynced = true;
  if (!unsynced_since_ && clock_ != nullptr) unsynced_since_ = clock_->now();
  c.cut_if_pending();
  c.write_whole(text);
}

void Files::write_line(int channel, std::string_view text) {
  write_text(channel, text);
  write_text(channel, "\r\n");
}

}  // namespace quillbox
