// The idle lock: the save, the key forgotten, the password asked for, the screen put back.
#include "diary/idle_lock.h"

#include <string>

#include "basics/run_error.h"
#include "files/host_errors.h"
#include "screens/password_screens.h"

namespace quillbox {

namespace {

constexpr int kTries = 3;

// Ends the program from the idle lock's prompt, its screen blank.
[[noreturn]] void end_locked(Program& program, int status) {
  program.screen.clear_view();
  program.console.end_program(status);
}

void lock_now(Program& program) {
  Console& console = program.console;
  console.save_typed();
  // The screen that was left, put back once the password is right.
  TextScreen left = program.screen;
  left.take_bells();
  left.take_scrolls();
  program.vault.forget_key();
  // The prompt on a screen of its own, as at the start (the editor's view rows and all gone).
  program.screen = TextScreen();
  console.wipe_terminal();
  std::string_view notice;
  for (int tries = 0; tries < kTries; ++tries) {
    SecretText password;
    if (ask_password(console, "Password:", password, notice, "Esc ends the diary.") ==
        Typed::left) {
      end_locked(program, 0);
    }
    password_work(console, "Opening the diary ...");
    int error = 0;
    const DiaryVault::Opened opened = program.vault.open(password.bytes(), error);
    password.clear();
    if (opened == DiaryVault::Opened::ok) {
      program.screen = left;
      console.redraw_whole();
      return;
    }
    if (opened != DiaryVault::Opened::wrong_password) {
      password_message(console,
                       "The diary cannot be opened: " +
                           std::string(error_message(host_errors::store_error(error))),
                       3);
      end_locked(program, 1);
    }
    notice = "Wrong password.";
  }
  end_locked(program, 1);
}

}  // namespace

void arm_idle_lock(Program& program) {
  if (!program.vault.locked() || program.lock_after <= Nanos(0)) {
    program.console.set_idle_lock(Nanos(0), nullptr);
    return;
  }
  program.console.set_idle_lock(program.lock_after, [&program] { lock_now(program); });
}

}  // namespace quillbox
