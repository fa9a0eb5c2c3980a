// Program: the diary's program-wide state, which every diary action receives.
#pragma once

#include <string>

#include "basics/bytes.h"
#include "console/console.h"
#include "console/error_trap.h"
#include "diary/points.h"
#include "files/files.h"
#include "lock/diary_vault.h"
#include "lock/sealed_files.h"
#include "store/day_writing.h"
#include "store/index_steps.h"
#include "text/text_screen.h"

namespace quillbox {

// How long a locked diary waits for a key before its idle lock, unless told otherwise.
inline constexpr Nanos kLockAfter = std::chrono::minutes(10);

// `sealing`: the sealing layer that the console's file channels were handed.
struct Program {
  Program(Console& c, SealedFiles& sealing,
          diary_key::Limits new_password_limits = diary_key::moderate(),
          Nanos lock_after_wait = kLockAfter)
      : console(c),
        screen(c.screen()),
        files(c.files()),
        seam(sealing),
        writing(c.files()),
        vault(sealing, c.files().current_dir(), new_password_limits),
        lock_after(lock_after_wait) {}

  Console& console;
  TextScreen& screen;
  Files& files;
  SealedFiles& seam;  // under the files' channels: plain, shut or sealed, as the vault sets it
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
