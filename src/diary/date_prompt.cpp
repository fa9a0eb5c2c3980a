// The date prompt on the heart frame, in 12 on 0.
#include "diary/date_prompt.h"

#include "console/line_input.h"
#include "diary/diary_files.h"
#include "screens/screen_pieces.h"

namespace quillbox {

bool is_date_form(std::string_view text) {
  return text.size() == 8 && text[2] == '-' && text[5] == '-';
}

void ask_date(Program& program) {
  TextScreen& s = program.screen;
  s.set_colors(12, 0);
  s.clear_view();
  draw_heart_frame(program);
  s.place_cursor(12, 31);
  s.print_text("Date = ");
  s.print_line(diary_date(program.console.today_text()));
  line_at(program, 13, 31, "Is this correct (Y/N) ?");
  wait_key(program);
  if (program.last_key != "n" && program.last_key != "N") {
    program.current_date = diary_date(program.console.today_text());
    return;
  }
  for (;;) {
    s.place_cursor(14, 23);
    s.print_text("Enter new date in the format mm-dd-yy ");
    program.current_date = input_line(program.console);
    if (is_date_form(program.current_date)) return;
    three_beeps(program);
    line_at(program, 16, 31, "Invalid Date Format !");
    pause_steps(program, 5000);
    s.clear_view();
    draw_heart_frame(program);
  }
}

}  // namespace quillbox
