// Cursor parking, wait_key, the heart frame, the banners, pauses and beeps.
#include "screens/screen_pieces.h"

namespace quillbox {

void park_cursor(Program& program) {
  program.screen.place_cursor({}, {}, {}, 15);
}

void wait_key(Program& program) {
  for (;;) {
    program.console.wait_for_key();
    program.last_key = program.console.poll_key();
    park_cursor(program);
    if (!program.last_key.empty()) break;
  }
  park_cursor(program);
}

void draw_heart_frame(Program& program) {
  TextScreen& s = program.screen;
  const Bytes heart = one_byte(kHeart);
  for (int column = 1; column <= 80; ++column) {
    s.place_cursor(1, column);
    s.print_line(heart);
  }
  for (int column = 1; column <= 80; ++column) {
    s.place_cursor(23, column);
    s.print_line(heart);
  }
  for (int row = 1; row <= 23; ++row) {
    s.place_cursor(row, 1);
    s.print_line(heart);
  }
  for (int row = 1; row <= 23; ++row) {
    s.place_cursor(row, 80);
    s.print_line(heart);
  }
  park_cursor(program);
}

void draw_banner(Program& program, Banner banner, bool park_before_colour) {
  TextScreen& s = program.screen;
  s.set_colors(3, 0);
  s.place_cursor(23, 1);
  switch (banner) {
    case Banner::a:
      s.print_line("  QUILLBOX Diary Ver. 2.02.");
      break;
    case Banner::b:
      s.print_line("  QUILLBOX Diary Ver. 2.02 .");
      break;
    case Banner::c:
      s.print_line("   QUILLBOX Diary Ver. 2.02.");
      break;
  }
  if (park_before_colour) park_cursor(program);
  s.set_colors(12, 0);
}

void pause_steps(Program& program, int count) {
  // 2,500 steps take 0.5 s: 200 microseconds a step, so the 5,000-step pause is twice as long.
  program.console.pause(std::chrono::microseconds(200) * count);
}

void three_beeps(Program& program) {
  program.console.beep();
  program.console.beep();
  program.console.beep();
}

void framed_notice(Program& program, int column, std::string_view text, std::string_view press_text,
                   int beeps) {
  program.screen.clear_view();
  draw_heart_frame(program);
  for (int i = 0; i < beeps; ++i)
    program.console.beep();
  line_at(program, 12, column, text);
  line_at(program, 22, 33, press_text);
  park_cursor(program);
  wait_key(program);
}

void line_at(Program& program, int row, int column, std::string_view text) {
  program.screen.place_cursor(row, column);
  program.screen.print_line(text);
}

}  // namespace quillbox
