// Program: the diary's program-wide state, which every diary action receives.
#pragma once

#include <string>

#include "basics/bytes.h"
#include "console/console.h"
#include "console/error_trap.h"
#include "diary/points.h"
#include "files/files.h"
#include "store/day_writing.h"
#include "store/diary_vault.h"
#include "text/text_screen.h"

namespace quillbox {

struct Program {
  explicit Program(Console& c, diary_key::Limits new_password_limits = diary_key::moderate())
      : console(c),
        screen(c.screen()),
        files(c.files()),
        writing(c.files()),
        vault(c.seam(), c.files().current_dir(), new_password_limits) {}

  Console& console;
  TextScreen& screen;
  Files& files;
  ErrorTrap<Point> trap;
  DayWriting writing;  // the writing rules; the step that failed, for the notice
  DiaryVault vault;    // locked or plain, and the password's work

  Bytes current_date;    // the day being written or read
  Bytes last_date_flag;  // "y" while the day shown was reached past the index's last date
  Bytes next_candidate;  // the index item last read while stepping on
};

}  // namespace quillbox
