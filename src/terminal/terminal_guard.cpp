// The guard process: asleep in read(2) on a pipe until the diary ends, then the terminal given
// back unless the diary said it was. The guard uses only system calls and fixed buffers.
#include "terminal/terminal_guard.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "basics/write_all.h"

namespace quillbox {

namespace {

// The messages on the pipe: 'B', the length in two bytes (low first) and the give-back bytes;
// 'D', the terminal was given back.
constexpr char kGiveBack = 'B';
constexpr char kReleased = 'D';
constexpr std::size_t kMessageHead = 3;

// How long the guard may spend on its writes to a terminal that takes nothing.
constexpr unsigned kGuardWriteSeconds = 2;

// Signals that would end or stop the guard before the diary's end (the terminal's own keys, a
// hang-up, a kill of the diary's whole group but for SIGKILL) or stop it when it writes to a
// terminal whose foreground the shell has taken back (SIGTTOU, SIGTTIN).
constexpr int kIgnored[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGTSTP,  SIGTTIN,
                            SIGTTOU, SIGPIPE, SIGUSR1, SIGUSR2, SIGWINCH, SIGCONT};

void close_all_but(int keep_a, int keep_b) {
  const auto low = static_cast<unsigned>(std::min(keep_a, keep_b));
  const auto high = static_cast<unsigned>(std::max(keep_a, keep_b));
  // close_range where the kernel has it (Linux 5.9), else each descriptor up to the limit.
  const bool ranges =
      (low == 0 || ::close_range(0, low - 1, 0) == 0) &&
      (high == low + 1 || high == low || ::close_range(low + 1, high - 1, 0) == 0) &&
      ::close_range(high + 1, ~0U, 0) == 0;
  if (ranges) return;
  const long limit = ::sysconf(_SC_OPEN_MAX);
  const int top = limit > 0 && limit < 65536 ? static_cast<int>(limit) : 65536;
  for (int fd = 0; fd < top; ++fd) {
    if (fd != keep_a && fd != keep_b) ::close(fd);
  }
}

[[noreturn]] void guard_main(int pipe_fd, int tty_fd, const termios& saved) {
  ::prctl(PR_SET_NAME, "quillbox-guard", 0, 0, 0);
  // Every signal came blocked from the fork: a stop or an end meant for the diary's group that
  // is sent before the guard ignores it is discarded once it does, never taken as it stands.
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = SIG_DFL;
  for (int signo = 1; signo < NSIG; ++signo) {
    if (signo != SIGKILL && signo != SIGSTOP) ::sigaction(signo, &action, nullptr);
  }
  action.sa_handler = SIG_IGN;
  for (int signo : kIgnored)
    ::sigaction(signo, &action, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  close_all_but(pipe_fd, tty_fd);

  static char give_back[TerminalGuard::kLargestGiveBack];
  static char pending[2 * TerminalGuard::kLargestGiveBack + 64];
  std::size_t give_back_length = 0;
  std::size_t pending_length = 0;
  bool released = false;
  for (;;) {
    const ssize_t got = ::read(pipe_fd, pending + pending_length, sizeof pending - pending_length);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // the diary has ended: its end of the pipe is closed
    pending_length += static_cast<std::size_t>(got);
    std::size_t at = 0;
    while (at < pending_length) {
      if (pending[at] == kReleased) {
        released = true;
        ++at;
        continue;
      }
      if (pending[at] != kGiveBack || pending_length - at < kMessageHead) break;
      const std::size_t length =
          static_cast<unsigned char>(pending[at + 1]) |
          (static_cast<std::size_t>(static_cast<unsigned char>(pending[at + 2])) << 8);
      if (length > sizeof give_back) _exit(1);  // not the diary's message
      if (pending_length - at - kMessageHead < length) break;
      std::memcpy(give_back, pending + at + kMessageHead, length);
      give_back_length = length;
      at += kMessageHead + length;
    }
    std::memmove(pending, pending + at, pending_length - at);
    pending_length -= at;
    if (pending_length == sizeof pending) _exit(1);
  }
  if (!released) {
    // A terminal that takes nothing cannot keep the guard for ever: SIGALRM ends it.
    ::alarm(kGuardWriteSeconds);
    write_all(::write, tty_fd, give_back, give_back_length);
    ::tcsetattr(tty_fd, TCSADRAIN, &saved);
  }
  _exit(0);
}

}  // namespace

TerminalGuard::TerminalGuard(int tty_fd, const termios& saved) {
  int ends[2];
  if (::pipe(ends) != 0) return;
  // Neither end goes to a program the diary runs (git): its end of the pipe must close with it.
  ::fcntl(ends[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(ends[1], F_SETFD, FD_CLOEXEC);
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  const pid_t pid = ::fork();
  if (pid == 0) guard_main(ends[0], tty_fd, saved);
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  ::close(ends[0]);
  if (pid < 0) {
    ::close(ends[1]);
    return;
  }
  pid_ = pid;
  pipe_write_ = ends[1];
}

TerminalGuard::~TerminalGuard() {
  release();
}

void TerminalGuard::set_give_back(std::string_view bytes) const {
  if (pipe_write_ < 0) return;
  const std::size_t length = std::min(bytes.size(), kLargestGiveBack);
  char message[kMessageHead + kLargestGiveBack];
  message[0] = kGiveBack;
  message[1] = static_cast<char>(length & 0xFF);
  message[2] = static_cast<char>(length >> 8);
  std::memcpy(message + kMessageHead, bytes.data(), length);
  // Under PIPE_BUF: the message goes in whole or not at all.
  write_all(::write, pipe_write_, message, kMessageHead + length);
}

void TerminalGuard::release() {
  if (pipe_write_ < 0) return;
  release_from_handler(pipe_write_);
  ::close(pipe_write_);
  pipe_write_ = -1;
  // A guard that a stop of the whole group caught (SIGSTOP cannot be ignored) goes on to see
  // the closed pipe, instead of holding the diary's end for ever.
  ::kill(pid_, SIGCONT);
  while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

void TerminalGuard::release_from_handler(int fd) {
  if (fd < 0) return;
  const char released = kReleased;
  const ssize_t written = ::write(fd, &released, 1);
  (void)written;  // a guard that is gone has nothing to be told
}

}  // namespace quillbox
