// Reading a day back: its keys replayed through the printing rules, 18 rows on the first page
// and 19 on each later one.
#include "diary/read_entries.h"

#include <utility>

#include "diary/date_prompt.h"
#include "screens/palette.h"
#include "screens/screen_pieces.h"
#include "store/date_index.h"
#include "store/diary_names.h"
#include "store/key_replay.h"

namespace quillbox {

namespace {

// A page turns when a byte that prints is due on this row or below.
constexpr int kPageRow = 21;

void heading(Program& program, std::string_view words) {
  TextScreen& s = program.screen;
  s.place_cursor(1, 30);
  s.print_text(words);
  s.print_text(program.current_date);
  s.print_line(" .");
}

void next_page(Program& program) {
  TextScreen& s = program.screen;
  line_at(s, 22, 19, Bytes(47, ' '));
  prompt_at(s, 22, 30, "Press a key for next page....");
  park_cursor(s);
  wait_key(program.console);
  s.clear_view();
  heading(program, "Notes From ");
  draw_banner(s, Banner::editor_and_later_pages);
  s.place_cursor(2, 1);
  park_cursor(s);
}

}  // namespace

Point read_entries(Program& program) {
  TextScreen& s = program.screen;
  s.clear_view();
  s.set_colors(kBrightRed, kBlack);
  s.clear_view();
  park_cursor(s);
  ask_date(program);
  s.clear_view();
  program.last_date_flag.clear();
  return Point::show_day;
}

Point show_day(Program& program) {
  TextScreen& s = program.screen;
  Files& files = program.files;
  s.clear_view();
  s.set_colors(kBrightRed, kBlack);
  s.clear_view();
  park_cursor(s);
  s.clear_view();
  heading(program, "Notes from ");
  files.close_all();
  draw_banner(s, Banner::first_page_of_day, true);
  program.trap.set_error_trap(Point::day_not_found);
  open_day_for_reading(files, 1, program.current_date);
  s.place_cursor(3, 5);
  // The bytes come as the runs that the channel holds (at_end(1) and read_chars(1, 1) for
  // each of them). The page test runs before each byte that prints (a Backspace's erasing does
  // not); the cursor is parked after each byte that prints, which is the same as once a run.
  for (std::string_view run; !(run = files.next_run(1)).empty();) {
    for (;;) {
      run.remove_prefix(replay_until_row(s, run, kPageRow));
      park_cursor(s);
      if (run.empty()) break;
      next_page(program);
    }
  }
  files.close_file(1);
  park_cursor(s);
  s.print_line(" ");
  if (program.seam.torn_unsaid(program.current_date)) {
    line_at(s, 22, 12, kTornSaveWords);
    park_cursor(s);
    wait_key(program.console);
    line_at(s, 22, 12, Bytes(kTornSaveWords.size(), ' '));
  }
  if (program.last_date_flag == "y") {
    prompt_at(s, 22, 19, "Last Date ....Press a key...");
  } else {
    prompt_at(s, 22, 19, "End Of File..Press a key...or + for next date.");
  }
  park_cursor(s);
  const KeyText last_key = wait_key(program.console);
  return last_key == "+" ? Point::step_to_next_date : Point::main_menu;
}

Point step_to_next_date(Program& program) {
  Files& files = program.files;
  program.last_date_flag.clear();
  program.next_candidate.clear();
  open_index(files, 1);
  IndexSteps::Step step = program.index_steps.next_after(files, 1, program.current_date);
  program.next_candidate = std::move(step.item);
  files.close_file(1);
  // At the end of the index its last date is shown again, as the last one.
  if (!step.stepped) program.last_date_flag.assign(1, 'y');
  program.current_date = program.next_candidate;
  return Point::show_day;
}

Point day_not_found(Program& program) {
  program.files.close_file(1);
  if (program.trap.error_number() == err::sealed_file_changed) {
    framed_notice(program.console, 15, kChangedFileWords, "Press A Key....", 2);
  } else if (program.trap.error_number() == err::sealed_file_older) {
    framed_notice(program.console, 7, kOlderFileWords, "Press A Key....", 2);
  } else {
    framed_notice(program.console, 33, "File Not Found !", "Press A Key....", 2);
  }
  return program.trap.resume_at(Point::main_menu);
}

}  // namespace quillbox
