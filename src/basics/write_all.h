// The one loop that writes a whole range of bytes to a descriptor, for every writer of the
// program: the terminal, the file channels' crash save and the give-back at a crash, the
// command line's output and its messages. write(2) is asked again after a part was taken or a
// signal came, until every byte is written or a write is refused. It allocates nothing, takes
// no lock and leaves errno as it found it, so a signal handler may run it.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>

namespace quillbox {

// What a writer does about waiting: asked before each write (false gives up) and when the
// descriptor would block (true waits until it takes more and tries again). By default it never
// waits: a descriptor that would block ends the writing.
struct NoWaits {
  bool before_write(int /*fd*/) const noexcept { return true; }
  bool when_blocked(int /*fd*/) const noexcept { return false; }
};

// `write` has write(2)'s form: (fd, data, count) -> bytes taken, or -1 with errno. Returns 0
// when every byte was written, else the error that ended the writing: the refusal's errno,
// EIO for a write that took nothing, EAGAIN when the waits gave up.
// `written`, when given, becomes how many bytes went out.
template <class Write, class Waits = NoWaits>
int write_all(Write&& write, int fd, const void* data, std::size_t length, const Waits& waits = {},
              std::size_t* written = nullptr) noexcept {
  const int errno_before = errno;
  const auto* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  int failure = 0;
  while (done < length) {
    if (!waits.before_write(fd)) {
      failure = EAGAIN;
      break;
    }
    const ssize_t k = write(fd, bytes + done, length - done);
    if (k > 0) {
      done += static_cast<std::size_t>(k);
      continue;
    }
    if (k == 0) {
      failure = EIO;
      break;
    }
    const int e = errno;
    if (e == EINTR) continue;
    if ((e == EAGAIN || e == EWOULDBLOCK) && waits.when_blocked(fd)) continue;
    failure = e;
    break;
  }
  if (written != nullptr) *written = done;
  errno = errno_before;
  return failure;
}

}  // namespace quillbox
