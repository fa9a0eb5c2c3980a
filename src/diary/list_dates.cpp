// The date list, page by page.
#include "diary/list_dates.h"

#include "screens/palette.h"
#include "screens/screen_pieces.h"
#include "store/date_index.h"
#include "store/diary_names.h"
#include "store/index_items.h"

namespace quillbox {

namespace {

// The most of one item that the list shows: the rows of a page (3 to 21), so that a longer one
// is cut there and an index of any length costs no more memory.
constexpr int kFirstRow = 3;
constexpr int kLastRow = 21;
constexpr std::size_t kLongestShown =
    static_cast<std::size_t>(TextScreen::kColumns) * (kLastRow - kFirstRow + 1);

void page_heading(TextScreen& s) {
  line_at(s, 1, 30, "Dates Currently On File :");
  s.place_cursor(kFirstRow, 1);
}

// The dates from the index's read position until the page is full (true) or the index ends.
bool print_page(Program& program, IndexItems& items) {
  TextScreen& s = program.screen;
  const Console::Progress reading(program.console, "Reading the date list", 1);
  while (!items.at_end()) {
    s.print_zone(items.next().text);
    if (s.cursor_row() >= kLastRow) return true;
  }
  return false;
}

}  // namespace

Point list_dates(Program& program) {
  TextScreen& s = program.screen;
  Files& files = program.files;
  program.trap.set_error_trap(Point::no_dates_handler);
  s.set_colors(kBrightRed, kBlack);
  s.clear_view();
  park_cursor(s);
  line_at(s, 1, 30, "Dates Currently On File :");
  open_index(files, 1);
  s.place_cursor(kFirstRow, 1);
  IndexItems items(files, 1, kLongestShown);
  while (print_page(program, items)) {
    prompt_at(s, 22, 22, "Press A Key For Next Page....");
    draw_banner(s, Banner::date_list);
    park_cursor(s);
    wait_key(program.console);
    s.clear_view();
    page_heading(s);
    park_cursor(s);
  }
  files.close_file(1);
  s.print_line("");
  park_cursor(s);
  prompt_at(s, 22, 30, "Last Page.. Press a Key..");
  draw_banner(s, Banner::date_list);
  park_cursor(s);
  wait_key(program.console);
  return Point::main_menu;
}

Point no_dates_handler(Program& program) {
  // A failure part-way through the index would leave channel 1 open, and every later L would
  // then fail to open it: it is closed here.
  program.files.close_file(1);
  if (program.trap.error_number() == err::sealed_file_changed) {
    framed_notice(program.console, 16, kChangedIndexWords, "Press a key.....", 2);
  } else {
    framed_notice(program.console, 23, "There are no dates currently on file .",
                  "Press a key.....");
  }
  return program.trap.resume_at(Point::main_menu);
}

}  // namespace quillbox
