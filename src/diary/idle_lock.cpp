// The idle lock: the save, the key forgotten, the password asked for, the screen put back.
#include "diary/idle_lock.h"

#include <string>

#include "diary/password_tries.h"

namespace quillbox {

namespace {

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
  const OpenWith open = [&program](std::span<const std::uint8_t> password, int& error) {
    return program.vault.open(password, error);
  };
  int error = 0;
  if (ask_until_open(program, open, error) != DiaryVault::Opened::ok) {
    refuse_start(program, "The diary cannot be opened: " + failure_words(error));
  }
  program.screen = left;
  console.redraw_whole();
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
