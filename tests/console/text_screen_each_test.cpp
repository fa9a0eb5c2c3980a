// TextScreen's print_each (the same screen as print_text of each byte on its own) and the
// observer of the rows that scroll out of the text view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/text_screen.h"

namespace quillbox {
namespace {

// Column 81, the pending wrap, counts in the comparison; bells and the cursor's shape do not, so
// the caller compares the bells itself.
bool same_screen(const TextScreen& a, const TextScreen& b) {
  for (int r = 1; r <= TextScreen::kRows; ++r) {
    for (int c = 1; c <= TextScreen::kColumns; ++c) {
      if (!(a.cell(r, c) == b.cell(r, c))) return false;
    }
  }
  return a.row() == b.row() && a.column() == b.column();
}

TEST(TextScreenEach, IsPrintTextOfEachByteOnItsOwn) {
  std::string every;
  for (int b = 0; b < 256; ++b)
    every.push_back(static_cast<char>(b));
  // The literals are split before "c" and "clear" because a hex escape takes in every hex digit
  // that follows it, and c is one.
  const std::vector<std::string> texts = {
      std::string(80, 'a') + "\r" + std::string(80, 'b') + "\x1d \x1d" + "c",
      std::string(79, 'x') + "\t\ty\x1e\x1e\x1f\x1c\x1c\x1c",
      every + every + every,
      std::string(30, '\r') + std::string(85, 'q') +
          "\x0b"
          "home\x0c"
          "clear",
  };
  for (const std::string& text : texts) {
    for (int top : {1, 5}) {
      TextScreen each;
      TextScreen one_by_one;
      each.view_rows(top, 21);
      one_by_one.view_rows(top, 21);
      // print_text measures the whole text against the rest of the row first; fed byte by byte, 85
      // q's simply run on past column 80. print_each has to match the byte by byte way.
      each.print_each(text);
      for (char c : text)
        one_by_one.print_text(std::string_view(&c, 1));
      EXPECT_TRUE(same_screen(each, one_by_one)) << text.size() << " bytes, view from " << top;
      EXPECT_EQ(each.take_bells(), one_by_one.take_bells());
    }
  }
}

TEST(TextScreenEach, TheObserverIsToldEachRowThatScrollsOut) {
  TextScreen screen;
  // Three rows for five words: the byte 13 after "three" pushes out "one", the byte 13 after
  // "four" pushes out "two".
  screen.view_rows(2, 4);
  std::vector<std::string> lost;
  screen.set_scroll_observer([&lost](std::span<const Cell, TextScreen::kColumns> row) {
    std::string text;
    for (const Cell& cell : row)
      text.push_back(static_cast<char>(cell.ch));
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is an
    // empty string.
    lost.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
  });
  screen.set_position(1, 1);  // row 1 lies outside the view and never scrolls
  screen.print_text("top");
  screen.place_cursor(2, 1);
  screen.print_text("one\rtwo\rthree\rfour\rfive");
  EXPECT_EQ(lost, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(screen.cell(1, 1).ch, 't');
}

}  // namespace
}  // namespace quillbox
