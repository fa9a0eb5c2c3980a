// The password's flow: the start of a locked diary and the C choice.
#include "diary/password_choice.h"

#include <string>

#include "diary/idle_lock.h"
#include "diary/password_tries.h"
#include "lock/lock_words.h"
#include "screens/password_screens.h"
#include "screens/screen_pieces.h"

namespace quillbox {

namespace {

// A new password shorter than this is taken only when typed again after a warning.
constexpr std::size_t kShortPassword = 8;

// The most progress lines a long locking draws: one every few files.
constexpr std::size_t kProgressSteps = 50;
// Files up to this many are turned over without a progress line.
constexpr std::size_t kSmallDiary = 20;

// The progress line of a locking or unlocking of more than a few files.
diary_lock::Progress progress_line(Console& console, std::string_view doing) {
  // The callback keeps `doing` as a view, so the text behind it must outlive the vault's work; the
  // callers here pass literals.
  return [&console, doing](std::size_t done, std::size_t total) {
    if (total <= kSmallDiary) return;
    // The added 1 keeps the step above zero when total is under 50. With 130 files the step is 130
    // / 50 + 1 = 3: a line is drawn at each multiple of 3, and also at 130, which is none.
    const std::size_t step = total / kProgressSteps + 1;
    if (done % step != 0 && done != total) return;
    password_work(console, std::string(doing) + ": " + std::to_string(done) + " of " +
                               std::to_string(total) + " files");
  };
}

// The recovery code a locking or a change made, shown once.
void show_new_code(Program& program) {
  SecretText code;
  if (program.vault.take_new_code(code)) show_recovery_code(program.console, code);
}

// Asks twice for a new password; false when the user left, or the two differ (said).
// `first` empty: Enter alone.
bool new_password(Program& program, SecretText& first, std::string_view help) {
  if (ask_password(program.console, "New password:", first, {}, help) == Typed::left) {
    return false;
  }
  if (first.empty()) return true;
  SecretText again;
  const std::string_view warning =
      first.size() < kShortPassword
          ? "A short password is easy to guess: type it once more to keep it, or Esc."
          : "";
  if (ask_password(program.console, "Once more:", again, warning,
                   "Esc leaves with nothing changed.") == Typed::left) {
    first.clear();
    return false;
  }
  if (!again.equals(first)) {
    three_beeps(program.console);
    password_message(program.console, "The two passwords differ.");
    first.clear();
    return false;
  }
  return true;
}

void set_password(Program& program) {
  SecretText password;
  if (!new_password(program, password, "Enter alone keeps the diary plain.  Esc leaves.") ||
      password.empty()) {
    return;
  }
  password_work(program.console, "Locking the diary ...");
  const int error =
      program.vault.lock(password.bytes(), progress_line(program.console, "Locking the diary"));
  password.clear();
  if (program.vault.locked()) program.console.keep_private(true);
  arm_idle_lock(program);
  if (error == diary_lock::kRefused) {
    password_message(program.console, lock_words::refusal(program.vault.report(), ""), 3,
                     "Nothing was changed.");
    return;
  }
  if (error != 0) {
    password_message(program.console, "The diary could not be locked: " + failure_words(error), 3);
    return;
  }
  password_message(program.console, "The diary is locked.");
  show_new_code(program);
}

void change_or_remove(Program& program) {
  SecretText current;
  if (ask_password(program.console, "Password:", current, {}, "Esc leaves with nothing changed.") ==
      Typed::left) {
    return;
  }
  password_work(program.console, "Checking the password ...");
  const bool right = program.vault.is_password(current.bytes());
  current.clear();
  if (!right) {
    password_message(program.console, "Wrong password.", 3);
    return;
  }
  SecretText password;
  if (!new_password(program, password, "Enter alone removes the password.  Esc leaves.")) return;
  if (password.empty()) {
    password_work(program.console, "Unlocking the diary ...");
    const int error = program.vault.remove(progress_line(program.console, "Unlocking the diary"));
    if (error == diary_lock::kRefused) {
      password_message(program.console,
                       lock_words::refusal(program.vault.report(), "the password stays"), 3);
      return;
    }
    if (error != 0) {
      password_message(program.console, "The diary could not be unlocked: " + failure_words(error),
                       3);
      return;
    }
    arm_idle_lock(program);
    password_message(program.console, "The password is removed: the files are plain again.");
    return;
  }
  // The recovery code stays unless a new one is asked for (then the old one opens nothing).
  const bool new_code = ask_yes_no(
      program.console, "Make a new recovery code too (the old one stops working)? (Y/N)");
  password_work(program.console, "Changing the password ...");
  const int error = program.vault.change(password.bytes(), new_code,
                                         progress_line(program.console, "Changing the password"));
  password.clear();
  if (error != 0) {
    password_message(program.console, "The password could not be changed: " + failure_words(error),
                     3);
    return;
  }
  password_message(program.console, "The password is changed.");
  show_new_code(program);
}

// After the opening: the plain files that no locking sealed, named, with what to do.
void tell_plain_files(Program& program) {
  const std::vector<std::string>& plain = program.vault.report().left_plain;
  if (plain.empty()) return;
  password_message(program.console, lock_words::plain_files(plain), 1, lock_words::kPlainFilesHelp);
}

}  // namespace

Point open_diary(Program& program) {
  if (!program.vault.locked_at_start()) return Point::title_screen;
  program.console.keep_private();
  if (program.vault.key_file_missing()) {
    refuse_start(program, "The diary is locked, and its key file QLPASS.KEY is gone.");
  }
  const DiaryVault::FinishUnlocking finish_unlocking = [&program] {
    return ask_yes_no(program.console,
                      "An unlocking was cut short: finish removing the password? (Y/N)");
  };
  const OpenWith open = [&program, &finish_unlocking](std::span<const std::uint8_t> password,
                                                      int& error) {
    return program.vault.open(password, error,
                              progress_line(program.console, "Finishing the locking work"), true,
                              finish_unlocking);
  };
  int error = 0;
  switch (ask_until_open(program, open, error)) {
    case DiaryVault::Opened::failed:
      refuse_start(program, "The diary cannot be opened: " + failure_words(error));
    case DiaryVault::Opened::refused:
      refuse_start(program, lock_words::refusal(program.vault.report(), "nothing was changed"));
    case DiaryVault::Opened::foreign_key:
      refuse_start(program, "The key file QLPASS.KEY is not this diary's own.");
    case DiaryVault::Opened::ok:
    case DiaryVault::Opened::wrong_password:  // never: the third one ends the program
      break;
  }
  arm_idle_lock(program);
  tell_plain_files(program);
  return Point::title_screen;
}

Point change_password(Program& program) {
  if (program.vault.locked()) {
    change_or_remove(program);
  } else {
    set_password(program);
  }
  return Point::main_menu;
}

}  // namespace quillbox
