// The host's file calls with faults put in on purpose.
#include "support/faulty_files.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace quillbox::support {

// Keeps a list of faults, each tied to a kind of call and to the count at which it strikes, and
// passes the calls below through enter before they reach the host. The count is taken from where
// the kind stands now: after three fsyncs, fail(Call::fsync, 2, EIO) strikes the fifth. enter
// counts the call, runs the actions due and returns the fault that strikes, which the call turns
// into -1 and errno. A short write and a failed close still reach the host.
FaultyFiles& FaultyFiles::fail(Call call, int nth, int error) {
  faults_.push_back({call, counts_[index(call)] + nth, error, std::nullopt, {}});
  return *this;
}

FaultyFiles& FaultyFiles::short_write(int nth, std::size_t stored) {
  faults_.push_back({Call::pwrite, counts_[index(Call::pwrite)] + nth, 0, stored, {}});
  return *this;
}

FaultyFiles& FaultyFiles::before(Call call, int nth, std::function<void()> action) {
  faults_.push_back({call, counts_[index(call)] + nth, 0, std::nullopt, std::move(action)});
  return *this;
}

FaultyFiles& FaultyFiles::before_each(Call call, std::function<void()> action) {
  each_[index(call)] = std::move(action);
  return *this;
}

const FaultyFiles::Fault* FaultyFiles::enter(Call call) {
  // The count goes up before the actions run, so a call of the same kind made by an action takes
  // the next number and cannot set off the same fault again.
  const int count = ++counts_[index(call)];
  if (each_[index(call)]) each_[index(call)]();
  const Fault* strikes = nullptr;
  // An action must not add faults: the loop and the returned pointer both refer to places in
  // faults_, which growth may move. Where two failures share one number, the later entry wins.
  for (const Fault& fault : faults_) {
    if (fault.call != call || fault.nth != count) continue;
    if (fault.action) {
      fault.action();
    } else {
      strikes = &fault;
    }
  }
  return strikes;
}

namespace {

// A failed call: -1 with errno set, as the host's calls fail.
int failed(int error) {
  errno = error;
  return -1;
}

}  // namespace

// A struck open returns before the host is asked, so no file is created or cut short.
int FaultyFiles::open(const std::string& path, int flags, mode_t perms) {
  if (const Fault* f = enter(Call::open)) return failed(f->error);
  return host_.open(path, flags, perms);
}

ssize_t FaultyFiles::read(int fd, void* into, std::size_t count) {
  if (const Fault* f = enter(Call::read)) return failed(f->error);
  return host_.read(fd, into, count);
}

ssize_t FaultyFiles::pread(int fd, void* into, std::size_t count, off_t offset) {
  if (const Fault* f = enter(Call::pread)) return failed(f->error);
  return host_.pread(fd, into, count, offset);
}

ssize_t FaultyFiles::pwrite(int fd, const void* from, std::size_t count, off_t offset) {
  if (const Fault* f = enter(Call::pwrite)) {
    if (!f->stored) return failed(f->error);
    // A write of 100 bytes with 10 stored reaches the host as a write of 10, and the host's own
    // result is returned. A limit above count changes nothing.
    count = std::min(count, *f->stored);
  }
  return host_.pwrite(fd, from, count, offset);
}

int FaultyFiles::ftruncate(int fd, off_t length) {
  if (const Fault* f = enter(Call::ftruncate)) return failed(f->error);
  return host_.ftruncate(fd, length);
}

int FaultyFiles::fstat(int fd, struct stat& st) {
  if (const Fault* f = enter(Call::fstat)) return failed(f->error);
  return host_.fstat(fd, st);
}

int FaultyFiles::flock(int fd, int operation) {
  if (const Fault* f = enter(Call::flock)) return failed(f->error);
  return host_.flock(fd, operation);
}

int FaultyFiles::fsync(int fd) {
  if (const Fault* f = enter(Call::fsync)) return failed(f->error);
  return host_.fsync(fd);
}

int FaultyFiles::fdatasync(int fd) {
  if (const Fault* f = enter(Call::fdatasync)) return failed(f->error);
  return host_.fdatasync(fd);
}

int FaultyFiles::close(int fd) {
  // The descriptor goes whatever the close says, as on the host.
  const Fault* f = enter(Call::close);
  const int r = host_.close(fd);
  // errno is set after the host's close, which could otherwise overwrite it.
  return f ? failed(f->error) : r;
}

int FaultyFiles::rename(const std::string& from, const std::string& to) {
  if (const Fault* f = enter(Call::rename)) return failed(f->error);
  return host_.rename(from, to);
}

int FaultyFiles::unlink(const std::string& path) {
  if (const Fault* f = enter(Call::unlink)) return failed(f->error);
  return host_.unlink(path);
}

}  // namespace quillbox::support
