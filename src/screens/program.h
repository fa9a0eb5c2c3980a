// Program: the program-wide state that every screen receives.
#pragma once

#include <string>

#include "console/bytes.h"
#include "console/console.h"
#include "console/error_trap.h"
#include "console/files.h"
#include "console/text_screen.h"

namespace quillbox {

struct Program {
  explicit Program(Console& c) : console(c), screen(c.screen()), files(c.files()) {}

  Console& console;
  TextScreen& screen;
  Files& files;
  ErrorTrap trap;

  KeyText menu_key;         // the key the menu's own loop took
  KeyText last_key;         // the key that ended the last wait_key
  Bytes current_date;       // the day being written or read
  Bytes last_date_flag;     // "y" while the day shown was reached past the index's last date
  Bytes next_candidate;     // the index item last read while stepping on
  std::string failed_step;  // what writing was doing when a failure came (for its notice)
};

}  // namespace quillbox
