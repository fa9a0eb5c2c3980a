// The diary's screens as terminals other than an 80x25 colour one show them: a window of 24
// rows, and a terminal without colour.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/program_run.h"
#include "support/screen_emulator.h"
#include "support/short_view.h"

namespace quillbox::support {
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
  // "New File ." stands for half a second before the editor takes keys.
  run.type("W").check(look).type("y").wait_seconds(1).check(look);
  run.type("Dear diary\rline two").check(look);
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

// For a screen reader: the same screens, the drawing (frames, shades, blocks, hearts) shown as
// blanks, the title's block letters as words, and the terminal's cursor always shown where
// input goes.
TEST(TerminalScreens, ForAScreenReaderTheDrawingIsBlankAndTheCursorWhereInputGoes) {
  ProgramRun run;
  run.console().set_screen_reader(true);
  const auto drawing = [](std::uint8_t ch) {
    return ch == 3 || (ch >= 176 && ch <= 223) || ch == 254;
  };
  const auto heard = [&](Cell c) {
    if (c.ch == 0 || c.ch == 255 || drawing(c.ch)) c.ch = 32;
    return c;
  };
  struct Where {
    int row;
    int column;
  };
  std::vector<Where> cursors;
  const auto look = [&] {
    const ScreenEmulator term = shown(run, 25);
    EXPECT_EQ(difference(term, run.screen(), 1, heard), "");
    EXPECT_TRUE(term.cursor_visible());
    cursors.push_back({term.cursor_row(), term.cursor_column()});
  };
  run.expect_screen("title_screen_reader").check(look).past_title().check(look);
  run.type("W").check(look).type("y").wait_seconds(1).check(look).type("Dear diary").check(look);
  run.type(keys::esc).check(look).type("x").check(look);
  run.type("R").type("n").check(look).type("12-22-26\r").check(look).type("x");
  run.type("Q").check(look).type("x");
  EXPECT_EQ(run.run().status, 0);
  const std::vector<std::pair<int, int>> expected = {
      {21, 1},   // the title: no input point, the cursor's place
      {16, 59},  // the menu: after "Press FIRST LETTER Of Your Choice."
      {13, 54},  // after "Is this correct (Y/N) ?"
      {5, 1},    // the editor's own cursor
      {5, 11},   // the editor's own cursor, after "Dear diary"
      {13, 48},  // after "File saved." and "Press a key...."
      {16, 59},  // the menu again
      {14, 63},  // the date line's own cursor
      {22, 65},  // the reader: after "End Of File..Press a key...or + for next date."
      {12, 51},  // after "Press a Key to Quit."
  };
  ASSERT_EQ(cursors.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(cursors[i].row, expected[i].first) << "check " << i;
    EXPECT_EQ(cursors[i].column, expected[i].second) << "check " << i;
  }
}

// The title for a screen reader says its words, and nothing of it is only drawing.
TEST(TerminalScreens, TheTitleForAScreenReaderReadsAsWords) {
  ProgramRun run;
  run.console().set_screen_reader(true);
  std::string read;
  run.check([&] {
    const ScreenEmulator term = shown(run, 25);
    for (int r = 1; r <= 25; ++r) {
      std::string row;
      for (int c = 1; c <= 80; ++c)
        row += static_cast<char>(term.cell(r, c).ch);
      row.erase(row.find_last_not_of(' ') + 1);
      row.erase(0, std::min(row.find_first_not_of(' '), row.size()));
      if (!row.empty()) read += row + "\n";
    }
  });
  run.past_title().type("Q").type("x");
  EXPECT_EQ(run.run().status, 0);
  EXPECT_EQ(read, "QUILLBOX\nDIARY\nVER.2.02\n");
}

}  // namespace
}  // namespace quillbox::support
