// Every signal to end (SIGTERM, SIGHUP, SIGINT, SIGQUIT) during every kind of wait and pause:
// the program ends at once, without the keys that would come next, with the usual end: the
// keys typed are stored, the files closed and the terminal given back.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <regex>
#include <string>

#include "support/faulty_files.h"
#include "support/program_run.h"
#include "terminal/renderer.h"
#include "terminal/terminal_modes.h"

namespace quillbox::support {
namespace {

using Call = FaultyFiles::Call;
using std::chrono::milliseconds;

const std::string kToday = "12-22-26";  // the virtual terminal's date

struct Signal {
  const char* name;
  std::function<void(VirtualTerminal&)> send;
  int number;  // the signal the program ends by
};

const Signal kSignals[] = {
    {"SIGTERM", [](VirtualTerminal& t) { t.terminate(SIGTERM); }, SIGTERM},
    {"SIGHUP", [](VirtualTerminal& t) { t.hang_up(); }, SIGHUP},
    {"SIGINT", [](VirtualTerminal& t) { t.terminate(SIGINT); }, SIGINT},
    {"SIGQUIT", [](VirtualTerminal& t) { t.terminate(SIGQUIT); }, SIGQUIT},
};

struct Pause {
  const char* name;
  std::function<void(ProgramRun&, FaultyFiles&)> before;  // files, faults and keys up to it
  std::string typed;   // keys typed during the pause, before the signal
  std::string stored;  // today's day file after the end ("-" none)
};

const Pause kPauses[] = {
    {"the title", [](ProgramRun&, FaultyFiles&) {}, "", "-"},
    {"a key wait at the menu", [](ProgramRun& run, FaultyFiles&) { run.past_title(); }, "", "-"},
    {"the date line",
     [](ProgramRun& run, FaultyFiles&) { run.past_title().type("W").type("n").type("12-"); }, "",
     "-"},
    {"the pause after New File .",
     [](ProgramRun& run, FaultyFiles&) { run.past_title().type("W").type("y"); }, "abc", "abc"},
    {"the pause after Existing file ...",
     [](ProgramRun& run, FaultyFiles&) {
       run.write_file("QLDATES.LST", kToday + "\r\n");
       run.write_file(kToday, "old|");
       run.past_title().type("W").type("y");
     },
     "abc", "old|abc"},
    {"the pause after Invalid Date Format !",
     [](ProgramRun& run, FaultyFiles&) { run.past_title().type("W").type("n").type("1/2/93\r"); },
     "", "-"},
    {"the key guard of a writing failure",
     [](ProgramRun& run, FaultyFiles& faulty) {
       faulty.fail(Call::pwrite, 1, ENOSPC);  // the store of the new date in the index
       run.past_title().type("W").type("y");
     },
     "", ""},
    {"the pause before Hit any key after *Break*",
     [](ProgramRun& run, FaultyFiles&) {
       run.past_title().type("W").type("n").type("12").type(keys::ctrl_c);
     },
     "", "-"},
};

// The last bytes sent: the modes given back, the cursor put where the screen's stands (the
// shell goes on from there), then the drawing's own give-back.
void expect_given_back(const std::string& output) {
  TerminalModes modes;
  modes.start_bytes();
  const std::string modes_back = modes.leave_bytes();
  const std::string drawing_back = Renderer().restore_sequence();
  ASSERT_TRUE(output.ends_with(drawing_back));
  const std::size_t at = output.rfind(modes_back);
  ASSERT_NE(at, std::string::npos);
  const std::size_t from = at + modes_back.size();
  const std::string between = output.substr(from, output.size() - drawing_back.size() - from);
  EXPECT_TRUE(std::regex_match(between, std::regex("\x1b\\[[0-9]+;[0-9]+H")));
}

TEST(EndingSignals, EachEndsEveryPauseAtOnceWithTheUsualEnd) {
  for (const Pause& pause : kPauses) {
    for (const Signal& signal : kSignals) {
      SCOPED_TRACE(std::string(signal.name) + " during " + pause.name);
      FaultyFiles faulty;
      ProgramRun run(&faulty);
      pause.before(run, faulty);
      VirtualTerminal& terminal = run.terminal();
      // 50 ms into the pause, after the keys typed meanwhile.
      Nanos signalled{0};
      run.wait_seconds(0.02);
      if (!pause.typed.empty()) run.type(pause.typed);
      run.wait_seconds(0.03).check([&] { signalled = terminal.now(); });
      signal.send(terminal);
      // What the program must not wait for: the rest of the pause, and a key.
      run.wait_seconds(10).type("x").wait_seconds(10).type("x");
      const ProgramEnd end = run.run_leaving_script();
      EXPECT_EQ(end.signal, signal.number);
      EXPECT_FALSE(terminal.script_done());
      EXPECT_LE(terminal.now() - signalled, milliseconds(100));
      EXPECT_FALSE(run.console().files().is_open(1));
      if (pause.stored != "-") {
        EXPECT_EQ(run.read_file(kToday), pause.stored);
      }
      expect_given_back(terminal.output());
    }
  }
}

}  // namespace
}  // namespace quillbox::support
