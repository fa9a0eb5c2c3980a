// FaultyFiles: the host's file calls with faults put in on purpose. A chosen call (the nth of its
// kind) fails with a chosen errno, a write stores only part of its bytes, or an action runs
// just before a call (another diary's append while this one waits for its lock, the clock
// moving on while a slow disk reads).
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "files/host_files.h"

namespace quillbox::support {

class FaultyFiles : public HostFiles {
 public:
  enum class Call {
    open,
    read,
    pread,
    pwrite,
    ftruncate,
    fstat,
    flock,
    fsync,
    fdatasync,
    close,
    rename,
    unlink
  };
  static constexpr std::size_t kCalls = 12;

  // The calls are made on `inner` (by default the host's own).
  explicit FaultyFiles(HostFiles& inner = host_file_calls()) : host_(inner) {}

  // The nth call of this kind from now on (counted from 1) fails with `error`.
  FaultyFiles& fail(Call call, int nth, int error);
  // The nth pwrite from now on stores only its first `stored` bytes, and says so.
  FaultyFiles& short_write(int nth, std::size_t stored);
  // `action` runs just before the nth call of this kind from now on is made.
  FaultyFiles& before(Call call, int nth, std::function<void()> action);
  // `action` runs before every call of this kind.
  FaultyFiles& before_each(Call call, std::function<void()> action);
  // Calls of this kind made so far.
  int calls(Call call) const { return counts_[index(call)]; }

  int open(const std::string& path, int flags, mode_t perms) override;
  ssize_t read(int fd, void* into, std::size_t count) override;
  ssize_t pread(int fd, void* into, std::size_t count, off_t offset) override;
  ssize_t pwrite(int fd, const void* from, std::size_t count, off_t offset) override;
  int ftruncate(int fd, off_t length) override;
  int fstat(int fd, struct stat& st) override;
  int flock(int fd, int operation) override;
  int fsync(int fd) override;
  int fdatasync(int fd) override;
  int close(int fd) override;
  int rename(const std::string& from, const std::string& to) override;
  int unlink(const std::string& path) override;
  std::string match_case(const std::string& host_path, bool* missing) override {
    return host_.match_case(host_path, missing);
  }

 private:
  struct Fault {
    Call call;
    int nth;  // the count of calls of this kind at which it strikes
    int error = 0;
    std::optional<std::size_t> stored;
    std::function<void()> action;
  };
  static std::size_t index(Call call) { return static_cast<std::size_t>(call); }
  // Counts the call, runs the actions due before it; the fault that strikes it, if any.
  const Fault* enter(Call call);

  HostFiles& host_;
  std::array<int, kCalls> counts_{};
  std::vector<Fault> faults_;
  std::array<std::function<void()>, kCalls> each_;
};

}  // namespace quillbox::support
