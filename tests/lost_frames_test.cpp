// A frame that the terminal did not take whole (a write that failed, or stopped part-way) is
// drawn again whole without waiting for a key: 100 ms later, then later and later while writes
// keep failing. Only a terminal that is gone ends the program; failing writes do not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/screen_emulator.h"

namespace quillbox::support {
namespace {

using std::chrono::milliseconds;

// Cells that a terminal fed `bytes` from a blank screen shows otherwise than the model.
int cells_unlike(const std::string& bytes, const TextScreen& screen) {
  ScreenEmulator term;
  term.feed(bytes);
  EXPECT_TRUE(term.unexpected().empty()) << term.unexpected().front();
  int unlike = 0;
  for (int r = 1; r <= TextScreen::kRows; ++r) {
    for (int c = 1; c <= TextScreen::kColumns; ++c) {
      Cell want = screen.cell(r, c);
      if (want.ch == 0 || want.ch == 255) want.ch = 32;
      unlike += term.cell(r, c) != want;
    }
  }
  return unlike;
}

TEST(LostFrames, TheFileSavedNoticeIsDrawnAgainWithoutAKey) {
  struct Case {
    const char* name;
    std::size_t kept;  // bytes of the lost frame that reached the terminal
  };
  for (const Case c : {Case{"a write that failed", 0}, Case{"a short write", 300}}) {
    SCOPED_TRACE(c.name);
    ProgramRun run;
    VirtualTerminal& terminal = run.terminal();
    run.past_title().type("W").type("y").wait_seconds(1).type("hello").check([&] {
      terminal.fail_writes(1, c.kept);
      terminal.clear_output();
    });
    run.type(keys::esc);
    std::size_t writes_before = 0;
    run.check([&] {
      // The notice's frame was lost; the program waits for the key that dismisses it.
      EXPECT_EQ(text_at(run.screen(), 12, 33, 11), "File saved.");
      ASSERT_FALSE(terminal.write_log().back().whole);
      writes_before = terminal.write_log().size();
    });
    run.wait_seconds(0.2).check([&] {
      const std::vector<VirtualTerminal::WriteRecord>& log = terminal.write_log();
      ASSERT_EQ(log.size(), writes_before + 1);
      EXPECT_TRUE(log.back().whole);
      EXPECT_EQ(log.back().at - log[log.size() - 2].at, milliseconds(100));
      // The repaint alone shows the whole screen, whatever the lost frame left.
      EXPECT_EQ(cells_unlike(terminal.output().substr(c.kept), run.screen()), 0);
    });
    // The key dismisses the notice it was meant for.
    run.type("x").check([&] {
      EXPECT_EQ(text_at(run.screen(), 16, 25, 34), "Press FIRST LETTER Of Your Choice.");
    });
    run.type("Q").type("x");
    const ProgramEnd end = run.run();
    EXPECT_EQ(end.signal, 0);
    EXPECT_EQ(run.read_file("12-22-26"), "hello");
  }
}

TEST(LostFrames, WhileWritesKeepFailingTheRepaintComesLaterAndLater) {
  ProgramRun run;
  VirtualTerminal& terminal = run.terminal();
  std::size_t first = 0;
  run.past_title().check([&] {
    terminal.fail_writes(9);
    first = terminal.write_log().size();
  });
  // C: the notice's frame and eight repaints are lost; the ninth goes out.
  run.type("C").wait_seconds(20).check([&] {
    const std::vector<VirtualTerminal::WriteRecord>& log = terminal.write_log();
    ASSERT_EQ(log.size(), first + 10);
    std::vector<long long> gaps;
    for (std::size_t i = first + 1; i < log.size(); ++i) {
      EXPECT_EQ(log[i].whole, i == log.size() - 1);
      gaps.push_back(std::chrono::duration_cast<milliseconds>(log[i].at - log[i - 1].at).count());
    }
    EXPECT_EQ(gaps, (std::vector<long long>{100, 200, 400, 800, 1600, 3200, 3200, 3200, 3200}));
    terminal.fail_writes(1);
  });
  // A later failure, once writes go out again, is drawn again after 100 ms once more.
  run.type("x").wait_seconds(1).check([&] {
    const std::vector<VirtualTerminal::WriteRecord>& log = terminal.write_log();
    ASSERT_GE(log.size(), 2u);
    EXPECT_FALSE(log[log.size() - 2].whole);
    EXPECT_TRUE(log.back().whole);
    EXPECT_EQ(log.back().at - log[log.size() - 2].at, milliseconds(100));
  });
  run.type("Q").type("x");
  const ProgramEnd end = run.run();
  EXPECT_EQ(end.status, 0);
  EXPECT_EQ(end.signal, 0);
}

}  // namespace
}  // namespace quillbox::support
