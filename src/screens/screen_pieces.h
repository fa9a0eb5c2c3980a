// The pieces every screen is drawn from: cursor parking, the wait for a key, the heart frame,
// the banner line, the busy pauses and the three beeps.
#pragma once

#include <string_view>

#include "screens/program.h"

namespace quillbox {

inline constexpr std::uint8_t kHeart = 3;

// The banner texts at the foot of the diary screens.
enum class Banner {
  a,  // "  QUILLBOX Diary Ver. 2.02."  the editor; later pages of a day
  b,  // "  QUILLBOX Diary Ver. 2.02 ." the first page of a day
  c,  // "   QUILLBOX Diary Ver. 2.02." every page of the date list
};

// The cursor's start line 15 alone: shape 15 to 15, nothing moves.
void park_cursor(Program& program);
// Polls until a key comes; the key is left in last_key.
void wait_key(Program& program);
// Hearts on rows 1 and 23 and in columns 1 and 80 of rows 1 to 23, in the current colours.
void draw_heart_frame(Program& program);
void draw_banner(Program& program, Banner banner, bool park_before_colour = false);
// A busy pause of `count` empty steps: 2,500 steps last half a second; keys stay waiting.
void pause_steps(Program& program, int count);
void three_beeps(Program& program);
// The notices of the reader and the list: the heart frame, a text on row 12, a "press a key"
// text on row 22 at column 33, and a key. `beeps` bells ring with it.
void framed_notice(Program& program, int column, std::string_view text, std::string_view press_text,
                   int beeps = 0);
// place_cursor(row, column) and print_line(text).
void line_at(Program& program, int row, int column, std::string_view text);

}  // namespace quillbox
