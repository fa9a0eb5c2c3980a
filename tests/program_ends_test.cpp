// The ends of a run that come from outside the menu: the break end, a hang-up, a termination
// signal, the end of piped input, and a window that changes size.
#include <gtest/gtest.h>

#include <csignal>

#include "support/program_run.h"

namespace quillbox::support {
namespace {

// The whole script is queued first and the checks run as run.run() plays it. The second key is Esc
// followed by Ctrl-C, the bytes a terminal sends for Alt+Ctrl-C, and it has to break just as the
// bare key does.
TEST(ProgramEnds, CtrlCWhileADateIsTypedIsTheBreakEnd) {
  for (const std::string& key : {keys::ctrl_c, std::string("\x1b\x03")}) {
    ProgramRun run;
    run.past_title().type("W").type("n").type("12-2").type(key).check([&] {
      EXPECT_EQ(text_at(run.screen(), 14, 61, 13), "? 12-2*Break*");
      EXPECT_EQ(text_at(run.screen(), 15, 1, 31), "Hit any key to return to system");
    });
    run.wait_seconds(0.3).type("x");
    ProgramEnd end = run.run();
    EXPECT_EQ(end.status, 0);
    EXPECT_EQ(end.signal, 0);
    EXPECT_FALSE(run.terminal().ran_out());
    // The break came before Enter, so the half-typed date must leave no index behind.
    EXPECT_FALSE(run.exists("QLDATES.LST"));
  }
}

TEST(ProgramEnds, CtrlCElsewhereIsAKey) {
  ProgramRun run;
  // The literal is split before the b because a hex escape takes in every hex digit after it:
  // "\x03b" would be the one character 0x3B, a semicolon.
  run.past_title()
      .type("W")
      .type("y")
      .wait_seconds(1)
      .type(
          "a\x03"
          "b")
      .type(keys::esc);
  run.type("x").type("Q").type("x");
  run.run();
  EXPECT_EQ(run.read_file("12-22-26"),
            "a\x03"
            "b");
}

// No Esc is typed, so the text has to reach the day file without the editor's usual way out.
TEST(ProgramEnds, AHangUpOrSignalInTheEditorKeepsEveryTypedKey) {
  struct Case {
    const char* name;
    std::function<void(VirtualTerminal&)> end;
    int signal;
  };
  // The hang-up is reported as signal 1, which is SIGHUP.
  const Case cases[] = {
      {"hang-up", [](VirtualTerminal& t) { t.hang_up(); }, 1},
      {"SIGTERM", [](VirtualTerminal& t) { t.terminate(SIGTERM); }, SIGTERM},
  };
  for (const Case& c : cases) {
    ProgramRun run;
    // The 703 keys close with a distinct "end", so a lost or reordered tail shows up in the
    // comparison.
    std::string typed(700, 'z');
    typed += "end";
    run.past_title().type("W").type("y").wait_seconds(1).type(typed);
    c.end(run.terminal());
    ProgramEnd end = run.run();
    EXPECT_EQ(end.signal, c.signal) << c.name;
    EXPECT_EQ(run.read_file("12-22-26"), typed) << c.name;
    // The terminal was given back: the renderer's restore came last.
    EXPECT_NE(run.terminal().output().rfind("\x1b[?25h"), std::string::npos) << c.name;
  }
}

// Neither Esc nor Q is queued: running out of input is what ends the program, with status 0 and
// the Enter stored as a bare CR.
TEST(ProgramEnds, TheEndOfPipedInputEndsTheProgramWithItsKeysStored) {
  ProgramRun run;
  run.terminal().set_interactive(false);
  run.past_title().type("W").type("y").wait_seconds(1).type("piped\rtext");
  ProgramEnd end = run.run();
  EXPECT_EQ(end.status, 0);
  EXPECT_EQ(run.read_file("12-22-26"), "piped\rtext");
}

TEST(ProgramEnds, ASmallWindowGetsANoticeAndTheScreenComesBackWhenItGrows) {
  ProgramRun run;
  run.past_title().check([&] { run.terminal().clear_output(); });
  // Rows come first: 20 rows by 60 columns is below the 80x24 that the notice names.
  run.terminal().resize(20, 60);
  run.type("x").check([&] {
    EXPECT_NE(run.terminal().output().find("80x24"), std::string::npos) << run.terminal().output();
    // Cleared again so that the search below can match only what is sent after the window grows.
    run.terminal().clear_output();
  });
  run.terminal().resize(25, 80);
  run.type("x").check([&] {
    // The whole menu is drawn again.
    EXPECT_NE(run.terminal().output().find("Press FIRST LETTER Of Your Choice."),
              std::string::npos);
  });
  run.type("Q").type("x");
  run.run();
}

}  // namespace
}  // namespace quillbox::support
