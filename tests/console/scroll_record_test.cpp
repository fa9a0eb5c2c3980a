// The text screen's record of the scrolls since the renderer last looked.
#include <gtest/gtest.h>

#include "text/text_screen.h"

namespace quillbox {
namespace {

TEST(ScrollRecord, KeepsEachRangeAndHowOftenItScrolledInOrder) {
  TextScreen screen;
  screen.view_rows(1, 21);
  screen.place_cursor(21, 1);
  screen.print_text("\r\r\r");  // three new lines on the view's last row
  screen.view_rows(1, 24);
  screen.place_cursor(24, 1);
  screen.print_line("x");
  screen.place_cursor(25, 1);
  screen.console_write("\n");  // the console's own line feed scrolls the whole screen
  const ScrollRecord r = screen.take_scrolls();
  ASSERT_EQ(r.used, 3);
  EXPECT_FALSE(r.overflow);
  EXPECT_EQ(r.ranges[0].top, 1);
  EXPECT_EQ(r.ranges[0].bottom, 21);
  EXPECT_EQ(r.ranges[0].count, 3);
  EXPECT_EQ(r.ranges[1].bottom, 24);
  EXPECT_EQ(r.ranges[1].count, 1);
  EXPECT_EQ(r.ranges[2].bottom, 25);
  EXPECT_EQ(screen.take_scrolls().used, 0);  // taken
}

TEST(ScrollRecord, CountsStopAtTheScreensHeightAndTooManyRangesOverflow) {
  TextScreen screen;
  screen.place_cursor(24, 1);
  for (int i = 0; i < 1000; ++i)
    screen.print_text("\r");
  EXPECT_EQ(screen.take_scrolls().ranges[0].count, TextScreen::kRows);
  for (int bottom = 20; bottom < 20 + ScrollRecord::kRanges + 1; ++bottom) {
    screen.view_rows(1, bottom);
    screen.place_cursor(bottom, 1);
    screen.print_text("\r");
  }
  EXPECT_TRUE(screen.take_scrolls().overflow);
}

TEST(ScrollRecord, TheBellCountStopsInsteadOfOverflowing) {
  TextScreen screen;
  for (int i = 0; i < TextScreen::kMaxBells + 10; ++i)
    screen.ring_bell();
  EXPECT_EQ(screen.take_bells(), TextScreen::kMaxBells);
  EXPECT_EQ(screen.take_bells(), 0);
}

}  // namespace
}  // namespace quillbox
