// The text of a day as tables of day-file bytes and the lines they leave, replayed from the
// editor's first row (5) and column, and the same lines whatever pieces the bytes arrive in.
#include "store/day_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillbox {
namespace {

std::string times(int count, const std::string& text) {
  std::string out;
  for (int i = 0; i < count; ++i)
    out += text;
  return out;
}

// An Enter stands between the rows but not after the last, so the cursor stays on the last
// number's row; a test that wants the next row started adds its own.
std::string numbered_rows(int count) {
  std::string out;
  for (int n = 1; n <= count; ++n)
    out += std::to_string(n) + (n < count ? "\r" : "");
  return out;
}

std::vector<Bytes> numbers(int from, int to) {
  std::vector<Bytes> out;
  for (int n = from; n <= to; ++n)
    out.push_back(std::to_string(n));
  return out;
}

std::vector<Bytes> empties_then(int count, const Bytes& last) {
  std::vector<Bytes> out(static_cast<std::size_t>(count));
  out.push_back(last);
  return out;
}

const std::string kLeft = "\x1d";  // the stored Backspace
const std::string k80 = std::string(80, 'a');

struct DayCase {
  const char* name;
  // A std::string, since some days hold byte 0: those cases give the length outright, or the text
  // would end at that byte.
  std::string file;
  std::vector<Bytes> lines;
};

const std::vector<DayCase> kDayCases = {
    {"empty file", "", {}},
    {"enter starts a new line", "abc\rde", {"abc", "de"}},
    {"line feed starts a new line too", "a\nb", {"a", "b"}},
    {"empty lines inside stay, those at the end go", "a\r\r\rb\r\r", {"a", "", "", "b"}},
    {"backspace erases the character to its left", "abc" + kLeft + "d", {"abd"}},
    {"backspace at the editor's first cell goes on to the row above it",
     kLeft + "ab",
     {std::string(79, ' ') + "a", "b"}},
    {"backspace at column 1 of the view's top row blanks that cell", "\x0b" + kLeft + "ab", {"ab"}},
    {"backspace at column 1 erases column 80 of the row above",
     "x\r" + kLeft + "y",
     {"x" + std::string(78, ' ') + "y"}},
    {"backspace over a wrap erases column 80 of the same row",
     k80 + kLeft + "b",
     {std::string(79, 'a') + "b"}},
    {"backspace over a wrap on the last row of the view scrolls first",
     times(20, "\r") + k80 + kLeft + "b", empties_then(20, std::string(79, 'a') + "b")},
    {"tab from column 1 goes to column 9", "\ty", {"        y"}},
    {"tab at column 73 reaches the wrap",
     std::string(72, 'x') + "\ty",
     {std::string(72, 'x'), "y"}},
    {"tab at a pending wrap goes to column 9 of the next row", k80 + "\ty", {k80, "        y"}},
    {"byte 26 ends the day",
     "ab\x1a"
     "cd\rnever",
     {"ab"}},
    {"enter at a pending wrap moves down two rows", k80 + "\ry", {k80, "", "y"}},
    {"a glyph at a pending wrap goes on the next row", k80 + "b", {k80, "b"}},
    {"home sends the cursor to row 1 column 1, above the editor's first row",
     "abc\rdef\x0bX",
     {"X", "", "", "", "abc", "def"}},
    {"the empty rows above the editor's first row before any text are left out",
     "\x1e\x1e\x1eX\r\x1f\x1f\x1f\rabc",
     {"X", "", "", "", "", "abc"}},
    {"clear blanks the view and starts again at row 1", "abc\rdef\x0cX", {"X"}},
    {"up keeps the column", "abc\rde\x1eX", {"abX", "de"}},
    {"down keeps the column",
     "a\x1f"
     "b",
     {"a", " b"}},
    {"right moves on without writing",
     "a\x1c"
     "b",
     {"a b"}},
    {"up from the editor's first row goes above it",
     "a\x1e"
     "b",
     {" b", "a"}},
    {"up on row 1 does nothing",
     "\x0b"
     "a\x1e"
     "b",
     {"ab"}},
    {"more than 21 rows: the rows that scroll out come first", numbered_rows(25), numbers(1, 25)},
    {"a new line after the last row scrolls once more", numbered_rows(25) + "\r", numbers(1, 25)},
    {"rows scrolled out empty are kept before text", times(30, "\r") + "x", empties_then(30, "x")},
    {"only empty rows give no lines", times(40, "\r"), {}},
    {"bytes 0 and 255 show as blanks",
     std::string("a\0b\xff"
                 "c",
                 5),
     {"a b c"}},
    {"trailing blanks of 0 and 255 are dropped", std::string("a\0\xff", 3), {"a"}},
    {"an extended key shows byte 0 as a blank and its scan code", std::string("\0H", 2), {" H"}},
    {"the bell rings nothing and takes no place",
     "a\x07"
     "b",
     {"ab"}},
    {"byte 8 shows its character",
     "a\x08"
     "b",
     {"a\x08"
      "b"}},
    {"escape shows as its character", "\x1b[2J", {"\x1b[2J"}},
};

TEST(DayText, LinesOfTheReplay) {
  for (const DayCase& c : kDayCases) {
    EXPECT_EQ(day_lines(c.file), c.lines) << c.name;
  }
}

TEST(DayText, SameLinesWhateverThePiecesOfTheFile) {
  for (const DayCase& c : kDayCases) {
    // One byte at a time parts every key from the next; pieces of 80 end exactly at the pending
    // wrap in the cases that begin with k80, so that state must last from one call to the next.
    for (std::size_t piece : {1u, 3u, 80u}) {
      std::vector<Bytes> lines;
      DayText text([&lines](std::string_view line) { lines.emplace_back(line); });
      for (std::size_t at = 0; at < c.file.size(); at += piece)
        text.replay(std::string_view(c.file).substr(at, piece));
      text.finish();
      EXPECT_EQ(lines, c.lines) << c.name << ", pieces of " << piece;
    }
  }
}

TEST(DayText, NothingAfterByte26ReachesTheScreenInALaterPiece) {
  std::vector<Bytes> lines;
  DayText text([&lines](std::string_view line) { lines.emplace_back(line); });
  text.replay("ab\x1a");
  // The stop has to be remembered by the DayText itself: nothing in this piece says that the day
  // is over.
  text.replay("cd");
  text.finish();
  EXPECT_EQ(lines, std::vector<Bytes>{"ab"});
}

TEST(DayText, ALongDayHandsOnEachLineAsItScrollsOut) {
  // 1000 rows of text: every row but the last 21 is handed on before the end of the file.
  std::vector<Bytes> lines;
  DayText text([&lines](std::string_view line) { lines.emplace_back(line); });
  text.replay(numbered_rows(1000));
  // 999 Enters from row 5: 16 reach row 21 and 983 scroll. The first 4 rows out are the empty ones
  // above the editor's first row, which are left out, so 983 - 4 = 979 lines have come.
  EXPECT_EQ(lines, numbers(1, 979));
  text.finish();
  // The end adds the 21 rows left in view, 980 to 1000, and repeats none handed on before.
  EXPECT_EQ(lines, numbers(1, 1000));
}

}  // namespace
}  // namespace quillbox
