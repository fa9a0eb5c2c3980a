// Cursor parking, wait_key, the heart frame, the banners, pauses and beeps.
#include "screens/screen_pieces.h"

#include <algorithm>

#include "screens/palette.h"

namespace quillbox {

// Draws the parts the screens share on the TextScreen and takes keys, pauses and bells from the
// Console. Nothing is kept here between calls: colours, position and cursor shape live in the
// screen, so what one function leaves there is what the next draws with. framed_notice joins the
// pieces: clear, frame, bells, text, prompt, then the wait for a key.
void park_cursor(TextScreen& screen) {
  screen.set_shape(15, 15);
}

KeyText wait_key(Console& console) {
  KeyText last_key;
  for (;;) {
    console.wait_for_key();
    last_key = console.poll_key();
    park_cursor(console.screen());
    // An empty poll means no key came, so the wait starts again; the caller never gets an empty
    // key.
    if (!last_key.empty()) break;
  }
  park_cursor(console.screen());
  return last_key;
}

void draw_heart_frame(TextScreen& screen) {
  const Bytes heart = one_byte(kHeart);
  for (int column = 1; column <= 80; ++column) {
    // Each heart is placed afresh, so the frame does not depend on where print_line leaves the
    // cursor. The four corners are drawn twice.
    screen.place_cursor(1, column);
    screen.print_line(heart);
  }
  for (int column = 1; column <= 80; ++column) {
    screen.place_cursor(23, column);
    screen.print_line(heart);
  }
  for (int row = 1; row <= 23; ++row) {
    screen.place_cursor(row, 1);
    screen.print_line(heart);
  }
  for (int row = 1; row <= 23; ++row) {
    screen.place_cursor(row, 80);
    screen.print_line(heart);
  }
  park_cursor(screen);
}

void draw_banner(TextScreen& screen, Banner banner, bool park_before_colour) {
  screen.set_colors(kCyan, kBlack);
  screen.place_cursor(23, 1);
  switch (banner) {
    case Banner::editor_and_later_pages:
      screen.print_line("  QUILLBOX Diary Ver. 2.02.");
      break;
    case Banner::first_page_of_day:
      screen.print_line("  QUILLBOX Diary Ver. 2.02 .");
      break;
    case Banner::date_list:
      screen.print_line("   QUILLBOX Diary Ver. 2.02.");
      break;
  }
  if (park_before_colour) park_cursor(screen);
  // Whichever banner was drawn, bright red on black stays set for whatever the caller prints next.
  screen.set_colors(kBrightRed, kBlack);
}

void pause_steps(Console& console, int count) {
  // 2,500 steps take 0.5 s: 200 microseconds a step, so the 5,000-step pause is twice as long.
  console.pause(std::chrono::microseconds(200) * count);
}

void three_beeps(Console& console) {
  console.beep();
  console.beep();
  console.beep();
}

void framed_notice(Console& console, int column, std::string_view text, std::string_view press_text,
                   int beeps) {
  TextScreen& screen = console.screen();
  screen.clear_view();
  draw_heart_frame(screen);
  for (int i = 0; i < beeps; ++i)
    console.beep();
  line_at(screen, 12, column, text);
  prompt_at(screen, 22, 33, press_text);
  park_cursor(screen);
  // The key only ends the notice: it is dropped, not returned.
  wait_key(console);
}

void line_at(TextScreen& screen, int row, int column, std::string_view text) {
  screen.place_cursor(row, column);
  screen.print_line(text);
}

void prompt_at(TextScreen& screen, int row, int column, std::string_view text) {
  line_at(screen, row, column, text);
  const int end = column + static_cast<int>(text.size());
  // Text of 15 characters at column 33 fills columns 33 to 47, so input goes at 48. At column 70
  // the sum is 85, which is held to the last column, 80.
  screen.mark_input(row, std::min(end, TextScreen::kColumns));
}

}  // namespace quillbox
