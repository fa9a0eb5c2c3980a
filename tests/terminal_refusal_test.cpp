// A terminal that cannot show the diary is refused with one plain line and a non-zero status,
// before anything is sent to it; piped input runs whatever TERM says.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "support/child_process.h"
#include "support/temp_folder.h"
#include "terminal/terminal_environment.h"

namespace quillbox {
namespace {

TEST(TerminalRefusal, Rules) {
  struct Case {
    bool in_tty, out_tty;
    const char* term;
    bool refused;
  };
  const Case cases[] = {
      {true, true, "xterm-256color", false},
      {true, true, "screen", false},
      {true, true, "dumb", true},
      {true, true, nullptr, true},
      {true, true, "", true},
      {true, false, "xterm", true},
      {false, true, "dumb", false},
      {false, false, nullptr, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(terminal_refusal(c.in_tty, c.out_tty, c.term).has_value(), c.refused)
        << c.in_tty << c.out_tty << (c.term ? c.term : "(unset)");
  }
}

TEST(TerminalRefusal, Utf8CodesetNames) {
  for (const char* name : {"UTF-8", "utf8", "UTF8", "utf-8", "UTF_8", "utf_8"})
    EXPECT_TRUE(is_utf8_codeset(name)) << name;
  for (const char* name : {"ANSI_X3.4-1968", "ISO-8859-1", "", "UTF-16"})
    EXPECT_FALSE(is_utf8_codeset(name)) << name;
  EXPECT_FALSE(is_utf8_codeset(nullptr));
}

TEST(TerminalRefusal, Utf8LocaleNames) {
  struct Case {
    const char *lc_all, *lc_ctype, *lang;
    bool utf8;
  };
  const Case cases[] = {
      {nullptr, nullptr, "en_US.UTF-8", true},
      {nullptr, nullptr, "de_DE.utf8@euro", true},
      {"C", nullptr, "en_US.UTF-8", false},
      {"", "fr_FR.UTF-8", "C", true},
      // LC_ALL before LC_CTYPE before LANG, whichever of them says yes or no.
      {"de_DE.ISO-8859-1", "en_US.UTF-8", "en_US.UTF-8", false},
      {"en_US.UTF-8", "C", "C", true},
      {nullptr, "C", "en_US.UTF-8", false},
      {nullptr, "en_US.UTF_8", "C", true},
      {nullptr, nullptr, "en_US.ISO-8859-1", false},
      {nullptr, nullptr, "C", false},
      {nullptr, nullptr, nullptr, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(locale_name_is_utf8(c.lc_all, c.lc_ctype, c.lang), c.utf8)
        << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_ctype ? c.lc_ctype : "-") << " "
        << (c.lang ? c.lang : "-");
  }
}

TEST(TerminalRefusal, CodesetOfALocaleName) {
  struct Case {
    const char *lc_all, *lc_ctype, *lang, *codeset;
  };
  const Case cases[] = {
      {nullptr, nullptr, "de_DE.ISO-8859-1@euro", "ISO-8859-1"},
      {nullptr, "fr_FR.ISO8859-15", "en_US.UTF-8", "ISO8859-15"},
      {nullptr, nullptr, "de_DE", ""},
      {nullptr, nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(locale_name_codeset(c.lc_all, c.lc_ctype, c.lang), c.codeset) << c.codeset;
  }
}

struct ProgramResult {
  int status = -1;
  std::string terminal;  // what reached the pty
  std::string out;       // standard output when it is a pipe
  std::string err;
};

std::string drain(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) return text;
    const ssize_t k = read(fd, buffer, sizeof buffer);
    if (k <= 0) return text;
    text.append(buffer, static_cast<std::size_t>(k));
  }
}

// The built program with a pty (or a pipe holding `piped_input`) as standard input, the pty or a
// pipe as standard output, and TERM as given (nullptr: unset).
ProgramResult run_program(const char* term, bool output_to_pty, const char* piped_input = nullptr) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  grantpt(master);
  unlockpt(master);
  const std::string slave_name = ptsname(master);
  int out_pipe[2], err_pipe[2], in_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0 || pipe(in_pipe) != 0) return {};
  const quillbox::support::TempFolder folder("quillbox-refusal");
  const char* dir = folder.path().c_str();
  const int slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
  support::ChildProgram program{QUILLBOX_BINARY, {}, dir};
  program.in = piped_input ? in_pipe[0] : slave;
  program.out = output_to_pty ? slave : out_pipe[1];
  program.err = err_pipe[1];
  program.close_in_child = {in_pipe[1], out_pipe[0], err_pipe[0], master};
  program.before_start = [&slave_name, term] {
    // A session of its own, with the pseudo-terminal as its controlling terminal.
    setsid();
    const int controlling = open(slave_name.c_str(), O_RDWR);
    if (controlling >= 0) close(controlling);
    if (term) {
      setenv("TERM", term, 1);
    } else {
      unsetenv("TERM");
    }
  };
  const pid_t pid = support::start_child(program);
  if (slave >= 0) close(slave);
  close(out_pipe[1]);
  close(err_pipe[1]);
  close(in_pipe[0]);
  if (piped_input) {
    const ssize_t ignored =
        write(in_pipe[1], piped_input, std::char_traits<char>::length(piped_input));
    (void)ignored;
  }
  close(in_pipe[1]);
  ProgramResult run;
  run.status = support::wait_for_child(pid);
  fcntl(master, F_SETFL, O_NONBLOCK);
  run.terminal = drain(master);
  run.out = drain(out_pipe[0]);
  run.err = drain(err_pipe[0]);
  close(master);
  close(out_pipe[0]);
  close(err_pipe[0]);
  return run;
}

TEST(TerminalRefusal, TheProgramRefusesWithOneLineAndSendsNothing) {
  struct Case {
    const char* term;
    bool output_to_pty;
    const char* reason;
  };
  const Case cases[] = {
      {"dumb", true, "TERM=dumb"},
      {nullptr, true, "TERM is not set"},
      {"", true, "TERM is not set"},
      {"xterm-256color", false, "standard output is not a terminal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    const ProgramResult run = run_program(c.term, c.output_to_pty);
    EXPECT_GT(run.status, 0);
    EXPECT_LT(run.status, 126);  // an exit of its own, no signal
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.terminal, "");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos);
  }
}

TEST(TerminalRefusal, PipedInputRunsUnderTermDumb) {
  // A key for the title, Q, and a key for the closing screen; the title is drawn as it waits.
  const ProgramResult run = run_program("dumb", false, " qx");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("\x1b[2J"), std::string::npos) << "the title was drawn";
}

}  // namespace
}  // namespace quillbox
