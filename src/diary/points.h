// The continuation points of the diary's flow. Each action returns the point to go on at;
// one loop runs them (diary/program_flow.h).
#pragma once

#include <cstdint>

namespace quillbox {

enum class Point : std::uint8_t {
  program_entry,       // the title screen, then the main menu
  main_menu,           // draws the menu and takes a choice
  password_notice,     // the C choice
  quit_screen,         // the closing screen
  write_entry,         // W: the date prompt and the index search
  new_date_path,       // a date not in the index: add it, create its day file
  existing_date_path,  // a date found in the index: append to its day file
  write_failed,        // handler of writing's failures: a notice, then the menu
  read_entries,        // R: the date prompt
  show_day,            // the replay of current_date's day file
  step_to_next_date,   // "+": the next date of the index
  day_not_found,       // handler of the reader
  list_dates,          // L: the dates of the index, page by page
  no_dates_handler,    // handler of the list
};

}  // namespace quillbox
