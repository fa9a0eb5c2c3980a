// The printing rules of the text screen as tables of operations and the cursor and cells they
// leave; the argument checks of the cursor, colour and view operations.
#include "text/text_screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "basics/run_error.h"

namespace quillbox {
namespace {

// Fills row r (1..25) with the letter 'a' + r - 1 in attribute 7, so that scrolling shows.
void mark_rows(TextScreen& s) {
  // A glyph in column 80 leaves a wrap pending, and a wrap out of row 24 scrolls the view instead
  // of entering row 25. Positioning each row explicitly avoids both, so all 25 rows keep their
  // letter.
  for (int r = 1; r <= TextScreen::kRows; ++r) {
    s.set_position(r, 1);
    for (int c = 1; c <= TextScreen::kColumns; ++c)
      s.put_glyph(static_cast<std::uint8_t>('a' + r - 1));
  }
  // Drops the wrap still pending after row 25 and gives the cases a known start. Cases that don't
  // place the cursor themselves, such as the first one, print from here.
  s.set_position(1, 1);
}

// One character per row: the row's character when all 80 cells hold it, else '*'.
std::string row_marks(const TextScreen& s) {
  std::string marks;
  for (int r = 1; r <= TextScreen::kRows; ++r) {
    // Column 1 supplies the candidate letter and the other 79 cells must match it. A blanked row
    // therefore yields a space, and one foreign glyph is enough for '*': a Z in column 80 of row 5
    // turns "abcde" into "abcd*".
    const std::uint8_t first = s.cell(r, 1).ch;
    bool same = true;
    for (int c = 2; c <= TextScreen::kColumns; ++c)
      same = same && s.cell(r, c).ch == first;
    marks += same ? static_cast<char>(first) : '*';
  }
  return marks;
}

// Builds the text code by code, so that a 0 inside it counts as a byte: bytes({0, 72}) has length
// 2, where a C string literal would end at the 0.
std::string bytes(std::initializer_list<int> codes) {
  std::string text;
  for (int c : codes)
    text += static_cast<char>(c);
  return text;
}

// One expected cell, with row and column counted from 1. The character is an int, so codes such as
// 0 or 255 can be written as plain numbers.
struct CellIs {
  int row;
  int column;
  int ch;
};

// Where the cursor stands after a case: the model's row and column (81 is the pending wrap),
// and what cursor_row and cursor_column report.
struct CursorIs {
  int row;
  int column;
  // While a wrap is pending these two give the place the next glyph will take: {5, 81} reports 6,
  // 1. From the view bottom or row 25 that place is column 1 of the view bottom, since the view
  // scrolls first.
  int cursor_row;
  int cursor_column;
};

// One row of the table: the operations run on a freshly marked screen, then the cursor, the listed
// cells and, if given, the marks of all rows are compared.
struct PrintCase {
  const char* name;
  CursorIs cursor;
  std::vector<CellIs> cells;
  // The row marks expected afterwards (see row_marks), or empty when only `cells` matter.
  std::string marks;
  std::function<void(TextScreen&)> ops;  // run on a screen whose rows hold their marks
};

// Row 24, the bottom of the initial view, is 'x' and row 25 is 'y'. kPrintCases copies this string
// and the next one while it is being initialized, so both must stay defined above the table.
const std::string kMarks = "abcdefghijklmnopqrstuvwxy";
const std::string kScrolledOnce = "bcdefghijklmnopqrstuvwx y";  // view 1..24 moved up one row
// Exactly one row's width, so printing it from column 1 ends in the pending wrap.
const std::string kGlyphs80(80, 'x');

// Goes through place_cursor and its checks: the row must lie in the view or be 25. A case with its
// own view has to set the view first, because view_rows moves the cursor.
void at(TextScreen& s, int row, int column) {
  s.place_cursor(row, column);
}

// The backspace that the editor and the reader print: left, a blank, left again.
void backspace(TextScreen& s) {
  // Three separate texts, not one, because each text printed at a pending wrap first starts a new
  // line. From {5, 81} byte 29 goes to row 6 column 1 and then left to {5, 80}; the blank makes
  // the wrap pending again, and the last 29 repeats the same way back to {5, 80}.
  s.print_text(bytes({29}));
  s.print_text(" ");
  s.print_text(bytes({29}));
}

// The screens start with the view 1..24 and row 25 below it. A case that leaves its marks empty
// checks the cursor and its listed cells alone.
const std::vector<PrintCase> kPrintCases = {
    // The pending wrap after column 80.
    {"80 glyphs and a new line go down one row",
     {2, 1, 2, 1},
     {{1, 80, 'x'}},
     "xbcdefghijklmnopqrstuvwxy",
     [](TextScreen& s) { s.print_line(kGlyphs80); }},
    {"glyph in column 80 leaves the wrap pending",
     {5, 81, 6, 1},
     {{5, 80, 'Z'}, {6, 1, 'f'}},
     "abcd*fghijklmnopqrstuvwxy",
     [](TextScreen& s) {
       at(s, 5, 80);
       s.print_text("Z");
     }},
    {"pending wrap on the view bottom has not scrolled yet",
     {24, 81, 24, 1},
     {{24, 80, 'Z'}},
     "abcdefghijklmnopqrstuvw*y",
     [](TextScreen& s) {
       at(s, 24, 80);
       s.print_text("Z");
     }},
    {"next glyph after the wrap on the view bottom scrolls first",
     {24, 2, 24, 2},
     {{23, 80, 'Z'}, {24, 1, 'Q'}, {24, 2, ' '}},
     "bcdefghijklmnopqrstuvw**y",
     [](TextScreen& s) {
       // The scroll belongs to the glyph after the wrap: the row with the Z moves to 23, and Q
       // lands on the blank row 24. Both rows are then mixed, hence the two stars before the 'y'
       // of row 25.
       at(s, 24, 80);
       s.print_text("Z");
       s.put_char('Q');
     }},
    {"byte 13 while a wrap is pending goes down two rows",
     {7, 1, 7, 1},
     {},
     "abcd*fghijklmnopqrstuvwxy",
     [](TextScreen& s) {
       // Two steps add up here: the text starts a new line because of the pending wrap, row 5 to
       // 6, and then byte 13 makes its own, 6 to 7.
       at(s, 5, 80);
       s.print_text("Z");
       s.print_text(bytes({13}));
     }},
    {"new line from the pending wrap goes down one row",
     {6, 1, 6, 1},
     {},
     "",
     [](TextScreen& s) {
       // In contrast to byte 13 sent as a text, new_line uses up the pending wrap as its own
       // single step.
       at(s, 5, 80);
       s.print_text("Z");
       s.new_line();
     }},
    {"wrap pending on row 25 reports the view bottom",
     {25, 81, 24, 1},
     {},
     "",
     [](TextScreen& s) {
       at(s, 25, 80);
       s.print_text("Z");
     }},
    {"text longer than 80 wraps inside itself from column 1",
     {4, 6, 4, 6},
     {{3, 80, 'x'}, {4, 5, 'x'}, {4, 6, 'd'}},
     "",
     [](TextScreen& s) {
       // At column 1 a text too long for the row stays where it is: 80 glyphs fill row 3 and the
       // other 5 end in column 5 of row 4.
       at(s, 3, 1);
       s.print_text(std::string(85, 'x'));
     }},
    {"printing past column 80 of row 25 scrolls the view",
     {24, 2, 24, 2},
     {{24, 1, 'x'}, {24, 2, ' '}},
     "bcdefghijklmnopqrstuvwx*x",
     [](TextScreen& s) {
       // Row 25 is overwritten by the first 80 glyphs and does not scroll. The 81st moves rows
       // 1..24 up and lands on row 24, so the marks end in '*' for that row and 'x' for row 25.
       at(s, 25, 1);
       s.print_text(std::string(81, 'x'));
     }},
    {"new line on row 25 scrolls the view and stays on its bottom",
     {24, 1, 24, 1},
     {},
     kScrolledOnce,
     [](TextScreen& s) {
       at(s, 25, 10);
       s.new_line();
     }},

    // The fit rule.
    {"text that does not fit starts on a new row",
     {4, 11, 4, 11},
     {{3, 75, 'c'}, {4, 1, '0'}, {4, 10, '9'}},
     "",
     [](TextScreen& s) {
       // Ten bytes from column 75 would need column 84, so the whole text moves to row 4 and cells
       // 75 to 80 of row 3 keep their mark.
       at(s, 3, 75);
       s.print_text("0123456789");
     }},
    {"text that just fits ends in the pending wrap",
     {3, 81, 4, 1},
     {{3, 80, '5'}, {4, 1, 'd'}},
     "",
     [](TextScreen& s) {
       // Six bytes from column 75 end exactly in column 80, which still counts as fitting.
       at(s, 3, 75);
       s.print_text("012345");
     }},
    {"a one-byte control text while the wrap is pending starts a new line",
     {4, 1, 4, 1},
     {},
     "",
     [](TextScreen& s) {
       // The new line comes from the text's length of one, not from what the byte does: a bell
       // writes no glyph, yet the cursor still leaves row 3.
       at(s, 3, 80);
       s.print_text("Z");
       s.print_text(bytes({7}));
     }},
    {"empty text while the wrap is pending keeps it",
     {3, 81, 4, 1},
     {},
     "",
     [](TextScreen& s) {
       at(s, 3, 80);
       s.print_text("Z");
       s.print_text("");
     }},
    {"two-byte key text in column 80 starts on the next row",
     {4, 3, 4, 3},
     {{3, 80, 'c'}, {4, 1, 0}, {4, 2, 72}},
     "",
     [](TextScreen& s) {
       // The fit rule counts bytes, so the pair stays together on row 4 instead of splitting
       // across the row end.
       at(s, 3, 80);
       s.print_text(bytes({0, 72}));
     }},
    {"two-byte key text in column 79 fills 79 and 80",
     {3, 81, 4, 1},
     {{3, 79, 0}, {3, 80, 72}},
     "",
     [](TextScreen& s) {
       at(s, 3, 79);
       s.print_text(bytes({0, 72}));
     }},

    // Glyphs among the low bytes.
    {"byte 8 shows its character and moves on",
     {3, 11, 3, 11},
     {{3, 10, 8}},
     "",
     [](TextScreen& s) {
       at(s, 3, 10);
       s.print_text(bytes({8}));
     }},
    {"bytes 0, 255 and 27 are glyphs",
     {3, 8, 3, 8},
     {{3, 1, 0}, {3, 2, 255}, {3, 3, 27}, {3, 4, 1}, {3, 7, 26}},
     "",
     [](TextScreen& s) {
       // Seven bytes fill columns 1 to 7. None of them acts as a control here, unlike 7, 9, 11 to
       // 13 and 28 to 31 in the other cases.
       at(s, 3, 1);
       s.print_text(bytes({0, 255, 27, 1, 6, 14, 26}));
     }},
    {"put_glyph shows a control byte's picture",
     {3, 3, 3, 3},
     {{3, 1, 13}, {3, 2, 29}},
     "",
     [](TextScreen& s) {
       // put_char would act on 29 as a cursor move; put_glyph stores the code in the cell and
       // advances by one.
       at(s, 3, 1);
       s.put_glyph(13);
       s.put_glyph(29);
     }},
    {"bell writes nothing and the cursor stays",
     {3, 5, 3, 5},
     {},
     kMarks,
     [](TextScreen& s) {
       at(s, 3, 5);
       s.print_text(bytes({7, 7}));
     }},

    // The backspace sequence at every edge.
    {"backspace from column 10",
     {5, 9, 5, 9},
     {{5, 8, 'e'}, {5, 9, ' '}, {5, 10, 'e'}},
     "",
     [](TextScreen& s) {
       // Left to 9, a blank there, which advances to 10, and left again to 9.
       at(s, 5, 10);
       backspace(s);
     }},
    {"backspace from column 80",
     {5, 79, 5, 79},
     {{5, 79, ' '}, {5, 80, 'e'}},
     "",
     [](TextScreen& s) {
       at(s, 5, 80);
       backspace(s);
     }},
    {"backspace from column 1 below the view top",
     {4, 80, 4, 80},
     {{4, 79, 'd'}, {4, 80, ' '}, {5, 1, 'e'}},
     "",
     [](TextScreen& s) {
       at(s, 5, 1);
       backspace(s);
     }},
    {"backspace from column 1 of the view top blanks under the cursor",
     {1, 1, 1, 1},
     {{1, 1, ' '}, {1, 2, 'a'}},
     "",
     [](TextScreen& s) {
       // The first left has nowhere to go, so the blank falls on column 1 itself and only the
       // second left moves, from 2 back to 1.
       at(s, 1, 1);
       backspace(s);
     }},
    {"backspace from the pending wrap",
     {5, 80, 5, 80},
     {{5, 79, 'e'}, {5, 80, ' '}, {6, 1, 'f'}},
     "abcd*fghijklmnopqrstuvwxy",
     [](TextScreen& s) {
       at(s, 5, 80);
       s.print_text("Z");
       backspace(s);
     }},
    {"backspace from the pending wrap on the view bottom scrolls first",
     {23, 80, 23, 80},
     {{23, 79, 'x'}, {23, 80, ' '}},
     "bcdefghijklmnopqrstuvw* y",
     [](TextScreen& s) {
       // The first 29 scrolls the view, taking the Z to row 23, and steps back onto it. The wrap
       // after the blank then leads from row 23 to 24 without another scroll, so the marks show
       // just one.
       at(s, 24, 80);
       s.print_text("Z");
       backspace(s);
     }},
    {"backspace from column 1 of row 25 stays on row 25",
     {25, 1, 25, 1},
     {{25, 1, ' '}, {24, 80, 'x'}},
     "",
     [](TextScreen& s) {
       at(s, 25, 1);
       backspace(s);
     }},

    // Tabs.
    {"tab from column 1 goes to column 9",
     {3, 9, 3, 9},
     {{3, 1, ' '}, {3, 8, ' '}, {3, 9, 'c'}},
     "",
     [](TextScreen& s) {
       // Tab stops stand at columns 1, 9, 17 and so on. The tab writes blanks up to the next one,
       // erasing what was there, rather than just moving the cursor.
       at(s, 3, 1);
       s.print_text(bytes({9}));
     }},
    {"tab from column 9 writes at least one blank",
     {3, 17, 3, 17},
     {{3, 8, 'c'}, {3, 9, ' '}, {3, 16, ' '}, {3, 17, 'c'}},
     "",
     [](TextScreen& s) {
       at(s, 3, 9);
       s.print_text(bytes({9}));
     }},
    {"tab from column 73 ends in the pending wrap",
     {3, 81, 4, 1},
     {{3, 72, 'c'}, {3, 73, ' '}, {3, 80, ' '}, {4, 1, 'd'}},
     "",
     [](TextScreen& s) {
       at(s, 3, 73);
       s.print_text(bytes({9}));
     }},
    {"tab from column 80 ends in the pending wrap",
     {3, 81, 4, 1},
     {{3, 80, ' '}},
     "",
     [](TextScreen& s) {
       // One blank fills column 80 and the next stop, 81, is the pending wrap, so the tab does not
       // go on to row 4.
       at(s, 3, 80);
       s.put_char(9);
     }},
    {"tab from the pending wrap goes to column 9 of the next row",
     {4, 9, 4, 9},
     {{3, 80, 'Z'}, {4, 1, ' '}, {4, 8, ' '}, {4, 9, 'd'}},
     "",
     [](TextScreen& s) {
       at(s, 3, 80);
       s.print_text("Z");
       s.put_char(9);
     }},

    // Home, clear and the cursor moves 28..31.
    {"home sends later bytes over the view top",
     {1, 3, 1, 3},
     {{7, 30, 'A'}, {1, 1, 'B'}, {1, 2, 'C'}, {1, 3, 'a'}},
     "",
     [](TextScreen& s) {
       // Byte 11 moves the cursor without clearing: A stays on row 7, B and C overwrite two cells
       // of row 1, and column 3 still holds its 'a'.
       at(s, 7, 30);
       s.print_text(bytes({'A', 11, 'B', 'C'}));
     }},
    {"byte 12 clears the view and row 25",
     {1, 2, 1, 2},
     {{1, 1, 'B'}},
     "*                        ",
     [](TextScreen& s) {
       // All 25 rows are blanked, including row 25 outside the view. The B then makes row 1 the
       // single mixed row.
       at(s, 7, 30);
       s.print_text(bytes({12, 'B'}));
     }},
    {"right from column 80 goes to the next row",
     {4, 1, 4, 1},
     {},
     "",
     [](TextScreen& s) {
       at(s, 3, 80);
       s.put_char(28);
     }},
    {"right from the pending wrap goes to the next row",
     {4, 1, 4, 1},
     {},
     "",
     [](TextScreen& s) {
       at(s, 3, 80);
       s.print_text("Z");
       s.put_char(28);
     }},
    {"right from column 80 of the view bottom does nothing",
     {24, 80, 24, 80},
     {},
     kMarks,
     [](TextScreen& s) {
       // A move by byte 28 does not scroll, unlike a glyph or new line at this place; the
       // unchanged marks prove it.
       at(s, 24, 80);
       s.put_char(28);
     }},
    {"right from column 80 of row 25 does nothing",
     {25, 80, 25, 80},
     {},
     "",
     [](TextScreen& s) {
       at(s, 25, 80);
       s.put_char(28);
     }},
    {"right from column 1 of row 25 moves along the row",
     {25, 2, 25, 2},
     {},
     "",
     [](TextScreen& s) {
       at(s, 25, 1);
       s.put_char(28);
     }},
    {"left from the pending wrap goes to column 80",
     {3, 80, 3, 80},
     {},
     "",
     [](TextScreen& s) {
       at(s, 3, 80);
       s.print_text("Z");
       s.put_char(29);
     }},
    {"left from column 1 of row 25 does nothing",
     {25, 1, 25, 1},
     {},
     "",
     [](TextScreen& s) {
       at(s, 25, 1);
       s.put_char(29);
     }},
    {"up keeps the pending wrap",
     {2, 81, 3, 1},
     {},
     "",
     [](TextScreen& s) {
       // Only the row changes. The column stays 81, so the reported place is column 1 of the row
       // below the new one.
       at(s, 3, 80);
       s.print_text("Z");
       s.put_char(30);
     }},
    {"up from the view top does nothing",
     {1, 5, 1, 5},
     {},
     "",
     [](TextScreen& s) {
       at(s, 1, 5);
       s.put_char(30);
     }},
    {"up from row 25 does nothing",
     {25, 5, 25, 5},
     {},
     "",
     [](TextScreen& s) {
       at(s, 25, 5);
       s.put_char(30);
     }},
    {"down moves inside the view",
     {24, 5, 24, 5},
     {},
     "",
     [](TextScreen& s) {
       at(s, 23, 5);
       s.put_char(31);
     }},
    {"down from the view bottom never scrolls",
     {24, 5, 24, 5},
     {},
     kMarks,
     [](TextScreen& s) {
       at(s, 24, 5);
       s.put_char(31);
     }},

    // Print zones.
    {"empty zone text in column 1 goes to column 15",
     {3, 15, 3, 15},
     {{3, 1, ' '}, {3, 14, ' '}, {3, 15, 'c'}},
     "",
     [](TextScreen& s) {
       // Zones start every 14 columns, at 1, 15, 29, 43 and 57. The step writes blanks over
       // columns 1 to 14.
       at(s, 3, 1);
       s.print_zone("");
     }},
    {"zone step from column 56 goes to 57",
     {3, 57, 3, 57},
     {{3, 56, ' '}, {3, 57, 'c'}},
     "",
     [](TextScreen& s) {
       at(s, 3, 56);
       s.print_zone("");
     }},
    {"zone step from column 57 makes a new line",
     {4, 1, 4, 1},
     {{3, 57, 'c'}},
     "",
     [](TextScreen& s) {
       // 57 begins the last zone, which runs to the row end, so the step becomes a new line and
       // leaves the rest of the row as it was.
       at(s, 3, 57);
       s.print_zone("");
     }},
    {"zone step from the pending wrap makes one new line",
     {4, 1, 4, 1},
     {{3, 80, 'Z'}},
     "",
     [](TextScreen& s) {
       // The Z fills column 80, and the new line of the zone step uses up the wrap, so the cursor
       // ends on row 4 rather than 5.
       at(s, 3, 80);
       s.print_zone("Z");
     }},

    // Colours of what scrolls in.
    {"the view scrolls within rows 1..21 only",
     {21, 1, 21, 1},
     {},
     "bcdefghijklmnopqrst* vwxy",
     [](TextScreen& s) {
       // The view is set before the cursor because view_rows moves it to the view top. Row 21 with
       // the Z goes up to 20, a blank row comes in at 21, and rows 22 to 25 keep "vwxy".
       s.view_rows(1, 21);
       at(s, 21, 5);
       s.print_line("Z");
     }},
    {"a view of one row is blanked",
     {5, 1, 5, 1},
     {},
     "abcd fghijklmnopqrstuvwxy",
     [](TextScreen& s) {
       s.view_rows(5, 5);
       s.new_line();
     }},
    {"row 25 goes to the bottom of a smaller view",
     {21, 1, 21, 1},
     {},
     "bcdefghijklmnopqrstu vwxy",
     [](TextScreen& s) {
       // Row 25 itself doesn't move. The new line scrolls rows 1 to 21 and puts the cursor on 21,
       // not on the row after 25.
       s.view_rows(1, 21);
       at(s, 25, 5);
       s.new_line();
     }},
};

TEST(TextScreenPrint, Rules) {
  for (const PrintCase& c : kPrintCases) {
    SCOPED_TRACE(c.name);
    TextScreen s;
    // The marks go on before the operations, so any scroll or overwrite shows as a shifted letter,
    // a blank or a star.
    mark_rows(s);
    c.ops(s);
    EXPECT_EQ(s.row(), c.cursor.row);
    EXPECT_EQ(s.column(), c.cursor.column);
    EXPECT_EQ(s.cursor_row(), c.cursor.cursor_row);
    EXPECT_EQ(s.cursor_column(), c.cursor.cursor_column);
    for (const CellIs& cell : c.cells) {
      EXPECT_EQ(s.cell(cell.row, cell.column).ch, cell.ch)
          << "row " << cell.row << " column " << cell.column;
    }
    // Empty marks mean that the case makes no claim about whole rows, not that the screen should
    // be blank.
    if (!c.marks.empty()) {
      EXPECT_EQ(row_marks(s), c.marks);
    }
  }
}

TEST(TextScreenPrint, ZoneTextsOfEightStandFiveToARow) {
  TextScreen s;
  // A text of eight from column 1 ends at 9 and is padded to 15. The fifth runs from 57 to 64 and
  // has no zone after it, so it goes to column 1 of row 2, and the sixth ends at 15 there.
  const int expected[] = {15, 29, 43, 57, 1, 15};
  for (int i = 0; i < 6; ++i) {
    s.print_zone("12345678");
    EXPECT_EQ(s.cursor_column(), expected[i]) << "after text " << i + 1;
  }
  EXPECT_EQ(s.row(), 2);
  for (int column : {1, 15, 29, 43, 57})
    EXPECT_EQ(s.cell(1, column).ch, '1');
}

TEST(TextScreenPrint, ZoneStepNeverLeavesColumn80) {
  for (int start = 1; start <= 80; ++start) {
    // Lengths 0 to 3 cover each way through the row end. From column 80, length 1 fills the cell
    // and makes a new line, while length 2 doesn't fit, starts on the next row and is padded to
    // 15.
    for (std::size_t length = 0; length <= 3; ++length) {
      TextScreen s;
      s.place_cursor(3, start);
      s.print_zone(std::string(length, 'x'));
      const int col = s.cursor_column();
      EXPECT_TRUE(col == 1 || col == 15 || col == 29 || col == 43 || col == 57)
          << "from column " << start << " text of " << length << " ends in " << col;
    }
  }
}

TEST(TextScreenPrint, WritesAndScrollsInTheCurrentAttribute) {
  TextScreen s;
  // Gives attribute 60: the background keeps its low three bits, 11 becoming 3, and 3 * 16 + 12 =
  // 60. It differs from the initial 7, so written, scrolled-in and untouched cells can be told
  // apart.
  s.set_colors(12, 11);
  s.place_cursor(24, 1);
  // The A is written on row 24, and the new line moves it to 23. Row 22 received the old row 23
  // with its own attribute 7, so scrolling does not recolour what it moves.
  s.print_line("A");
  EXPECT_EQ(s.cell(23, 1), (Cell{'A', 60}));
  EXPECT_EQ(s.cell(24, 1), (Cell{32, 60}));  // scrolled in
  EXPECT_EQ(s.cell(24, 80), (Cell{32, 60}));
  EXPECT_EQ(s.cell(25, 1), (Cell{32, 7}));  // below the view: untouched
  EXPECT_EQ(s.cell(22, 1), (Cell{32, 7}));
}

TEST(TextScreenPrint, BellRings) {
  TextScreen s;
  s.print_text(bytes({7, 'a', 7}));
  s.put_char(7);
  // Bells add up across print_text and put_char until they are taken; taking them resets the
  // count, as the second call shows.
  EXPECT_EQ(s.take_bells(), 3);
  EXPECT_EQ(s.take_bells(), 0);
}

// place_cursor's accepted forms.
TEST(TextScreenCursor, StartLineAloneSetsShapeAndKeepsTheRest) {
  TextScreen s;
  s.place_cursor(4, 80);
  s.print_text("Z");
  // A start line given without a stop line sets both to the same value. Row, column, visibility
  // and the pending wrap are left alone.
  s.place_cursor(Arg{}, Arg{}, Arg{}, 15);
  EXPECT_EQ(s.shape_start(), 15);
  EXPECT_EQ(s.shape_stop(), 15);
  EXPECT_FALSE(s.cursor_visible());
  EXPECT_TRUE(s.wrap_pending());
  EXPECT_EQ(s.row(), 4);
}

TEST(TextScreenCursor, EditorShapeThenStartLineStaysShown) {
  TextScreen s;
  s.place_cursor(Arg{}, Arg{}, 1, 0, 7);
  EXPECT_EQ(s.display_cursor(), (DisplayCursor{true, 1, 1, 0, 7}));
  s.place_cursor(Arg{}, Arg{}, Arg{}, 15);
  EXPECT_EQ(s.display_cursor(), (DisplayCursor{true, 1, 1, 15, 15}));
}

TEST(TextScreenCursor, RowAloneKeepsThePendingWrapAndColumnAloneKeepsTheRow) {
  TextScreen s;
  s.place_cursor(3, 80);
  s.print_text("Z");
  // Changing only the row keeps column 81, so the wrap is now pending on row 7. Giving a column,
  // as below, ends it.
  s.place_cursor(7);
  EXPECT_EQ(s.row(), 7);
  EXPECT_TRUE(s.wrap_pending());
  s.place_cursor(Arg{}, 12);
  EXPECT_EQ(s.row(), 7);
  EXPECT_EQ(s.column(), 12);
}

TEST(TextScreenCursor, Row25AcceptedBelowASmallerView) {
  TextScreen s;
  s.view_rows(1, 21);
  s.place_cursor(25, 3);
  EXPECT_EQ(s.row(), 25);
  EXPECT_EQ(s.column(), 3);
}

struct RefusedCursor {
  const char* name;
  int top;  // the view: top..bottom
  int bottom;
  // In the order of place_cursor's parameters; {} stands for an argument left out.
  Arg row, column, visible, start, stop;
};

TEST(TextScreenCursor, RefusedArgumentsRaise5AndChangeNothing) {
  const RefusedCursor cases[] = {
      {"row 0", 1, 24, 0, 1, {}, {}, {}},
      {"row -1", 1, 24, -1, {}, {}, {}, {}},
      {"row 256", 1, 24, 256, {}, {}, {}, {}},
      {"row 24 below view 1..21", 1, 21, 24, 1, {}, {}, {}},
      {"row 22 below view 1..21", 1, 21, 22, 1, {}, {}, {}},
      {"row 3 above view 5..24", 5, 24, 3, 1, {}, {}, {}},
      {"column 0", 1, 24, 1, 0, {}, {}, {}},
      {"column 81", 1, 24, 1, 81, {}, {}, {}},
      {"visible 2", 1, 24, {}, {}, 2, {}, {}},
      {"visible 256", 1, 24, {}, {}, 256, {}, {}},
      {"start 32", 1, 24, {}, {}, {}, 32, {}},
      {"stop 32", 1, 24, {}, {}, {}, 0, 32},
      {"stop without start", 1, 24, {}, {}, {}, {}, 7},
      {"good visible and shape, bad column", 1, 24, 2, 81, 1, 0, 7},
      {"good row, bad start", 1, 24, 2, 2, {}, 40, {}},
  };
  for (const RefusedCursor& c : cases) {
    SCOPED_TRACE(c.name);
    TextScreen s;
    s.view_rows(c.top, c.bottom);
    // Placed after view_rows, which moves the cursor, and at column 40, which none of the cases
    // asks for. A partly applied call would show there.
    s.place_cursor(c.top + 1, 40);
    try {
      s.place_cursor(c.row, c.column, c.visible, c.start, c.stop);
      ADD_FAILURE() << "no error";
    } catch (const RunError& e) {
      EXPECT_EQ(e.number(), 5);
    }
    EXPECT_EQ(s.row(), c.top + 1);
    EXPECT_EQ(s.column(), 40);
    // Hidden with shape 7 to 7 is the initial state. The case with a good visible and shape but a
    // bad column thus proves that all arguments are checked before one is stored.
    EXPECT_EQ(s.display_cursor(), (DisplayCursor{false, c.top + 1, 40, 7, 7}));
  }
}

// Colours.
TEST(TextScreenColors, Attributes) {
  struct Case {
    Arg foreground, background;
    int attribute;
  };
  // The attribute is the low four bits of the foreground, plus 16 times the low three of the
  // background, plus 128 for a foreground of 16 or more. So 27 on 1 gives 11 + 16 + 128 = 155, and
  // background 8 counts as 0.
  const Case cases[] = {
      {11, 0, 11},  {12, 0, 12},  {3, 0, 3},     {4, 0, 4}, {12, 11, 60},
      {16, 0, 128}, {27, 1, 155}, {31, 15, 255}, {7, 8, 7}, {0, 7, 112},
  };
  for (const Case& c : cases) {
    TextScreen s;
    s.set_colors(c.foreground, c.background);
    EXPECT_EQ(s.attribute(), c.attribute) << *c.foreground << " on " << *c.background;
  }
}

TEST(TextScreenColors, AbsentArgumentsKeepTheirValues) {
  TextScreen s;
  s.set_colors(12, 11);
  s.set_colors(3);
  // The background 11 from the first call still counts as 3, so the result is 51. The border call
  // after it changes neither colour.
  EXPECT_EQ(s.attribute(), 3 + 16 * 3);
  s.set_colors(Arg{}, Arg{}, 9);
  EXPECT_EQ(s.border(), 9);
  EXPECT_EQ(s.attribute(), 3 + 16 * 3);
  s.set_colors(Arg{}, 0);
  EXPECT_EQ(s.attribute(), 3);
}

TEST(TextScreenColors, RefusedArgumentsRaise5AndChangeNothing) {
  struct Case {
    const char* name;
    Arg foreground, background, border;
  };
  const Case cases[] = {
      {"none", {}, {}, {}},
      {"foreground 32", 32, {}, {}},
      {"foreground -1", -1, {}, {}},
      {"background 16", {}, 16, {}},
      {"border 16", {}, {}, 16},
      {"border 256", {}, {}, 256},
      {"good foreground, bad border", 3, 0, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextScreen s;
    // All three values differ from those in the refused calls, so a foreground stored before the
    // bad border was found would show below.
    s.set_colors(12, 11, 1);
    EXPECT_THROW(
        {
          try {
            s.set_colors(c.foreground, c.background, c.border);
          } catch (const RunError& e) {
            EXPECT_EQ(e.number(), 5);
            // Thrown on so that EXPECT_THROW still sees the error; the inner catch is there just
            // to check its number.
            throw;
          }
        },
        RunError);
    EXPECT_EQ(s.foreground(), 12);
    EXPECT_EQ(s.background(), 11);
    EXPECT_EQ(s.border(), 1);
    EXPECT_EQ(s.attribute(), 60);
  }
}

// Clearing and the view.
TEST(TextScreenView, ClearInViewOneToTwentyOneKeepsRows22To24) {
  TextScreen s;
  mark_rows(s);
  s.view_rows(1, 21);
  s.set_colors(12, 11);
  s.place_cursor(10, 80);
  // Leaves a wrap pending, so the test also shows that clearing drops it.
  s.print_text("Z");
  s.clear_view();
  // Rows 1 to 21 and row 25 are blank, while 22 to 24, below the view but above row 25, keep their
  // letters.
  EXPECT_EQ(row_marks(s), std::string(21, ' ') + "vwx ");
  for (int r : {1, 21, 25}) {
    EXPECT_EQ(s.cell(r, 1).attr, 60) << "row " << r;
    EXPECT_EQ(s.cell(r, 80).attr, 60) << "row " << r;
  }
  EXPECT_EQ(s.cell(22, 1).attr, 7);
  EXPECT_EQ(s.row(), 1);
  EXPECT_EQ(s.column(), 1);
  EXPECT_FALSE(s.wrap_pending());
}

TEST(TextScreenView, ViewRowsMovesTheCursorAndClearsNothing) {
  TextScreen s;
  mark_rows(s);
  s.place_cursor(12, 40);
  // The same view as before still sends the cursor to its top, here from 12, 40 to 1, 1.
  s.view_rows(1, 24);
  EXPECT_EQ(s.row(), 1);
  EXPECT_EQ(s.column(), 1);
  EXPECT_EQ(row_marks(s), kMarks);
  s.view_rows(3, 10);
  EXPECT_EQ(s.row(), 3);
  EXPECT_EQ(s.view_top(), 3);
  EXPECT_EQ(s.view_bottom(), 10);
}

TEST(TextScreenView, RefusedViewsRaise5) {
  const std::pair<int, int> cases[] = {{0, 5}, {6, 5}, {1, 26}, {26, 26}};
  for (auto [top, bottom] : cases) {
    TextScreen s;
    // An accepted view would move the cursor to its top, so row 5 afterwards shows that the
    // refusal came before any change.
    s.place_cursor(5, 5);
    try {
      s.view_rows(top, bottom);
      ADD_FAILURE() << top << ".." << bottom << " accepted";
    } catch (const RunError& e) {
      EXPECT_EQ(e.number(), 5);
    }
    EXPECT_EQ(s.view_top(), 1);
    EXPECT_EQ(s.view_bottom(), 24);
    EXPECT_EQ(s.row(), 5);
  }
}

TEST(TextScreenCharText, Bytes) {
  // The length is given explicitly because a literal "\0" would convert to an empty string.
  EXPECT_EQ(TextScreen::char_text(0), std::string(1, '\0'));
  EXPECT_EQ(TextScreen::char_text(255), std::string(1, '\xff'));
  for (int bad : {-1, 256}) {
    try {
      TextScreen::char_text(bad);
      ADD_FAILURE() << bad << " accepted";
    } catch (const RunError& e) {
      EXPECT_EQ(e.number(), 5);
    }
  }
}

// The system console's own output, outside the text view.
TEST(TextScreenConsoleWrite, LineFeedOnRow25ScrollsTheWholeScreen) {
  TextScreen s;
  mark_rows(s);
  s.view_rows(1, 21);
  s.set_colors(4, 0);
  s.set_position(25, 40);
  // Here 13 only returns to column 1 and 10 moves down, whereas print_text's 13 makes a new line.
  // The scroll ignores the view 1..21: 'y' goes up to row 24, and the new row 25 is blank in
  // attribute 4 before Hi is written.
  s.console_write("\r\nHi");
  EXPECT_EQ(row_marks(s), "bcdefghijklmnopqrstuvwxy*");
  EXPECT_EQ(s.cell(25, 1), (Cell{'H', 4}));
  EXPECT_EQ(s.cell(25, 3), (Cell{32, 4}));
  EXPECT_EQ(s.row(), 25);
  EXPECT_EQ(s.column(), 3);
}

TEST(TextScreenConsoleWrite, WrapsAfterColumn80AtOnce) {
  TextScreen s;
  s.set_position(25, 79);
  // The a and b fill columns 79 and 80 of row 25, and the wrap scrolls the whole screen. Bytes 8
  // and 9 then appear as glyphs in columns 1 and 2, while 7 rings and takes no cell.
  s.console_write(bytes({'a', 'b', 8, 9, 7}));
  EXPECT_EQ(s.cell(24, 79).ch, 'a');  // the whole screen has moved up one row
  EXPECT_EQ(s.cell(24, 80).ch, 'b');
  EXPECT_EQ(s.cell(25, 1).ch, 8);
  EXPECT_EQ(s.cell(25, 2).ch, 9);
  EXPECT_EQ(s.row(), 25);
  EXPECT_EQ(s.column(), 3);
  EXPECT_EQ(s.take_bells(), 1);
}

TEST(TextScreenConsoleWrite, PendingWrapBecomesANewRowFirst) {
  TextScreen s;
  s.place_cursor(5, 80);
  s.print_text("Z");
  // The seven characters start at column 1 of row 6 and end with the cursor in column 8; the Z in
  // row 5 isn't overwritten.
  s.console_write("*Break*");
  EXPECT_EQ(s.cell(6, 1).ch, '*');
  EXPECT_EQ(s.row(), 6);
  EXPECT_EQ(s.column(), 8);
}

TEST(TextScreenDisplayCursor, FollowsTheModelAndTheOverride) {
  TextScreen s;
  EXPECT_EQ(s.display_cursor(), (DisplayCursor{false, 1, 1, 7, 7}));
  s.place_cursor(5, 80);
  s.print_text("Z");
  // The displayed cursor stays on the last glyph during a pending wrap: column 81 is shown as 80
  // on the same row, where cursor_row would already report 6.
  EXPECT_EQ(s.display_cursor(), (DisplayCursor{false, 5, 80, 7, 7}));
  // The override shows the cursor with its own lines although the model's is hidden. Removing it
  // brings back the model's hidden 7 to 7, so the override leaves those values intact.
  s.set_cursor_override(std::pair{0, 7});
  EXPECT_EQ(s.display_cursor(), (DisplayCursor{true, 5, 80, 0, 7}));
  s.set_cursor_override(std::nullopt);
  // set_position takes 81 directly, which is the pending wrap without printing a glyph.
  s.set_position(22, 81);
  EXPECT_EQ(s.display_cursor(), (DisplayCursor{false, 22, 80, 7, 7}));
}

TEST(TextScreenInitial, BlankScreen) {
  TextScreen s;
  EXPECT_EQ(row_marks(s), std::string(25, ' '));
  EXPECT_EQ(s.cell(25, 80), (Cell{32, 7}));
  EXPECT_EQ(s.view_top(), 1);
  EXPECT_EQ(s.view_bottom(), 24);
  EXPECT_EQ(s.attribute(), 7);
}

}  // namespace
}  // namespace quillbox
