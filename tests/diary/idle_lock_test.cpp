// The idle lock on the virtual clock: a locked diary left without a key saves what was typed,
// forgets its key, clears the terminal and asks "Password:"; the right password brings back the
// screen it left, in the editor, the reader and the date prompt alike.
#include <gtest/gtest.h>

#include <functional>
#include <span>

#include "lock/diary_key.h"
#include "lock/diary_vault.h"
#include "lock/sealed_files.h"
#include "support/locked_folder.h"
#include "support/program_run.h"

namespace quillbox::support {
namespace {

using std::chrono::seconds;

// Each test scripts a run over a one-day diary, moves the virtual clock past the lock time and
// compares the screen before the lock with the one after the password. The day's text is read back
// from the folder through a separate vault, so it shows what was really saved and not what the
// program still holds in memory. The same script also covers wrong passwords, the recovery code
// and the cases where no lock may come.
const std::string kDay = "A first line of the day.\rAnd a second one.";

// A locked diary of one day, its password "pw".
void locked_diary(ProgramRun& run) {
  // The files are written plain first, because lock_folder works on what the folder already holds.
  run.write_file("QLDATES.LST", "12-25-93\r\n");
  run.write_file("12-25-93", kDay);
  lock_folder(run.dir(), "pw");
}

// Opens the folder with a seam and vault of its own, so it works even while the run's own key is
// forgotten. A diary that is not locked, or does not open with "pw", gives "?", which matches none
// of the expected texts.
std::string day_text(const ProgramRun& run) {
  SealedFiles seam;
  DiaryVault vault(seam, run.dir());
  int error = 0;
  if (!vault.locked_at_start() || vault.open(bytes_of("pw"), error) != DiaryVault::Opened::ok) {
    return "?";
  }
  // Files is given the opened seam so that it can read the sealed day; a negative byte marks the
  // end.
  Files files(run.dir(), &seam);
  files.open_file("i", 1, "12-25-93");
  std::string out;
  for (int b = files.next_byte(1); b >= 0; b = files.next_byte(1))
    out.push_back(char(b));
  return out;
}

// A place is reached by `to`, locked there, and left by `after`, which goes on from the very state
// the lock interrupted. That is why the date prompt case types "12-2" before the lock and "5-93"
// after it.
struct Place {
  const char* name;
  std::function<void(ProgramRun&)> to;     // from the menu to the place
  std::function<void(ProgramRun&)> after;  // on from there, to the menu
  std::string day;                         // the day's text at the end
};

TEST(IdleLock, TheRightPasswordBringsBackTheScreenAsItWas) {
  const Place places[] = {
      {"editor",
       [](ProgramRun& run) {
         run.type("W").type("n").type("12-25-93\r").wait_seconds(3).type(" Typed before");
       },
       [](ProgramRun& run) { run.type(" and after").type(keys::esc).type("x"); },
       kDay + " Typed before and after"},
      {"reader", [](ProgramRun& run) { run.type("R").type("n").type("12-25-93\r"); },
       [](ProgramRun& run) { run.type("x").type("x"); }, kDay},
      {"date prompt", [](ProgramRun& run) { run.type("W").type("n").type("12-2"); },
       [](ProgramRun& run) { run.type("5-93\r").type(" Later").type(keys::esc).type("x"); },
       kDay + " Later"},
  };
  for (const Place& place : places) {
    SCOPED_TRACE(place.name);
    ProgramRun run;
    locked_diary(run);
    run.set_lock_after(seconds(90));
    run.type("pw\r").past_title();
    place.to(run);
    std::string left;
    run.check([&] { left = screen_dump(run.screen()); });
    // The limit is 90 seconds: after 89 the screen must be unchanged, and 2 more make 91, past the
    // limit.
    run.wait_seconds(89).check([&] {
      EXPECT_EQ(screen_dump(run.screen()), left) << "not yet";
      // Emptied here, so that the clearing sequence looked for below must come from the lock
      // itself.
      run.terminal().clear_output();
    });
    run.wait_seconds(2).check([&] {
      EXPECT_EQ(text_at(run.screen(), 11, 20, 9), "Password:");
      EXPECT_EQ(run.seam().state(), SealedFiles::State::shut) << "the key is forgotten";
      EXPECT_TRUE(run.seam().key().empty());
      EXPECT_NE(run.terminal().output().find("\x1b[2J\x1b[3J"), std::string::npos)
          << "the screen and the scroll-back are cleared";
      // Only the editor case has typed text at this point; it must be on the disk although Esc has
      // not been pressed.
      if (std::string(place.name) == "editor") {
        EXPECT_EQ(day_text(run), kDay + " Typed before") << "saved before the lock";
      }
    });
    // Keys at the prompt are no text of the day.
    run.type("wrong\r").check(
        [&] { EXPECT_EQ(text_at(run.screen(), 14, 33, 15), "Wrong password."); });
    // The wrong try before this must not spoil the return: the same screen comes back and the seam
    // holds its key again.
    run.type("pw\r").check([&] {
      EXPECT_EQ(screen_dump(run.screen()), left);
      EXPECT_EQ(run.seam().state(), SealedFiles::State::sealed);
    });
    place.after(run);
    run.type("Q").type("x");
    EXPECT_EQ(run.run().status, 0);
    EXPECT_EQ(day_text(run), place.day);
  }
}

TEST(IdleLock, ThreeWrongPasswordsEndTheProgramWithWhatWasTypedSaved) {
  ProgramRun run;
  locked_diary(run);
  run.set_lock_after(seconds(60));
  run.type("pw\r").past_title().type("W").type("n").type("12-25-93\r").type(" Kept");
  // 61 seconds pass the limit of 60, and then three wrong passwords use up the tries. The program
  // ends with status 1, yet " Kept" is in the day, since it was saved when the lock came.
  run.wait_seconds(61).type("a\r").type("b\r").type("c\r");
  EXPECT_EQ(run.run().status, 1);
  EXPECT_EQ(day_text(run), kDay + " Kept");
}

TEST(IdleLock, TheRecoveryCodeOpensItToo) {
  ProgramRun run;
  run.write_file("QLDATES.LST", "12-25-93\r\n");
  run.write_file("12-25-93", kDay);
  SecretText code;
  {
    // The vault is used directly because the test needs the recovery code it makes. The block ends
    // the vault and its seam before the run starts; the code is declared outside to outlast them.
    SealedFiles seam;
    DiaryVault vault(seam, run.dir(), diary_key::smallest());
    ASSERT_EQ(vault.lock(bytes_of("pw"), nullptr), 0);
    ASSERT_TRUE(vault.take_new_code(code));
  }
  run.set_lock_after(seconds(30));
  run.type("pw\r").past_title().type("R").type("n").type("12-25-93\r");
  std::string left;
  run.check([&] { left = screen_dump(run.screen()); });
  // The run was opened with the password, so this shows that the idle prompt takes the code as
  // well.
  run.wait_seconds(31).type(std::string(code.bytes().begin(), code.bytes().end()) + "\r");
  run.check([&] { EXPECT_EQ(screen_dump(run.screen()), left); });
  run.type("x").type("x").type("Q").type("x");
  EXPECT_EQ(run.run().status, 0);
}

// Off, or a plain diary: no idle lock, however long the wait.
TEST(IdleLock, OffOrAPlainDiaryNeverLocks) {
  for (const bool locked : {true, false}) {
    SCOPED_TRACE(locked ? "off" : "plain");
    ProgramRun run;
    if (locked) {
      locked_diary(run);
      // A lock time of zero turns the idle lock off, although this diary has a password.
      run.set_lock_after(Nanos(0));
      run.type("pw\r");
    } else {
      run.write_file("QLDATES.LST", "12-25-93\r\n");
      run.write_file("12-25-93", kDay);
    }
    run.past_title().type("W").type("n").type("12-25-93\r").wait_seconds(3).type(" On");
    // Two hours without a key, and the editor's own prompt must still stand on row 22.
    run.wait_seconds(7200).check([&] {
      EXPECT_NE(text_at(run.screen(), 11, 20, 9), "Password:");
      EXPECT_EQ(text_at(run.screen(), 22, 23, 39), "Enter Text Now ... Press <esc> To Save.");
    });
    run.type(keys::esc).type("x").type("Q").type("x");
    EXPECT_EQ(run.run().status, 0);
  }
}

}  // namespace
}  // namespace quillbox::support
