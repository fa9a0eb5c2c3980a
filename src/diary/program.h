// Program: the diary's program-wide state, which every diary action receives.
#pragma once

#include <string>

#include "console/bytes.h"
#include "console/console.h"
#include "console/error_trap.h"
#include "console/files.h"
#include "console/text_screen.h"
#include "diary/points.h"
#include "store/day_writing.h"
#include "store/diary_vault.h"
#include "store/index_steps.h"

namespace quillbox {

// How long a locked diary waits for a key before its idle lock, unless told otherwise.
inline constexpr Nanos kLockAfter = std::chrono::minutes(10);

struct Program {
  explicit Program(Console& c, diary_key::Limits new_password_limits = diary_key::moderate(),
                   Nanos lock_after_wait = kLockAfter)
      : console(c),
        screen(c.screen()),
        files(c.files()),
        writing(c.files()),
        vault(c.seam(), c.files().current_dir(), new_password_limits),
        lock_after(lock_after_wait) {}

  Console& console;
  TextScreen& screen;
  Files& files;
  ErrorTrap<Point> trap;
  DayWriting writing;  // the writing rules; the step that failed, for the notice
  DiaryVault vault;    // locked or plain, and the password's work
  Nanos lock_after;    // a locked diary's idle lock; zero: none

  Bytes current_date;      // the day being written or read
  Bytes last_date_flag;    // "y" while the day shown was reached past the index's last date
  Bytes next_candidate;    // the index item last read while stepping on
  IndexSteps index_steps;  // where "+" goes on in the index
};

}  // namespace quillbox
