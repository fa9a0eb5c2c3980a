// The POSIX terminal on pseudo-terminals and pipes: raw mode and its exact give-back, input,
// hang-up, the signals, and a real stop and continue from the shell's side.
#include "terminal/posix_terminal.h"

#include "files/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "support/child_process.h"
#include "support/temp_folder.h"
#include "terminal/terminal_guard.h"

namespace quillbox {
namespace {

// Generous: only for the kernel's plumbing between the two sides of a pty, never a measure.
constexpr int kPlumbingMs = 10000;
constexpr Nanos kPlumbing = std::chrono::milliseconds(kPlumbingMs);

struct Pty {
  int master = -1;
  int slave = -1;
  std::string slave_name;
  Pty() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
    slave_name = ::ptsname(master);
    slave = ::open(slave_name.c_str(), O_RDWR | O_NOCTTY);
    set_size(25, 80);
  }
  ~Pty() {
    if (slave >= 0) ::close(slave);
    if (master >= 0) ::close(master);
  }
  void set_size(int rows, int columns) const {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(columns);
    ::ioctl(master, TIOCSWINSZ, &ws);
  }
  void type(std::string_view bytes) const {
    ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void hang_up() {
    ::close(master);
    master = -1;
  }
};

termios attributes(int fd) {
  termios t{};
  EXPECT_EQ(::tcgetattr(fd, &t), 0);
  return t;
}

void expect_same_attributes(const termios& a, const termios& b) {
  EXPECT_EQ(a.c_iflag, b.c_iflag);
  EXPECT_EQ(a.c_oflag, b.c_oflag);
  EXPECT_EQ(a.c_cflag, b.c_cflag);
  EXPECT_EQ(a.c_lflag, b.c_lflag);
  EXPECT_EQ(std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc), 0);
}

// Reads until `wanted` bytes came, or a read reports an event or nothing.
std::string read_bytes(PosixTerminal& terminal, std::size_t wanted) {
  std::string in;
  while (in.size() < wanted) {
    const std::size_t before = in.size();
    const ReadResult r = terminal.read(in, kPlumbing);
    if (in.size() == before || r.ended) break;
  }
  return in;
}

TEST(PosixTerminal, RawModeWhileRunningAndTheTerminalBackExactly) {
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  const termios before = attributes(pty.slave);
  {
    PosixTerminal terminal(pty.slave, pty.slave);
    EXPECT_TRUE(terminal.interactive());
    EXPECT_EQ(terminal.erase_char(), before.c_cc[VERASE]);
    const termios raw = attributes(pty.slave);
    EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(raw.c_iflag & (IXON | ICRNL | INLCR | IGNCR | ISTRIP | INPCK | BRKINT), 0u);
    EXPECT_EQ(raw.c_oflag & OPOST, 0u);
    EXPECT_EQ(raw.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(raw.c_cc[VMIN], 1);
    EXPECT_EQ(raw.c_cc[VTIME], 0);
    terminal.restore();
    expect_same_attributes(attributes(pty.slave), before);
    terminal.restore();
    expect_same_attributes(attributes(pty.slave), before);
  }
  { PosixTerminal terminal(pty.slave, pty.slave); }  // the destructor gives it back too
  expect_same_attributes(attributes(pty.slave), before);
}

TEST(PosixTerminal, TypedBytesArriveAsTheyAreSignalKeysIncluded) {
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  PosixTerminal terminal(pty.slave, pty.slave);
  // Enter stays 13; Ctrl+C, Ctrl+Z, Ctrl+\, Ctrl+S, Ctrl+Q and Ctrl+V are bytes, not actions.
  const std::string typed = "a\rb\x03\x1a\x1c\x13\x11\x16z";
  pty.type(typed);
  EXPECT_EQ(read_bytes(terminal, typed.size()), typed);
  std::string in;
  const ReadResult r = terminal.read(in, Nanos(0));
  EXPECT_EQ(in, "");
  EXPECT_FALSE(r.ended || r.resized || r.repaint || r.terminated);
}

TEST(PosixTerminal, HangUpEndsTheInput) {
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  PosixTerminal terminal(pty.slave, pty.slave);
  pty.hang_up();
  std::string in;
  EXPECT_TRUE(terminal.read(in, kPlumbing).ended);
  terminal.write("to nobody");  // dropped, no signal, no error
}

TEST(PosixTerminal, WindowChangeIsReportedAndTheNewSizeRead) {
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  PosixTerminal terminal(pty.slave, pty.slave);
  EXPECT_EQ(terminal.size().rows, 25);
  EXPECT_EQ(terminal.size().columns, 80);
  pty.set_size(30, 100);
  // The pty is not this process's controlling terminal: the signal comes by hand here.
  ::raise(SIGWINCH);
  std::string in;
  EXPECT_TRUE(terminal.read(in, kPlumbing).resized);
  EXPECT_EQ(terminal.size().rows, 30);
  EXPECT_EQ(terminal.size().columns, 100);
}

TEST(PosixTerminal, TerminationSignalsAreReported) {
  struct Case {
    int signo;
    bool ended;
  };
  // Every signal whose default action would end the program ends it through the read, so that
  // the terminal is given back; the real-time ones too.
  for (const Case c :
       {Case{SIGTERM, false}, Case{SIGINT, false}, Case{SIGQUIT, false}, Case{SIGHUP, true},
        Case{SIGUSR1, false}, Case{SIGUSR2, false}, Case{SIGALRM, false}, Case{SIGVTALRM, false},
        Case{SIGPROF, false}, Case{SIGXCPU, false}, Case{SIGPOLL, false}, Case{SIGPWR, false},
        Case{SIGSTKFLT, false}, Case{SIGRTMIN, false}, Case{SIGRTMAX, false}}) {
    SCOPED_TRACE(::strsignal(c.signo));
    Pty pty;
    PosixTerminal terminal(pty.slave, pty.slave);
    ::raise(c.signo);
    std::string in;
    const ReadResult r = terminal.read(in, kPlumbing);
    EXPECT_EQ(r.terminated, c.signo);
    EXPECT_EQ(r.ended, c.ended);
  }
}

TEST(PosixTerminal, AFailedWriteIsToldAndLaterWritesStillGoOut) {
  Pty pty;
  int first[2];
  int second[2];
  ASSERT_EQ(::pipe(first), 0);
  ASSERT_EQ(::pipe(second), 0);
  const int out = ::dup(first[1]);
  PosixTerminal terminal(pty.slave, out);
  ::close(first[0]);  // nobody reads: the write fails with EPIPE, no signal kills
  EXPECT_FALSE(terminal.write("lost"));
  std::string in;
  const ReadResult r = terminal.read(in, Nanos(0));
  EXPECT_FALSE(r.ended || r.terminated);  // the terminal is not taken for gone
  // The next frame goes out.
  ASSERT_GE(::dup2(second[1], out), 0);
  EXPECT_TRUE(terminal.write("repainted"));
  char got[16] = {};
  EXPECT_EQ(::read(second[0], got, sizeof got), 9);
  EXPECT_STREQ(got, "repainted");
  for (int fd : {first[1], second[0], second[1], out})
    ::close(fd);
}

TEST(PosixTerminal, ASignalToEndEndsAWriteThatTheTerminalDoesNotTake) {
  // A termination signal, a hang-up (the terminal has gone), and one whose default action
  // would end the program too.
  for (const int signo : {SIGTERM, SIGHUP, SIGUSR1}) {
    SCOPED_TRACE(::strsignal(signo));
    Pty pty;
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    PosixTerminal terminal(pty.slave, pipe_fds[1]);
    // The pipe fills and nobody reads it: the write blocks until the signal comes.
    const pthread_t writer = ::pthread_self();
    std::thread sender([&] {
      int queued = 0;
      while (::ioctl(pipe_fds[0], FIONREAD, &queued) == 0 && queued < 65536)
        std::this_thread::yield();
      // The program's handler takes the signal, and the thread goes on.
      ::pthread_kill(writer, signo);  // NOLINT(bugprone-bad-signal-to-kill-thread)
    });
    EXPECT_FALSE(terminal.write(std::string(1 << 20, 'x')));  // the frame was cut short
    sender.join();
    std::string in;
    const ReadResult r = terminal.read(in, kPlumbing);
    EXPECT_EQ(r.terminated, signo);
    // At the end the give-back does not wait for ever either.
    EXPECT_FALSE(terminal.write("\x1b[0m"));
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
  }
}

TEST(PosixTerminal, OnceAskedToEndATerminalThatTakesBytesStillGetsThemAll) {
  Pty pty;
  PosixTerminal terminal(pty.slave, pty.slave);
  ::raise(SIGTERM);
  std::string in;
  ASSERT_EQ(terminal.read(in, kPlumbing).terminated, SIGTERM);
  // More than a pty takes at once: the rest goes out as the other side reads.
  const std::string frame(60000, 'f');
  std::string seen;
  std::thread reader([&] {
    char buffer[4096];
    while (seen.size() < frame.size() + 4) {
      pollfd p{pty.master, POLLIN, 0};
      if (::poll(&p, 1, kPlumbingMs) <= 0) break;
      const ssize_t k = ::read(pty.master, buffer, sizeof buffer);
      if (k <= 0) break;
      seen.append(buffer, static_cast<std::size_t>(k));
    }
  });
  EXPECT_TRUE(terminal.write(frame));
  EXPECT_TRUE(terminal.write("back"));
  reader.join();
  EXPECT_EQ(seen, frame + "back");
}

TEST(PosixTerminal, ContinuedAfterAStopRawModeComesBackAndTheScreenIsRepainted) {
  Pty pty;
  PosixTerminal terminal(pty.slave, pty.slave);
  // The shell set the terminal back to its own modes while the program was stopped.
  termios cooked = attributes(pty.slave);
  cooked.c_lflag |= ICANON | ECHO;
  ASSERT_EQ(::tcsetattr(pty.slave, TCSANOW, &cooked), 0);
  ::raise(SIGCONT);
  std::string in;
  EXPECT_TRUE(terminal.read(in, kPlumbing).repaint);
  EXPECT_EQ(attributes(pty.slave).c_lflag & (ICANON | ECHO), 0u);
}

TEST(PosixTerminal, PipedInputIsTakenWholeAndTheHandlersAreGivenBack) {
  int in_pipe[2];
  int out_pipe[2];
  ASSERT_EQ(::pipe(in_pipe), 0);
  ASSERT_EQ(::pipe(out_pipe), 0);
  {
    PosixTerminal terminal(in_pipe[0], out_pipe[1]);
    EXPECT_FALSE(terminal.interactive());
    EXPECT_EQ(terminal.erase_char(), 127);
    // A burst as large as the pipe holds comes in one read.
    const std::string burst(64 * 1024, 'x');
    ASSERT_EQ(::write(in_pipe[1], burst.data(), burst.size()), static_cast<ssize_t>(burst.size()));
    std::string in;
    terminal.read(in, Nanos(0));
    EXPECT_EQ(in.size(), burst.size());
    ::close(in_pipe[1]);
    EXPECT_TRUE(terminal.read(in, std::nullopt).ended);

    terminal.write("shown");
    char got[16] = {};
    EXPECT_EQ(::read(out_pipe[0], got, sizeof got), 5);
    EXPECT_STREQ(got, "shown");
    ::close(out_pipe[0]);
    terminal.write("to a closed pipe");  // EPIPE: dropped, and SIGPIPE does not kill
  }
  struct sigaction now {};
  ::sigaction(SIGPIPE, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
  ::sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
}

// What the master side of a pty receives, read until `needle` shows up.
bool read_until(int master, std::string& seen, std::string_view needle) {
  const auto deadline = std::chrono::steady_clock::now() + kPlumbing;
  while (seen.find(needle) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[4096];
    const ssize_t k = ::read(master, buf, sizeof buf);
    if (k <= 0) return false;
    seen.append(buf, static_cast<std::size_t>(k));
  }
  return true;
}

TEST(PosixTerminal, ACrashGivesTheTerminalBackBeforeTheProgramDies) {
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  const termios before = attributes(pty.slave);
  const int status = support::run_in_child([&]() -> int {
    ::close(pty.master);
    PosixTerminal terminal(pty.slave, pty.slave);
    terminal.set_session_bytes("<enter>", "<leave>");
    std::abort();
  });
  EXPECT_EQ(status, 128 + SIGABRT);
  std::string seen;
  EXPECT_TRUE(read_until(pty.master, seen, "<leave>")) << seen;
  expect_same_attributes(attributes(pty.slave), before);
}

// A crash stores what the file channels hold in their buffers before the program dies, and gives
// the terminal back: for each crash signal, sent or (SIGSEGV) met for real.
TEST(PosixTerminal, ACrashStoresTheFilesBufferedBytes) {
  struct Case {
    const char* name;
    int signo;
    bool real_fault;
  };
  const Case cases[] = {
      {"SIGSEGV", SIGSEGV, false}, {"a real SIGSEGV", SIGSEGV, true}, {"SIGBUS", SIGBUS, false},
      {"SIGFPE", SIGFPE, false},   {"SIGILL", SIGILL, false},         {"SIGABRT", SIGABRT, false},
      {"SIGSYS", SIGSYS, false},   {"SIGTRAP", SIGTRAP, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const support::TempFolder folder("quillbox-crash");
    const std::string& dir = folder.path();
    {
      std::FILE* old = std::fopen((dir + "/DAY").c_str(), "wb");
      ASSERT_NE(old, nullptr);
      std::fputs("old|", old);
      std::fclose(old);
    }
    Pty pty;
    ASSERT_GE(pty.slave, 0);
    const termios before = attributes(pty.slave);
    const int status = support::run_in_child([&] {
      ::close(pty.master);
      // As the program meets it without a sanitizer: the default action behind ours.
      ::signal(c.signo, SIG_DFL);
      PosixTerminal terminal(pty.slave, pty.slave);
      terminal.set_session_bytes("<enter>", "<leave>");
      Files files(dir);
      files.open_file("a", 1, "day");
      files.write_text(1, std::string(600, 'k'));  // 512 stored, 88 in the buffer
      files.open_file("o", 2, "new");
      files.write_text(2, "typed");
      if (c.real_fault) {
        // A store into a page that may only be read.
        void* page = ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        *static_cast<volatile int*>(page) = 1;
      }
      ::raise(c.signo);
      return 0;  // not reached: the signal ends the child
    });
    EXPECT_EQ(status, 128 + c.signo);
    std::string seen;
    EXPECT_TRUE(read_until(pty.master, seen, "<leave>")) << seen;
    expect_same_attributes(attributes(pty.slave), before);
    auto content = [&](const std::string& name) {
      std::string bytes;
      if (std::FILE* f = std::fopen((dir + "/" + name).c_str(), "rb")) {
        int ch;
        while ((ch = std::fgetc(f)) != EOF)
          bytes.push_back(static_cast<char>(ch));
        std::fclose(f);
      }
      return bytes;
    };
    EXPECT_EQ(content("DAY"), "old|" + std::string(600, 'k'));
    EXPECT_EQ(content("NEW"), "typed");
  }
}

// The program in its own group in the foreground of `tty`, as a shell puts a job there (both
// sides do it, so that the program never touches the terminal from the background): it says
// what each read brings, until it is terminated or its input ends.
int report_reads(int tty) {
  ::signal(SIGTTOU, SIG_IGN);
  ::setpgid(0, 0);
  ::tcsetpgrp(tty, ::getpid());
  ::signal(SIGTTOU, SIG_DFL);
  ::dup2(tty, 0);
  ::dup2(tty, 1);
  ::close(tty);
  PosixTerminal terminal;
  terminal.set_session_bytes("<enter>", "<leave>");
  terminal.write("ready " + std::to_string(::getpid()) + "\r\n");
  for (;;) {
    std::string in;
    const ReadResult r = terminal.read(in, std::nullopt);
    std::string report = "[";
    if (r.resized) {
      const TerminalSize size = terminal.size();
      report += "resized " + std::to_string(size.rows) + "x" + std::to_string(size.columns);
    }
    if (r.repaint) report += " repaint";
    if (r.terminated) report += "terminated " + std::to_string(r.terminated);
    terminal.write(report + "]\r\n");
    if (r.terminated || r.ended) return 0;
  }
}

// The program under a shell: a session on the pty (the middle process, like a shell, waits and
// reports a stop) and the program in the foreground process group. The program's status.
int run_program_side(const std::string& slave_name, int master) {
  ::close(master);
  ::setsid();
  const int tty = ::open(slave_name.c_str(), O_RDWR);
  if (tty < 0 || ::ioctl(tty, TIOCSCTTY, 0) != 0) return 10;
  const pid_t program = support::start_in_child([tty] { return report_reads(tty); });
  if (program < 0) return 11;
  ::setpgid(program, program);
  ::signal(SIGTTOU, SIG_IGN);
  ::tcsetpgrp(tty, program);
  return support::wait_for_child(program, [tty] {
    const ssize_t k = ::write(tty, "stopped\r\n", 9);
    (void)k;
  });
}

TEST(PosixTerminal, UnderAShellResizeStopContinueAndTerminate) {
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  const pid_t session =
      support::start_in_child([&] { return run_program_side(pty.slave_name, pty.master); });
  ASSERT_GT(session, 0);
  ::close(pty.slave);
  pty.slave = -1;

  std::string seen;
  ASSERT_TRUE(read_until(pty.master, seen, "\r\n")) << seen;
  const pid_t program = std::atoi(seen.c_str() + seen.find("ready ") + 6);
  ASSERT_GT(program, 0) << seen;

  // The kernel sends SIGWINCH to the foreground process group.
  pty.set_size(40, 120);
  EXPECT_TRUE(read_until(pty.master, seen, "[resized 40x120]")) << seen;

  // Ctrl+Z from outside: the session bytes go out, the modes come back, the program stops.
  ::kill(program, SIGTSTP);
  EXPECT_TRUE(read_until(pty.master, seen, "<leave>")) << seen;
  EXPECT_TRUE(read_until(pty.master, seen, "stopped")) << seen;
  termios while_stopped{};
  ::tcgetattr(pty.master, &while_stopped);
  EXPECT_NE(while_stopped.c_lflag & ICANON, 0u);

  ::kill(program, SIGCONT);
  EXPECT_TRUE(read_until(pty.master, seen, "<enter>")) << seen;
  EXPECT_TRUE(read_until(pty.master, seen, "[resized 40x120 repaint]")) << seen;
  termios running{};
  ::tcgetattr(pty.master, &running);
  EXPECT_EQ(running.c_lflag & ICANON, 0u);

  ::kill(program, SIGTERM);
  EXPECT_TRUE(read_until(pty.master, seen, "terminated 15")) << seen;
  if (HasFailure()) {
    ::kill(program, SIGKILL);
    ::kill(session, SIGKILL);
  }
  EXPECT_EQ(support::wait_for_child(session), 0);
}

// A guard that a stop caught (a stop of the diary's whole group, SIGSTOP) does not hold the
// diary's end: the end continues it, and it sees the diary gone.
volatile std::sig_atomic_t g_stopped_guard = 0;  // the guard the test stopped, for the alarm
volatile std::sig_atomic_t g_guard_held_on = 0;

// A guard that held the end: the alarm ends it, so that the test fails instead of waiting.
void end_held_guard(int) {
  g_guard_held_on = 1;
  ::kill(static_cast<pid_t>(g_stopped_guard), SIGKILL);
}

TEST(TerminalGuard, AStoppedGuardDoesNotHoldTheEndUp) {
  const pid_t program = support::start_in_child([] {
    const int tty = ::open("/dev/null", O_WRONLY);
    TerminalGuard guard(tty, termios{});
    if (!guard.running()) return 10;
    ::kill(guard.pid(), SIGSTOP);
    int status = 0;
    if (::waitpid(guard.pid(), &status, WUNTRACED) != guard.pid() || !WIFSTOPPED(status)) return 11;
    g_stopped_guard = guard.pid();
    std::signal(SIGALRM, end_held_guard);
    ::alarm(10);
    guard.release();
    ::alarm(0);
    return g_guard_held_on != 0 ? 12 : 0;
  });
  ASSERT_GT(program, 0);
  EXPECT_EQ(support::wait_for_child(program), 0);
}

// The command of a tmux pane or of ssh is a session of its own: nothing could continue a stop,
// and the kernel would discard it. Ctrl+Z and a stop signal then change nothing: no bytes go
// out, raw mode stays, and no repaint is asked for.
TEST(PosixTerminal, WithoutJobControlAStopLeavesTheTerminalAlone) {
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  const pid_t program = support::start_in_child([&] {
    ::close(pty.master);
    ::setsid();
    const int tty = ::open(pty.slave_name.c_str(), O_RDWR);
    if (tty < 0 || ::ioctl(tty, TIOCSCTTY, 0) != 0) return 10;
    ::dup2(tty, 0);
    ::dup2(tty, 1);
    ::close(tty);
    {
      PosixTerminal terminal;
      terminal.set_session_bytes("<enter>", "<leave>");
      const bool stopped = terminal.suspend();
      // The handler's wake-up is in the self-pipe before kill returns; the read takes it.
      ::kill(::getpid(), SIGTSTP);
      std::string in;
      const ReadResult r = terminal.read(in, std::chrono::milliseconds(200));
      termios now{};
      ::tcgetattr(0, &now);
      terminal.write(std::string(stopped ? "[stopped" : "[stayed") +
                     (r.repaint || r.resized ? " repaint" : "") +
                     ((now.c_lflag & ICANON) != 0 ? " cooked" : "") + "]\r\n");
    }
    return 0;
  });
  ASSERT_GT(program, 0);
  ::close(pty.slave);
  pty.slave = -1;
  std::string seen;
  EXPECT_TRUE(read_until(pty.master, seen, "]\r\n")) << seen;
  EXPECT_EQ(seen, "[stayed]\r\n");
  if (HasFailure()) ::kill(program, SIGKILL);
  EXPECT_EQ(support::wait_for_child(program), 0);
}

}  // namespace
}  // namespace quillbox
