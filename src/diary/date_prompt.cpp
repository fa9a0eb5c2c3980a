// The date prompt on the heart frame, in 12 on 0.
#include "diary/date_prompt.h"

#include "console/line_input.h"
#include "screens/palette.h"
#include "screens/screen_pieces.h"
#include "store/diary_names.h"

namespace quillbox {

// Shows the system date and accepts it on any key but N or n; after a refusal it reads typed dates
// until is_date_form accepts one.
void ask_date(Program& program) {
  TextScreen& s = program.screen;
  s.set_colors(kBrightRed, kBlack);
  s.clear_view();
  draw_heart_frame(s);
  s.place_cursor(12, 31);
  s.print_text("Date = ");
  s.print_line(diary_date(program.console.today_text()));
  prompt_at(s, 13, 31, "Is this correct (Y/N) ?");
  const KeyText last_key = wait_key(program.console);
  if (last_key != "n" && last_key != "N") {
    program.current_date = diary_date(program.console.today_text());
    return;
  }
  for (;;) {
    s.place_cursor(14, 23);
    s.print_text("Enter new date in the format mm-dd-yy ");
    // Stored before the check, so current_date holds the refused text until a later try passes.
    program.current_date = input_line(program.console);
    if (is_date_form(program.current_date)) return;
    three_beeps(program.console);
    line_at(s, 16, 31, "Invalid Date Format !");
    pause_steps(program.console, 5000);
    // The date and the question go too and are not drawn again; further tries show just the frame
    // and the entry prompt.
    s.clear_view();
    draw_heart_frame(s);
  }
}

}  // namespace quillbox
