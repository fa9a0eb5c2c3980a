// The editor's scrolling region on the terminal: set once for rows 1 to 21 and kept while the
// editor's view is up, so that an Enter at its foot costs a carriage return and a line feed
// and a letter that wraps there costs the letter; given back to the whole screen at every way
// out of the editor.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>

#include "support/program_run.h"
#include "support/screen_emulator.h"

namespace quillbox::support {
namespace {

const std::string kToday = "12-22-26";

// The terminal as the program's output so far leaves it.
ScreenEmulator shown(const std::string& output) {
  ScreenEmulator term;
  term.feed(output);
  return term;
}

// Into the editor, its view filled past its foot.
void fill_editor(ProgramRun& run) {
  run.past_title().type("W").type("y").wait_seconds(1);
  for (int i = 0; i < 24; ++i)
    run.type("line " + std::to_string(i) + "\r");
}

TEST(EditorScrollRegion, TheViewsRegionStaysSetAndEachScrollCostsAFewBytes) {
  ProgramRun run;
  fill_editor(run);
  std::size_t before = 0;
  run.check([&] { before = run.terminal().output().size(); });
  run.type("\r").check([&] {
    EXPECT_EQ(run.terminal().output().substr(before), "\n");  // from column 1
    before = run.terminal().output().size();
  });
  run.type(std::string(80, 'w')).check([&] { before = run.terminal().output().size(); });
  run.type("x").check([&] {
    EXPECT_EQ(run.terminal().output().substr(before), "x");  // the terminal's own wrap scrolls
    const ScreenEmulator term = shown(run.terminal().output());
    EXPECT_EQ(term.region_top(), 1);
    EXPECT_EQ(term.region_bottom(), 21);
    EXPECT_EQ(term.row_text(20), std::string(80, 'w'));
    EXPECT_EQ(term.row_text(21).substr(0, 2), "x ");
    EXPECT_EQ(term.row_text(22).find("Enter Text Now"), 22u);
  });
  run.type(keys::esc).check([&] {
    const ScreenEmulator term = shown(run.terminal().output());
    EXPECT_EQ(term.region_top(), 1);
    EXPECT_EQ(term.region_bottom(), 25);
    EXPECT_EQ(term.row_text(12).find("File saved."), 32u);
  });
  run.type("x").type("Q").type("x");
  run.run();
}

TEST(EditorScrollRegion, EveryWayOutOfTheEditorGivesTheWholeScreenBack) {
  struct Case {
    const char* name;
    std::function<void(ProgramRun&)> end;
  };
  const Case cases[] = {
      {"hang-up", [](ProgramRun& run) { run.terminal().hang_up(); }},
      {"SIGTERM", [](ProgramRun& run) { run.terminal().terminate(SIGTERM); }},
      {"Esc", [](ProgramRun& run) { run.type(keys::esc).type("x").type("Q").type("x"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramRun run;
    fill_editor(run);
    run.check([&] {
      const std::string& out = run.terminal().output();
      EXPECT_EQ(shown(out).region_bottom(), 21);
      // What a crash writes: the bytes set for a stop.
      EXPECT_EQ(shown(out + run.terminal().leave_bytes()).region_bottom(), 25);
    });
    c.end(run);
    run.run();
    EXPECT_EQ(shown(run.terminal().output()).region_bottom(), 25);
    EXPECT_EQ(run.read_file(kToday).substr(0, 7), "line 0\r");
  }
}

TEST(EditorScrollRegion, CtrlZGivesTheWholeScreenBackAndTheViewsRegionComesBackAfter) {
  ProgramRun run;
  fill_editor(run);
  std::size_t before = 0;
  run.check([&] { before = run.terminal().output().size(); });
  run.type("\x1a").check([&] {
    ASSERT_EQ(run.terminal().suspends(), 1);
    const std::string& out = run.terminal().output();
    const std::string& leave = run.terminal().leave_bytes();
    const std::size_t stop = out.find(leave, before);
    ASSERT_NE(stop, std::string::npos);
    EXPECT_EQ(shown(out.substr(0, stop + leave.size())).region_bottom(), 25);
    before = out.size();
  });
  run.type("\r").check([&] {
    const ScreenEmulator term = shown(run.terminal().output());
    EXPECT_EQ(term.region_bottom(), 21);
    EXPECT_EQ(term.row_text(19).substr(0, 8), "line 23 ");
  });
  run.type(keys::esc).type("x").type("Q").type("x");
  run.run();
  EXPECT_EQ(shown(run.terminal().output()).region_bottom(), 25);
}

}  // namespace
}  // namespace quillbox::support
