// The diary's screens as terminals other than an 80x25 colour one show them: a window of 24
// rows, and a terminal without colour.
#include <gtest/gtest.h>

#include <string>

#include "support/program_run.h"
#include "support/screen_emulator.h"
#include "support/short_view.h"

namespace quillbox::testing {
namespace {

// What the program has sent so far, on a terminal of `rows` rows.
ScreenEmulator shown(const ProgramRun& run, int rows) {
  ScreenEmulator term(rows, 80);
  term.feed(const_cast<ProgramRun&>(run).terminal().output());
  return term;
}

// Every cell of the emulated terminal against the screen's rows from `first`. (The modes and
// queries of the start are no cells: the emulator's list of what it skipped is not looked at.)
std::string difference(const ScreenEmulator& term, const TextScreen& screen, int first,
                       const std::function<Cell(Cell)>& look) {
  for (int r = 1; r <= term.rows(); ++r) {
    for (int c = 1; c <= 80; ++c) {
      const Cell want = look(screen.cell(r + first - 1, c));
      if (term.cell(r, c) != want) {
        return "row " + std::to_string(r) + " column " + std::to_string(c) + ": shows " +
               std::to_string(term.cell(r, c).ch) + "/" + std::to_string(term.cell(r, c).attr) +
               ", wanted " + std::to_string(want.ch) + "/" + std::to_string(want.attr);
      }
    }
  }
  return {};
}

Cell as_drawn(Cell c) {
  if (c.ch == 0 || c.ch == 255) c.ch = 32;
  return c;
}

// The screens of a run through the title, the menu, the date prompt, the editor, a notice, the
// reader and the list, as a check at each.
void through_the_screens(ProgramRun& run, const std::function<void()>& look) {
  run.check(look).past_title().check(look);
  run.type("W").check(look).type("y").check(look).type("Dear diary\rline two").check(look);
  run.type(keys::esc).check(look).type("x").check(look);
  run.type("R").type("y").check(look).type(" ").check(look).type("x").check(look);
  run.type("L").check(look).type("x").check(look);
  run.type("Q").check(look).type("x");
}

TEST(TerminalScreens, AWindowOf24RowsShowsEveryScreenFromTheFirstFrameOn) {
  ProgramRun run;
  run.terminal().resize(24, 80);
  int checks = 0;
  int shifted = 0;
  through_the_screens(run, [&] {
    const int first = last_row_blank(run.screen()) ? 1 : 2;
    shifted += first - 1;
    ++checks;
    const ScreenEmulator term = shown(run, 24);
    EXPECT_EQ(difference(term, run.screen(), first, as_drawn), "") << "check " << checks;
    const DisplayCursor cursor = run.screen().display_cursor();
    if (cursor.visible && cursor.row >= first) {
      EXPECT_EQ(term.cursor_row(), cursor.row - first + 1);
      EXPECT_EQ(term.cursor_column(), cursor.column);
    }
  });
  ProgramEnd end = run.run();
  EXPECT_EQ(end.status, 0);
  EXPECT_EQ(checks, 13);
  // Row 25 of the diary's screens is blank: the first 24 rows show on all of them.
  EXPECT_EQ(shifted, 0);
  EXPECT_EQ(run.terminal().output().find("80x24"), std::string::npos);
}

// The editor's scrolling text at 24 rows: the rows that scrolled are drawn as they stand.
TEST(TerminalScreens, TheEditorsScrolledTextAt24Rows) {
  ProgramRun run;
  run.terminal().resize(24, 80);
  run.past_title().type("W").type("y");
  // The editor's text runs on past its view's last row.
  std::string text;
  for (int line = 1; line <= 30; ++line)
    text += "line " + std::to_string(line) + "\r";
  run.type(text).check([&] {
    const int first = last_row_blank(run.screen()) ? 1 : 2;
    EXPECT_EQ(difference(shown(run, 24), run.screen(), first, as_drawn), "");
  });
  run.type(keys::esc).type("x").type("Q").type("x");
  EXPECT_EQ(run.run().status, 0);
}

// Without colour the same screens go out with bold and reverse alone, no colour sequence.
TEST(TerminalScreens, WithoutColourEveryScreenIsBoldAndReverseAlone) {
  ProgramRun run;
  run.terminal().set_colour(false);
  int checks = 0;
  through_the_screens(run, [&] {
    ++checks;
    const ScreenEmulator term = shown(run, 25);
    EXPECT_EQ(term.colour_parameters(), 0) << "check " << checks;
    EXPECT_EQ(difference(term, run.screen(), 1,
                         [](Cell c) {
                           const int fg = c.attr & 15;
                           const int bg = (c.attr >> 4) & 7;
                           if (c.ch == 0 || c.ch == 255 || fg == bg) c.ch = 32;
                           int attr = bg != 0 ? 0x70 : 0x07;
                           if (c.ch != 32) attr |= (fg & 8) | (c.attr & 0x80);
                           return Cell{c.ch, static_cast<std::uint8_t>(attr)};
                         }),
              "")
        << "check " << checks;
  });
  EXPECT_EQ(run.run().status, 0);
  EXPECT_EQ(checks, 13);
  EXPECT_EQ(shown(run, 25).colour_parameters(), 0);
}

}  // namespace
}  // namespace quillbox::testing
