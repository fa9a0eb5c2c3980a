// TerminalGuard: a small process started with the diary that gives the terminal back when the
// diary ends without doing so itself (kill -9, which no program can catch). It sleeps on a pipe
// whose other end only the diary holds: the end of the diary, of any kind, closes it. Told
// beforehand that the terminal was given back (a normal end, an error, a crash the diary's
// handler saw), it ends doing nothing; else it restores the terminal's attributes from the
// start and writes the give-back bytes it was last sent. It is forked before the diary reads a
// key or a file, and is sent only those bytes: it holds no key and no text.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <string_view>

namespace quillbox {

class TerminalGuard {
 public:
  // The most give-back bytes the guard keeps: one message fits the pipe's atomic write.
  static constexpr std::size_t kLargestGiveBack = 3800;

  // Forks the guard over the terminal `tty_fd`, whose attributes at the start are `saved`.
  // Where that cannot be done (no pipe, no fork) there is no guard, and the rest does nothing.
  TerminalGuard(int tty_fd, const termios& saved);
  // release(), then the guard is waited for.
  ~TerminalGuard();
  TerminalGuard(const TerminalGuard&) = delete;
  TerminalGuard& operator=(const TerminalGuard&) = delete;

  // The bytes the guard writes if the diary ends without giving the terminal back (the newest
  // replace the ones before; cut at kLargestGiveBack).
  void set_give_back(std::string_view bytes) const;
  // The terminal was given back: the guard ends doing nothing.
  void release();
  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // What a crash handler does, with write(2) alone: tells the guard of `fd` (the descriptor of
  // notify_fd(), or -1) that the terminal was given back.
  static void release_from_handler(int fd);
  int notify_fd() const { return pipe_write_; }

 private:
  pid_t pid_ = -1;
  int pipe_write_ = -1;
};

}  // namespace quillbox
