// The pieces every screen is drawn from: cursor parking, the wait for a key, the heart frame,
// the banner line, the busy pauses and the three beeps.
#pragma once

#include <cstdint>
#include <string_view>

#include "basics/bytes.h"
#include "console/console.h"
#include "text/text_screen.h"

namespace quillbox {

inline constexpr std::uint8_t kHeart = 3;

// The banner texts at the foot of the diary screens, by the screens that show them.
enum class Banner {
  editor_and_later_pages,  // "  QUILLBOX Diary Ver. 2.02."  the editor; later pages of a day
  first_page_of_day,       // "  QUILLBOX Diary Ver. 2.02 ." the first page of a day
  date_list,               // "   QUILLBOX Diary Ver. 2.02." every page of the date list
};

// The cursor's start line 15 alone: shape 15 to 15, nothing moves.
void park_cursor(TextScreen& screen);
// Polls until a key comes and returns it: the diary's last_key.
KeyText wait_key(Console& console);
// Hearts on rows 1 and 23 and in columns 1 and 80 of rows 1 to 23, in the current colours.
void draw_heart_frame(TextScreen& screen);
void draw_banner(TextScreen& screen, Banner banner, bool park_before_colour = false);
// A busy pause of `count` empty steps: 2,500 steps last half a second; keys stay waiting.
void pause_steps(Console& console, int count);
void three_beeps(Console& console);
// The notices of the reader and the list: the heart frame, a text on row 12, a "press a key"
// text on row 22 at column 33, and a key. `beeps` bells ring with it.
void framed_notice(Console& console, int column, std::string_view text, std::string_view press_text,
                   int beeps = 0);
// place_cursor(row, column) and print_line(text).
void line_at(TextScreen& screen, int row, int column, std::string_view text);
// line_at for the words that ask for a key: input goes just after them (TextScreen::mark_input).
void prompt_at(TextScreen& screen, int row, int column, std::string_view text);

}  // namespace quillbox
