// The password asked for until the locked diary opens, three tries.
#include "diary/password_tries.h"

#include "basics/run_error.h"
#include "files/host_errors.h"
#include "screens/password_screens.h"

namespace quillbox {

namespace {

constexpr int kTries = 3;

}  // namespace

// Each try gets a fresh SecretText. The first prompt carries no notice; each later one shows
// "Wrong password." from the round before.
DiaryVault::Opened ask_until_open(Program& program, const OpenWith& open, int& error) {
  std::string_view notice;
  for (int tries = 0; tries < kTries; ++tries) {
    SecretText password;
    if (ask_password(program.console, "Password:", password, notice, "Esc ends the diary.") ==
        Typed::left) {
      program.screen.clear_view();
      program.console.end_program(0);
    }
    password_work(program.console, "Opening the diary ...");
    error = 0;
    const DiaryVault::Opened opened = open(password.bytes(), error);
    // Cleared before the result is looked at, so the typed password is wiped on the return path
    // and the retry path alike.
    password.clear();
    // A failure or refusal goes back to the caller at once, with `error` as this try left it; only
    // a wrong password uses up a try.
    if (opened != DiaryVault::Opened::wrong_password) return opened;
    notice = "Wrong password.";
  }
  program.screen.clear_view();
  program.console.end_program(1);
}

void refuse_start(Program& program, std::string_view text) {
  password_message(program.console, text, 3);
  program.screen.clear_view();
  program.console.end_program(1);
}

std::string failure_words(int error) {
  return std::string(error_message(host_errors::store_error(error)));
}

}  // namespace quillbox
