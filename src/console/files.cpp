// The file channels: opening by mode letter, the 512-byte block buffer, byte 26 as the end of
// an input file, the item reading rules, the append position, and the host's file calls.
#include "console/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <utility>

#include "console/host_errors.h"
#include "console/run_error.h"

namespace quillbox {

using host_errors::OpenMode;

namespace {

// Files move through a channel in blocks of this size.
constexpr std::size_t kBlock = 512;
// The append position is sought among this many bytes at the end of the file.
constexpr off_t kAppendWindow = 128;
// Byte 26 ends an input file wherever it stands, and marks where appending begins.
constexpr unsigned char kEndByte = 26;
constexpr int kEnd = -1;  // what taking a byte gives at the end (next_byte gives it out)

constexpr unsigned char kCr = 13;
constexpr unsigned char kLf = 10;
constexpr unsigned char kQuote = '"';
constexpr unsigned char kComma = ',';
constexpr unsigned char kSpace = ' ';

[[noreturn]] void raise(int number) {
  throw RunError(number);
}

int open_retry(const std::string& path, int flags, mode_t perms = 0) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags, perms);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Owns a descriptor until it is handed to a channel.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

std::string parent_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

bool is_directory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool same_letters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
    if (fold(a[i]) != fold(b[i])) return false;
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

// The host path of a formed name as it stands on the disk: a file or directory copied from an
// old disk may bear its name in lower case, so each level that is missing under its capitalised
// name is looked up without regard to case. The exact name wins when it exists; levels that
// exist in no case keep the capitalised name, under which a new file is created.
std::string match_case(const std::string& host_path) {
  // The common case in one call: the path exists as it is spelt.
  struct stat exact;
  if (::lstat(host_path.c_str(), &exact) == 0) return host_path;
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
      struct stat st;
      if (::lstat(candidate.c_str(), &st) == 0) {
        out = std::move(candidate);
        continue;
      }
      if (errno == ENOENT) {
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
int sync_fd(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return host_errors::sync_error(errno);
  }
  return 0;
}

int sync_directory(const std::string& dir) {
  int fd = open_retry(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return host_errors::sync_error(errno);
  int result = sync_fd(fd);
  ::close(fd);
  return result;
}

}  // namespace

struct Files::Channel {
  OpenMode mode = OpenMode::input;
  int fd = -1;
  FormedName name;
  dev_t device = 0;
  ino_t inode = 0;
  // Input: the block last read, `count` bytes of it, `next` the read position. Output: the
  // `count` bytes written and not yet stored.
  std::array<unsigned char, kBlock> buffer{};
  std::size_t count = 0;
  std::size_t next = 0;
  bool more_data = true;
  bool truncate_pending = false;
  // The directory in which this channel created its file; synced at close.
  std::string created_in;
  // A close of this channel already failed once; the next close closes it whatever happens.
  bool close_failed = false;

  bool is_output() const { return mode != OpenMode::input; }

  // The reading rule: the next byte, or kEnd at the end of the file or at its first byte 26.
  int take() {
    if (!more_data) return kEnd;
    if (next == count) {
      ssize_t n;
      do {
        n = ::read(fd, buffer.data(), kBlock);
      } while (n < 0 && errno == EINTR);
      if (n < 0) raise(host_errors::read_error(errno));
      count = static_cast<std::size_t>(n);
      next = 0;
      if (n == 0) {
        more_data = false;
        return kEnd;
      }
    }
    unsigned char b = buffer[next];
    if (b == kEndByte) {
      more_data = false;  // left in the buffer: nothing after it is ever read
      return kEnd;
    }
    ++next;
    return b;
  }

  // Puts back the byte that the last take() gave.
  void put_back() { --next; }

  // Stores the buffered bytes with one write at the write position; a file opened with "o" is
  // cut to length 0 first, at its first store.
  void store_block() {
    if (truncate_pending) {
      truncate_pending = false;
      int r;
      do {
        r = ::ftruncate(fd, 0);
      } while (r != 0 && errno == EINTR);
      if (r != 0) {
        count = 0;
        raise(host_errors::store_error(errno));
      }
      ::lseek(fd, 0, SEEK_SET);
    }
    std::size_t n = std::exchange(count, 0);  // failed bytes are not kept for a retry
    if (n == 0) return;
    ssize_t written;
    do {
      written = ::write(fd, buffer.data(), n);
    } while (written < 0 && errno == EINTR);
    if (written < 0) raise(host_errors::store_error(errno));
    if (static_cast<std::size_t>(written) < n) raise(err::disk_full);
  }

  // The end of an output channel: its last block stored, its bytes and its creation made
  // durable, its descriptor closed.
  void finish_output() {
    if (fd < 0) return;
    store_block();
    if (int e = sync_fd(fd)) raise(e);
    if (!created_in.empty()) {
      if (int e = sync_directory(created_in)) raise(e);
      created_in.clear();
    }
    close_descriptor();
  }

  void close_descriptor() {
    if (fd < 0) return;
    // After close() the descriptor is gone whatever it returns; it is never closed twice.
    int r = ::close(std::exchange(fd, -1));
    if (r != 0 && errno != EINTR && is_output()) {
      if (int e = host_errors::sync_error(errno)) raise(e);
    }
  }
};

Files::Files(std::string current_dir) : current_dir_(std::move(current_dir)) {
  if (current_dir_.empty() || current_dir_[0] != '/') {
    std::string here(256, '\0');
    while (::getcwd(here.data(), here.size()) == nullptr) {
      if (errno != ERANGE) {
        here.assign(1, '/');
        break;
      }
      here.resize(here.size() * 2);
    }
    here.resize(std::strlen(here.c_str()));
    current_dir_ = current_dir_.empty() ? here : here + "/" + current_dir_;
  }
  while (current_dir_.size() > 1 && current_dir_.back() == '/')
    current_dir_.pop_back();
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

void Files::open_file(std::string_view mode_text, int channel, std::string_view name) {
  if (mode_text.empty()) raise(err::bad_file_mode);
  OpenMode mode;
  switch (mode_text[0]) {
    case 'i':
    case 'I':
      mode = OpenMode::input;
      break;
    case 'o':
    case 'O':
      mode = OpenMode::output;
      break;
    case 'a':
    case 'A':
      mode = OpenMode::append;
      break;
    default:
      raise(err::bad_file_mode);
  }
  FormedName formed = form_name(name, current_dir_);
  if (channel < 1 || channel > 255) raise(err::bad_file_name_or_number);
  if (channels_[channel]) raise(err::file_already_open);

  std::unique_ptr<Channel> c;
  try {
    c = std::make_unique<Channel>();
  } catch (const std::bad_alloc&) {
    raise(err::out_of_memory);
  }

  const std::string path = match_case(formed.host_path);
  // O_NONBLOCK keeps an open of a FIFO from waiting; such a file is refused below.
  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  flags |= mode == OpenMode::input ? O_RDONLY : mode == OpenMode::output ? O_WRONLY : O_RDWR;
  bool creating = false;
  int fd = open_retry(path, flags);
  if (fd < 0 && errno == ENOENT && mode != OpenMode::input) {
    creating = true;
    // No O_TRUNC: the old bytes of a file opened with "o" stay until its first store.
    fd = open_retry(path, flags | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) {
      c->created_in = parent_of(path);
    } else if (errno == EEXIST) {  // created by another program meanwhile
      creating = false;
      fd = open_retry(path, flags);
    }
  }
  if (fd < 0) {
    int e = errno;
    bool file_missing = e == ENOENT && is_directory(parent_of(path));
    raise(host_errors::open_error(e, mode, creating, file_missing));
  }
  Descriptor guard(fd);

  struct stat st;
  if (::fstat(fd, &st) != 0) raise(err::path_file_access_error);
  // A directory opens for reading on the host; neither it nor a device is a file here.
  if (!S_ISREG(st.st_mode)) raise(err::path_file_access_error);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);

  if (mode != OpenMode::input) {
    for (const auto& other : channels_) {
      if (other && other->device == st.st_dev && other->inode == st.st_ino) {
        raise(err::file_already_open);
      }
    }
    // Another program writing the same file holds this lock (another diary in the same
    // directory); a file system without such locks simply goes without.
    int r;
    do {
      r = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    if (r != 0 && errno == EWOULDBLOCK) raise(err::permission_denied);
  }

  c->mode = mode;
  c->device = st.st_dev;
  c->inode = st.st_ino;
  c->name = std::move(formed);
  c->name.host_path = path;
  if (mode == OpenMode::output) c->truncate_pending = true;
  if (mode == OpenMode::append && st.st_size > 0) {
    off_t start = std::max<off_t>(0, st.st_size - kAppendWindow);
    std::array<unsigned char, kAppendWindow> tail;
    std::size_t want = static_cast<std::size_t>(st.st_size - start);
    std::size_t got = 0;
    while (got < want) {
      ssize_t n = ::pread(fd, tail.data() + got, want - got, start + static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) raise(host_errors::read_error(errno));
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    auto* end_byte = std::find(tail.data(), tail.data() + got, kEndByte);
    off_t position = end_byte == tail.data() + got ? start + static_cast<off_t>(got)
                                                   : start + (end_byte - tail.data());
    if (::lseek(fd, position, SEEK_SET) < 0) raise(err::path_file_access_error);
  }
  c->fd = guard.release();
  channels_[channel] = std::move(c);
}

void Files::close_file(int channel) {
  if (!is_open(channel)) return;
  Channel& c = *channels_[channel];
  if (c.is_output()) {
    try {
      c.finish_output();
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
  channels_[channel].reset();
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
    c.reset();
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
    const unsigned char* from = c.buffer.data() + c.next;
    std::size_t length = std::min(c.count - c.next, max - n);
    if (const void* end = std::memchr(from, kEndByte, length)) {
      length = static_cast<std::size_t>(static_cast<const unsigned char*>(end) - from);
    }
    std::memcpy(out + n, from, length);
    c.next += length;
    n += length;
  }
  return n;
}

Bytes Files::read_item(int channel) {
  Channel& c = open_channel(channel);
  if (c.is_output()) raise(err::input_past_end);

  int b;
  do {
    b = c.take();
  } while (b == kSpace);
  if (b == kEnd) raise(err::input_past_end);

  Bytes item;
  if (b == kQuote) {
    // Commas and line ends between the quotes belong to the item.
    while ((b = c.take()) != kEnd && b != kQuote) {
      if (b != 0) item.push_back(static_cast<char>(b));
    }
    if (b == kEnd) return item;
    do {
      b = c.take();
    } while (b == kSpace);
    if (b == kCr) {
      if (c.take() != kLf && c.more_data) c.put_back();
    } else if (b != kEnd && b != kComma) {
      c.put_back();  // the start of the next item
    }
    return item;
  }

  // Unquoted: up to a comma or a 13. A 10 on its own joins two lines into one item, and a 13
  // directly after it is dropped with it.
  bool after_lone_lf = false;
  for (; b != kEnd && b != kComma; b = c.take()) {
    if (b == kCr && !after_lone_lf) {
      if (c.take() != kLf && c.more_data) c.put_back();
      break;
    }
    bool lone_lf = b == kLf;
    if (b != kLf && b != kCr && b != 0) item.push_back(static_cast<char>(b));
    after_lone_lf = lone_lf;
  }
  std::size_t first = item.find_first_not_of(" \t");
  if (first == Bytes::npos) return {};
  std::size_t last = item.find_last_not_of(' ');
  return item.substr(first, last - first + 1);
}

void Files::write_text(int channel, std::string_view text) {
  Channel& c = open_channel(channel);
  if (!c.is_output()) raise(err::bad_file_mode);
  while (!text.empty()) {
    // A byte that arrives at a full buffer stores the 512 before it.
    if (c.count == kBlock) c.store_block();
    std::size_t n = std::min(kBlock - c.count, text.size());
    std::memcpy(c.buffer.data() + c.count, text.data(), n);
    c.count += n;
    text.remove_prefix(n);
  }
}

void Files::write_line(int channel, std::string_view text) {
  write_text(channel, text);
  write_text(channel, "\r\n");
}

}  // namespace quillbox
