// The POSIX terminal: raw mode, the self-pipe for signals, reads that wait on input and signals
// together, writes that never lose bytes, and the terminal's give-back at end, stop and crash.
#include "terminal/posix_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

#include "basics/secret_bytes.h"
#include "basics/write_all.h"
#include "files/files.h"
#include "terminal/job_control.h"
#include "terminal/renderer.h"
#include "terminal/terminal_environment.h"

namespace quillbox {

namespace {

// Signals that become read results; they reach the program through the self-pipe. Besides the
// hang-up and the termination signals, every other signal whose default action ends the
// program ends it the usual way (files stored, terminal given back); so do the real-time ones.
constexpr int kEventSignals[] = {SIGWINCH, SIGCONT, SIGTSTP, SIGHUP,   SIGTERM,   SIGINT,
                                 SIGQUIT,  SIGUSR1, SIGUSR2, SIGALRM,  SIGVTALRM, SIGPROF,
                                 SIGXCPU,  SIGPOLL, SIGPWR,  SIGSTKFLT};
// Signals of a crash: the files' buffered bytes are stored and the terminal is given back
// before the program dies.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP};

// Input taken by one read at most: a pasted burst of 64 KiB comes in whole, and a file on
// standard input cannot keep a read going for ever.
constexpr std::size_t kReadCap = 1 << 20;
constexpr std::size_t kReadChunk = 64 * 1024;

// Once the program is asked to end, the terminal has this long, for all the end's writes
// together, to take what is still sent (the last frame and the give-back): a terminal that
// reads slowly or not at all cannot keep the program from ending.
constexpr std::chrono::milliseconds kEndingWrites{80};

// State that the signal handlers reach: only plain data, written before the handlers can run
// or as sig_atomic_t.
int g_pipe[2] = {-1, -1};
termios g_saved{};
volatile std::sig_atomic_t g_tty_fd = -1;  // where to restore g_saved; -1 nothing to restore
volatile std::sig_atomic_t g_out_fd = -1;
char g_leave[4096];
volatile std::sig_atomic_t g_leave_length = 0;
volatile std::sig_atomic_t g_crashed = 0;
volatile std::sig_atomic_t g_end_asked = 0;  // a signal that ends the program arrived
volatile std::sig_atomic_t g_guard_fd = -1;  // the terminal guard's pipe, told of a give-back
struct sigaction g_old_actions[NSIG];
bool g_active = false;

void on_event_signal(int signo) {
  const int saved_errno = errno;
  if (signo != SIGWINCH && signo != SIGCONT && signo != SIGTSTP) g_end_asked = 1;
  const unsigned char byte = static_cast<unsigned char>(signo);
  const ssize_t written = ::write(g_pipe[1], &byte, 1);
  (void)written;  // a full pipe already holds enough wake-ups
  errno = saved_errno;
}

void on_crash_signal(int signo, siginfo_t* info, void*) {
  const int saved_errno = errno;
  if (!g_crashed) {
    g_crashed = 1;
    save_output_on_crash();
    write_all(::write, g_out_fd, g_leave, static_cast<std::size_t>(g_leave_length));
    // TCSANOW: at a crash the output may never drain.
    if (g_tty_fd >= 0) ::tcsetattr(g_tty_fd, TCSANOW, &g_saved);
    TerminalGuard::release_from_handler(g_guard_fd);
  }
  // The handler that was there before (the default: the program dies, or a sanitizer's)
  // takes over. A fault comes back by itself when the instruction runs again; a signal that
  // was sent, a trap or a refused system call (which do not come back) is sent again.
  ::sigaction(signo, &g_old_actions[signo], nullptr);
  const bool comes_back = signo != SIGTRAP && signo != SIGSYS;
  if (info == nullptr || info->si_code <= 0 || !comes_back) ::raise(signo);
  errno = saved_errno;
}

void set_flags(int fd, int flags) {
  const int old = ::fcntl(fd, F_GETFL);
  if (old >= 0) ::fcntl(fd, F_SETFL, old | flags);
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

}  // namespace

PosixTerminal::PosixTerminal(int in_fd, int out_fd) : in_fd_(in_fd), out_fd_(out_fd) {
  if (g_active) throw std::logic_error("one PosixTerminal at a time");
  if (::pipe(g_pipe) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
  g_active = true;
  g_end_asked = 0;
  set_flags(g_pipe[0], O_NONBLOCK);
  set_flags(g_pipe[1], O_NONBLOCK);

  interactive_ = ::isatty(in_fd_) && ::isatty(out_fd_);
  description_ = find_terminal_description(std::getenv("TERM"));
  if (::isatty(in_fd_) && ::tcgetattr(in_fd_, &saved_) == 0) {
    const cc_t erase = saved_.c_cc[VERASE];
    if (erase != 0 && erase != static_cast<cc_t>(_POSIX_VDISABLE)) erase_char_ = erase;
  }
  if (interactive_) {
    g_saved = saved_;
    // Before raw mode and before any key is read: the guard starts with nothing typed.
    guard_ = std::make_unique<TerminalGuard>(in_fd_, saved_);
    g_guard_fd = guard_->notify_fd();
    apply_raw_mode();
    if (raw_applied_) g_tty_fd = in_fd_;
  }
  g_out_fd = out_fd_;

  // A terminal that went away shows as EPIPE or EIO from write, not as a signal that kills.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, &g_old_actions[SIGPIPE]);

  // No SA_RESTART: a signal ends the wait in poll() at once.
  struct sigaction event {};
  event.sa_handler = on_event_signal;
  sigemptyset(&event.sa_mask);
  event.sa_flags = 0;
  for (int signo : kEventSignals)
    ::sigaction(signo, &event, &g_old_actions[signo]);
  for (int signo = SIGRTMIN; signo <= SIGRTMAX; ++signo)
    ::sigaction(signo, &event, &g_old_actions[signo]);

  struct sigaction crash {};
  crash.sa_sigaction = on_crash_signal;
  sigemptyset(&crash.sa_mask);
  crash.sa_flags = SA_SIGINFO;
  for (int signo : kCrashSignals)
    ::sigaction(signo, &crash, &g_old_actions[signo]);
}

PosixTerminal::~PosixTerminal() {
  restore();
  if (ending_fd_ >= 0) ::close(ending_fd_);
  ::close(g_pipe[0]);
  ::close(g_pipe[1]);
  g_pipe[0] = g_pipe[1] = -1;
  g_active = false;
}

void PosixTerminal::apply_raw_mode() {
  termios raw = saved_;
  // Input: no break interrupt (BRKINT), no CR -> NL (ICRNL), NL -> CR (INLCR) or dropped CR
  // (IGNCR): Enter arrives as byte 13; no 8th-bit strip (ISTRIP) or parity check (INPCK,
  // PARMRK); no XON/XOFF flow control (IXON), so Ctrl+S and Ctrl+Q are keys.
  raw.c_iflag &=
      ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | INPCK | PARMRK | IXON);
  // Output: no processing (OPOST): byte 10 is a line feed only; the renderer positions itself.
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  // 8-bit characters, no parity.
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  // No echo (ECHO, ECHONL); bytes as they come, not lines (ICANON); Ctrl+C, Ctrl+Z and the
  // Ctrl+backslash are keys, not signals (ISIG); Ctrl+V and Ctrl+O are keys too (IEXTEN).
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  // A read returns as soon as one byte is there; poll() does the waiting.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // TCSADRAIN, not TCSAFLUSH: keys typed before the program started stay for its first poll.
  if (::tcsetattr(in_fd_, TCSADRAIN, &raw) == 0) raw_applied_ = true;
}

void PosixTerminal::restore() {
  if (restored_) return;
  restored_ = true;
  g_tty_fd = -1;
  g_leave_length = 0;
  if (raw_applied_) {
    ::tcsetattr(in_fd_, TCSADRAIN, &saved_);
    raw_applied_ = false;
  }
  g_guard_fd = -1;
  if (guard_) guard_->release();
  ::sigaction(SIGPIPE, &g_old_actions[SIGPIPE], nullptr);
  for (int signo : kEventSignals)
    ::sigaction(signo, &g_old_actions[signo], nullptr);
  for (int signo = SIGRTMIN; signo <= SIGRTMAX; ++signo)
    ::sigaction(signo, &g_old_actions[signo], nullptr);
  for (int signo : kCrashSignals)
    ::sigaction(signo, &g_old_actions[signo], nullptr);
  g_out_fd = -1;
}

void PosixTerminal::set_session_bytes(std::string enter, std::string leave) {
  enter_ = std::move(enter);
  leave_ = std::move(leave);
  // The crash handler's copy: emptied first, so that a crash meanwhile sees no half copy.
  g_leave_length = 0;
  const std::size_t length = std::min(leave_.size(), sizeof g_leave);
  std::memcpy(g_leave, leave_.data(), length);
  g_leave_length = static_cast<std::sig_atomic_t>(length);
  if (guard_ && !restored_) guard_->set_give_back(leave_);
}

namespace {

// The waits of the terminal's writes until the program is asked to end: a descriptor that
// someone made non-blocking is waited for; once the end is asked the writing gives up, and
// the rest goes out by write_while_ending.
struct UntilEnding {
  bool before_write(int /*fd*/) const noexcept { return !g_end_asked; }
  bool when_blocked(int fd) const noexcept {
    if (g_end_asked) return false;
    pollfd p{fd, POLLOUT, 0};
    return !((::poll(&p, 1, -1) < 0 && errno != EINTR) || (p.revents & (POLLERR | POLLNVAL)));
  }
};

// The waits once the end is asked: each write waits for room until the deadline, no longer.
struct UntilDeadline {
  std::chrono::steady_clock::time_point deadline;
  bool before_write(int fd) const noexcept {
    for (;;) {
      const auto left = deadline - std::chrono::steady_clock::now();
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(left).count();
      pollfd p{fd, POLLOUT, 0};
      const int n = ::poll(&p, 1, static_cast<int>(std::max<long long>(wait, 0)));
      if (n < 0 && errno == EINTR) continue;
      return n > 0 && (p.revents & POLLOUT);
    }
  }
  bool when_blocked(int /*fd*/) const noexcept {
    return std::chrono::steady_clock::now() < deadline;
  }
};

}  // namespace

bool PosixTerminal::write(std::string_view bytes) {
  // A write that fails or is given up (EIO, EPIPE, ENXIO and the like) leaves the terminal
  // showing something unknown: the rest is dropped and the caller repaints. Only the input side
  // tells that the terminal is gone.
  std::size_t done = 0;
  const int failure = write_all(::write, out_fd_, bytes.data(), bytes.size(), UntilEnding{}, &done);
  if (failure == 0) return true;
  if (failure == EAGAIN && g_end_asked) return write_while_ending(bytes.substr(done));
  return false;
}

bool PosixTerminal::write_while_ending(std::string_view bytes) {
  using std::chrono::steady_clock;
  if (!ending_) {
    ending_ = true;
    ending_deadline_ = steady_clock::now() + kEndingWrites;
    // A description of the output of its own that never blocks, so that a write takes what
    // fits and returns (the program's own descriptor blocks, and its flags are the shell's
    // too). Where it cannot be had, the own descriptor serves, after a wait for room.
    const std::string path = "/proc/self/fd/" + std::to_string(out_fd_);
    ending_fd_ = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  }
  const int fd = ending_fd_ >= 0 ? ending_fd_ : out_fd_;
  return write_all(::write, fd, bytes.data(), bytes.size(), UntilDeadline{ending_deadline_}) == 0;
}

bool PosixTerminal::read_available(std::string& out) {
  std::size_t taken = 0;
  for (;;) {
    // Read into a buffer of our own: growing `out` by a whole chunk first would clear 64 KiB
    // for every key.
    static char chunk[kReadChunk];
    const ssize_t k = ::read(in_fd_, chunk, kReadChunk);
    if (k > 0) {
      out.append(chunk, static_cast<std::size_t>(k));
      // Typed keys (a password among them) stay only in `out`, which the console wipes.
      wipe_bytes(chunk, static_cast<std::size_t>(k));
      taken += static_cast<std::size_t>(k);
      if (taken >= kReadCap) return true;
      // A read that filled the whole chunk may have left more of a burst: take it in the same
      // read. A shorter one emptied what the terminal had.
      if (static_cast<std::size_t>(k) < kReadChunk) return true;
      pollfd p{in_fd_, POLLIN, 0};
      if (::poll(&p, 1, 0) <= 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) return true;
      continue;
    }
    if (k == 0) return false;  // end of file
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
    return false;  // EIO: the terminal hung up
  }
}

ReadResult PosixTerminal::read(std::string& out, std::optional<Nanos> timeout) {
  return wait_and_read(out, timeout);
}

ReadResult PosixTerminal::wait_and_read(std::string& out, std::optional<Nanos> timeout) {
  using std::chrono::steady_clock;
  ReadResult result;
  const steady_clock::time_point deadline =
      timeout ? steady_clock::now() + std::max(*timeout, Nanos(0)) : steady_clock::time_point{};
  const std::size_t old_size = out.size();
  for (;;) {
    int wait_ms = -1;
    if (timeout) {
      const Nanos left = std::max(Nanos(0), deadline - steady_clock::now());
      // Rounded up, so that a wait never ends a little before its time and spins.
      const auto ms = (left.count() + 999'999) / 1'000'000;
      wait_ms = static_cast<int>(std::min<long long>(ms, 1 << 30));
    }
    pollfd fds[2] = {{in_fd_, POLLIN, 0}, {g_pipe[0], POLLIN, 0}};
    const int n = ::poll(fds, 2, wait_ms);
    if (n < 0 && errno != EINTR) {
      result.ended = true;
      return result;
    }
    if (n > 0 && (fds[1].revents & POLLIN)) {
      unsigned char signals[64];
      ssize_t k;
      while ((k = ::read(g_pipe[0], signals, sizeof signals)) > 0) {
        for (ssize_t i = 0; i < k; ++i)
          handle_signal(signals[i], result);
      }
    }
    if (n > 0 && fds[0].revents != 0) {
      if ((fds[0].revents & POLLNVAL) || !read_available(out)) result.ended = true;
    }
    const bool happened = out.size() != old_size || result.ended || result.terminated != 0 ||
                          result.resized || result.repaint;
    if (happened) return result;
    if (timeout && steady_clock::now() >= deadline) return result;
  }
}

void PosixTerminal::handle_signal(int signo, ReadResult& result) {
  switch (signo) {
    case SIGWINCH:
      result.resized = true;
      break;
    case SIGCONT:
      // Continued after a stop that did not come through SIGTSTP (SIGSTOP): the shell may
      // have reset the terminal meanwhile.
      if (interactive_ && !restored_) apply_raw_mode();
      result.repaint = true;
      break;
    case SIGTSTP:
      if (stop_self()) {
        result.repaint = true;
        result.resized = true;  // the window may have changed while the program stood
      }
      break;
    case SIGHUP:
      result.ended = true;
      if (result.terminated == 0) result.terminated = SIGHUP;
      break;
    default:
      // SIGTERM, SIGINT, SIGQUIT and the other signals that would end the program.
      if (result.terminated == 0) result.terminated = signo;
      break;
  }
}

bool PosixTerminal::can_stop() {
  // Started with stops ignored (as by a program that runs it with no job control): a stop
  // from the terminal would not have stopped it either.
  if (g_old_actions[SIGTSTP].sa_handler == SIG_IGN) return false;
  // Where /proc cannot tell, the stop is tried: an orphaned group then just goes on at once.
  return !own_group_orphaned().value_or(false);
}

bool PosixTerminal::stop_self() {
  if (!can_stop()) return false;
  write(leave_);
  if (raw_applied_) ::tcsetattr(in_fd_, TCSADRAIN, &saved_);
  struct sigaction stop {};
  struct sigaction ours {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  ::sigaction(SIGTSTP, &stop, &ours);
  // The whole process group stops, as on the terminal's own stop key, so that a shell whose
  // job is a script that runs the program sees its job stop. Here the program stands until it
  // is continued.
  ::kill(0, SIGTSTP);
  ::sigaction(SIGTSTP, &ours, nullptr);
  if (interactive_ && !restored_) apply_raw_mode();
  write(enter_);
  return true;
}

bool PosixTerminal::suspend() {
  return interactive_ && !restored_ && stop_self();
}

TerminalSize PosixTerminal::size() {
  winsize ws{};
  if (::ioctl(out_fd_, TIOCGWINSZ, &ws) != 0 && ::ioctl(in_fd_, TIOCGWINSZ, &ws) != 0) return {};
  if (ws.ws_row == 0 || ws.ws_col == 0) return {};  // a tty that does not know its size
  return {ws.ws_row, ws.ws_col};
}

bool PosixTerminal::colour() const {
  return !colourless(std::getenv("NO_COLOR"), description_);
}

bool PosixTerminal::keypad_transmit() const {
  return description_ && description_->keypad_transmit;
}

bool PosixTerminal::back_colour_erase() const {
  return back_colour_erase_expected(std::getenv("TERM"), std::getenv("STY"), std::getenv("TMUX"));
}

TerminalProfile PosixTerminal::profile() const {
  return terminal_profile_for(std::getenv("TERM"), std::getenv("STY"));
}

bool PosixTerminal::locale_utf8() const {
  return locale_is_utf8();
}

bool PosixTerminal::locale_latin1() const {
  return locale_is_latin1();
}

bool PosixTerminal::truecolor() const {
  const char* value = std::getenv("COLORTERM");
  return value != nullptr &&
         (std::strcmp(value, "truecolor") == 0 || std::strcmp(value, "24bit") == 0);
}

}  // namespace quillbox
