// TextScreen's observer of the rows that scroll out of the text view: told each one before it
// is lost, and of no row outside the view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/text_screen.h"

namespace quillbox {
namespace {

TEST(TextScreenObserver, IsToldEachRowThatScrollsOutOfTheView) {
  TextScreen screen;
  screen.view_rows(2, 4);
  std::vector<std::string> lost;
  screen.set_scroll_observer([&lost](std::span<const Cell, TextScreen::kColumns> row) {
    std::string text;
    for (const Cell& cell : row)
      text.push_back(static_cast<char>(cell.ch));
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
