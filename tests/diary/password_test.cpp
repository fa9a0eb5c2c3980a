// The password, run whole on the virtual terminal: C sets, changes and removes it, a locked
// diary asks for it before the title, and after each the folder holds no typed word in the
// clear.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <span>

#include "basics/secret_bytes.h"
#include "lock/diary_key.h"
#include "lock/diary_lock.h"
#include "lock/diary_vault.h"
#include "lock/hidden_names.h"
#include "lock/sealed_files.h"
#include "lock/sealed_records.h"
#include "lock/work_file.h"
#include "support/core_dumps_possible.h"
#include "support/faulty_files.h"
#include "support/locked_folder.h"
#include "support/program_run.h"

namespace quillbox::support {
namespace {

// Counts the BEL bytes that reached the terminal. A test can hold this against bells_rung(), the
// console's own count, to see that each beep went out as one byte.
int bells(const std::string& output) {
  return static_cast<int>(std::count(output.begin(), output.end(), '\x07'));
}

// A sentence as it was typed: its code page 437 bytes (é is 0x82), as a day file holds them.
const std::string kSentence = "Le caf\x82 du coin ferme \x85 midi";
// A carriage return alone ends the first line. The seven characters "Notes: " are what
// read_day_and_check() looks for, so a change here must be made there too.
const std::string kDay = "Notes: " + kSentence + "\rand a second line.";

// Two days and an index that lists them: three files to seal. Tests that remove the password
// compare these exact bytes, line ends included.
void plain_diary(ProgramRun& run) {
  run.write_file("QLDATES.LST", "12-25-93\r\n01-02-94\r\n");
  run.write_file("12-25-93", kDay);
  run.write_file("01-02-94", "A short day.");
}

// Whether any file of the folder holds the sentence's bytes.
bool sentence_in_folder(const ProgramRun& run) {
  for (const auto& entry : std::filesystem::directory_iterator(run.dir())) {
    if (read_file(entry.path()).find(kSentence) != std::string::npos) return true;
    // A second, plain ASCII phrase from the day's other line, so that a file holding only the tail
    // of the day is also caught.
    if (read_file(entry.path()).find("second line") != std::string::npos) return true;
  }
  return false;
}

// The name the day file `day` bears in the run's locked folder, its password `password`.
std::string hidden_day(const ProgramRun& run, const std::string& password, const std::string& day) {
  diary_key::Unwrapped why;
  const std::optional<SecretBytes> key = diary_key::unwrap(
      run.read_file(std::string(diary_key::kKeyFileName)), bytes_of(password), why);
  EXPECT_TRUE(key);
  return key ? hidden_names::hidden_name_of(*key, day) : std::string();
}

// Builds a new vault from the folder alone, so nothing held by the finished run can help. A folder
// that is not locked gives false before the password is tried.
bool opens_with(const ProgramRun& run, const std::string& password) {
  SealedFiles seam;
  DiaryVault vault(seam, run.dir());
  int error = 0;
  return vault.locked_at_start() && vault.open(bytes_of(password), error) == DiaryVault::Opened::ok;
}

// The day's text as a reader of the folder gets it (sealed or plain).
std::string day_text(const ProgramRun& run, const std::string& password) {
  SealedFiles seam;
  DiaryVault vault(seam, run.dir());
  int error = 0;
  // A plain folder skips this step and the password goes unused, so one helper serves both states.
  if (vault.locked_at_start()) {
    EXPECT_EQ(vault.open(bytes_of(password), error), DiaryVault::Opened::ok);
  }
  // Reads through the same seam the vault was opened on, which is how sealed bytes come back as
  // the day's text.
  Files files(run.dir(), &seam);
  files.open_file("i", 1, "12-25-93");
  std::string out;
  // A negative value marks the end of the file; a zero byte is part of the text and does not stop
  // the loop.
  for (int b = files.next_byte(1); b >= 0; b = files.next_byte(1))
    out.push_back(char(b));
  return out;
}

// R, N, the date, and the day's first line on the screen.
void read_day_and_check(ProgramRun& run) {
  run.type("R").type("n").type("12-25-93\r").check([&] {
    EXPECT_EQ(text_at(run.screen(), 3, 5, 7), "Notes: ");
  });
  // Dismisses the page, so the caller's next key is taken at the main menu.
  run.type("x");
}

TEST(Password, CSetsAPasswordAndEveryFileIsLocked) {
  // Core dumps possible before (where the hard limit allows one), so that the check below that
  // the held key forbids them can fail.
  const CoreDumpsPossible dumps;
  if (dumps.possible()) {
    ASSERT_TRUE(core_dumps::allowed());
  }
  ProgramRun run;
  plain_diary(run);
  run.past_title().type("C").expect_screen("password_new").type("se");
  run.type(keys::backspace).type("ecret").expect_screen("password_typed").type(keys::enter);
  run.expect_screen("password_once_more").type("secret").type(keys::enter);
  run.expect_screen("password_locked").check([&] {
    EXPECT_TRUE(run.exists(std::string(diary_key::kKeyFileName)));
    EXPECT_FALSE(sentence_in_folder(run));
    EXPECT_FALSE(core_dumps::allowed()) << "the data key is held";
  });
  // The recovery code, once, on a screen of its own.
  std::string code;
  run.type("x").check([&] {
    code = text_at(run.screen(), 11, 24, 34);
    EXPECT_EQ(text_at(run.screen(), 14, 9, 63),
              "Write this recovery code down and keep it apart from the diary:");
    EXPECT_EQ(text_at(run.screen(), 15, 16, 50),
              "with it the diary opens when the password is lost.");
  });
  run.type("x").expect_screen("main_menu");
  // Everything else is as for a plain diary: the day reads back.
  read_day_and_check(run);
  run.type("Q").type("x");
  EXPECT_EQ(run.run().status, 0);
  EXPECT_FALSE(sentence_in_folder(run));
  EXPECT_TRUE(opens_with(run, "secret"));
  EXPECT_EQ(day_text(run, "secret"), kDay);
  // Seven groups of four, no look-alikes; it opens the diary in either case.
  ASSERT_EQ(code.size(), 34u) << code;
  for (std::size_t i = 0; i < code.size(); ++i) {
    if (i % 5 == 4) {
      EXPECT_EQ(code[i], '-') << code;
    } else {
      EXPECT_NE(diary_key::kCodeAlphabet.find(code[i]), std::string_view::npos) << code;
    }
  }
  std::string lower = code;
  for (char& c : lower)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_TRUE(opens_with(run, code));
  EXPECT_TRUE(opens_with(run, lower));
  EXPECT_FALSE(opens_with(run, code.substr(0, 33) + (code[33] == 'A' ? "B" : "A")));
}

TEST(Password, LockingALargeDiaryShowsHowFarItHasGone) {
  FaultyFiles faulty;
  ProgramRun run(&faulty);
  std::string index;
  for (int day = 1; day <= 40; ++day) {
    const std::string date = "01-" + std::string(day < 10 ? "0" : "") + std::to_string(day) + "-94";
    index += date + "\r\n";
    run.write_file(date, "Day " + std::to_string(day));
  }
  run.write_file("QLDATES.LST", index);
  // What the screen shows as the 31st file is put in place (the work file and the key file
  // come first).
  std::string shown;
  faulty.before(FaultyFiles::Call::rename, 33, [&] { shown = row_text(run.screen(), 11); });
  run.past_title().type("C").type("pw\r").type("pw\r").expect_screen("password_locked");
  run.type("x").type("x").type("Q").type("x");
  run.run();
  EXPECT_NE(shown.find("Locking the diary: 30 of 41 files"), std::string::npos) << shown;
}

// The recovery code opens the diary at the start and at C's "Password:" as the password does;
// a new password keeps it, and the old password opens nothing.
TEST(Password, TheRecoveryCodeOpensLikeThePasswordAndAChangeKeepsIt) {
  ProgramRun run;
  plain_diary(run);
  std::string code;
  {
    SealedFiles seam;
    DiaryVault vault(seam, run.dir(), diary_key::smallest());
    ASSERT_EQ(vault.lock(bytes_of("pw"), nullptr), 0);
    SecretText made;
    ASSERT_TRUE(vault.take_new_code(made));
    code.assign(made.bytes().begin(), made.bytes().end());
    EXPECT_FALSE(vault.take_new_code(made)) << "shown once";
  }
  std::string typed = code;  // in small letters, the hyphens left out
  std::erase(typed, '-');
  for (char& c : typed)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  run.type(typed + "\r").expect_screen("title").past_title();
  run.type("C").type(code + "\r").type("new-password\r").type("new-password\r").type("N");
  run.check([&] {
    EXPECT_NE(row_text(run.screen(), 11).find("The password is changed."), std::string::npos);
  });
  run.type("x").expect_screen("main_menu");
  // C again, asking for a new code: it is shown once, and the old one opens nothing.
  std::string fresh;
  run.type("C").type("new-password\r").type("third-password\r").type("third-password\r");
  run.type("y").type("x").check([&] { fresh = text_at(run.screen(), 11, 24, 34); });
  run.type("x").expect_screen("main_menu").type("Q").type("x");
  EXPECT_EQ(run.run().status, 0);
  EXPECT_TRUE(opens_with(run, "third-password"));
  EXPECT_FALSE(opens_with(run, "new-password"));
  EXPECT_FALSE(opens_with(run, code));
  EXPECT_NE(fresh, code);
  EXPECT_TRUE(opens_with(run, fresh)) << fresh;
  EXPECT_FALSE(opens_with(run, "pw"));
  EXPECT_EQ(day_text(run, fresh), kDay);
}

TEST(Password, TwoPasswordsThatDifferChangeNothing) {
  ProgramRun run;
  plain_diary(run);
  run.past_title().type("C").type("one\r").type("two\r").check([&] {
    EXPECT_EQ(bells(run.terminal().output()), 3);  // three beeps, each one bell
    EXPECT_EQ(run.console().bells_rung(), 3u);
  });
  run.expect_screen("password_differ").type("x").expect_screen("main_menu");
  run.type("Q").type("x");
  run.run();
  // No key file and an unchanged day show that the mismatch was found before any locking began.
  EXPECT_FALSE(run.exists(std::string(diary_key::kKeyFileName)));
  EXPECT_EQ(run.read_file("12-25-93"), kDay);
}

// The prompt takes what --password-fd takes: a character code page 437 lacks is refused at once
// with three beeps and its words, and what was typed stays; a paste types its characters.
TEST(Password, ACharacterWithoutAByteIsRefusedAndAPasteTypes) {
  ProgramRun run;
  plain_diary(run);
  lock_folder(run.dir(), "caf\x82-au-lait");
  run.type("caf").check([&] { EXPECT_EQ(run.console().bells_rung(), 0u); });
  run.type("\u20ac").check([&] {
    EXPECT_EQ(run.console().bells_rung(), 3u);
    EXPECT_EQ(text_at(run.screen(), 14, 19, 44), "This character cannot be part of a password.");
    EXPECT_EQ(text_at(run.screen(), 11, 30, 4), "*** ");
  });
  // A paste holding such a character types nothing of it.
  run.type("\x1b[200~x\U0001F600\x1b[201~").check([&] {
    EXPECT_EQ(run.console().bells_rung(), 6u);
    EXPECT_EQ(text_at(run.screen(), 11, 30, 4), "*** ");
  });
  run.type("\x1b[200~\xC3\xA9-au-lait\x1b[201~\r").expect_screen("title");
  run.past_title().type("Q").type("x");
  EXPECT_EQ(run.run().status, 0);
}

// Under 8 characters, "Once more:" warns, and the short password is still taken when typed
// again; from 8 characters on it does not warn.
TEST(Password, AShortNewPasswordIsWarnedOfAndStillTaken) {
  for (const std::string password : {"short", "eight-ch"}) {
    SCOPED_TRACE(password);
    ProgramRun run;
    plain_diary(run);
    run.past_title().type("C").type(password + "\r").check([&] {
      const std::string warning =
          "A short password is easy to guess: type it once more to keep it, or Esc.";
      EXPECT_EQ(text_at(run.screen(), 14, 5, 72) == warning, password.size() < 8);
    });
    run.type(password + "\r").expect_screen("password_locked").type("x").type("x");
    run.type("Q").type("x");
    EXPECT_EQ(run.run().status, 0);
    EXPECT_TRUE(opens_with(run, password));
  }
}

TEST(Password, EscOrEnterAloneLeaveThePlainDiaryPlain) {
  ProgramRun run;
  plain_diary(run);
  // Three ways out: Esc after some letters, Enter on an empty first entry, and Esc during the
  // repeated entry. Each must return to the menu without a notice, because the next C is typed
  // straight away.
  run.past_title().type("C").type("abc").type(keys::esc).expect_screen("main_menu");
  run.type("C").type(keys::enter).expect_screen("main_menu");
  run.type("C").type("abc\r").type("ab").type(keys::esc).expect_screen("main_menu");
  run.type("Q").type("x");
  run.run();
  EXPECT_FALSE(run.exists(std::string(diary_key::kKeyFileName)));
  EXPECT_EQ(run.read_file("12-25-93"), kDay);
}

TEST(Password, ALockedDiaryAsksBeforeTheTitleAndTakesAWrongTryAgain) {
  ProgramRun run;
  plain_diary(run);
  lock_folder(run.dir(), "right");
  run.expect_screen("password_start").type("wrong\r").expect_screen("password_wrong");
  run.type("right\r").expect_screen("title").past_title().expect_screen("main_menu");
  read_day_and_check(run);
  run.type("Q").type("x");
  EXPECT_EQ(run.run().status, 0);
}

TEST(Password, ThreeWrongTriesEndTheProgramWithStatusOne) {
  ProgramRun run;
  plain_diary(run);
  lock_folder(run.dir(), "right");
  run.type("a\r").type("b\r").type("c\r");
  const ProgramEnd end = run.run();
  EXPECT_EQ(end.status, 1);
  EXPECT_FALSE(run.terminal().ran_out());
}

TEST(Password, EscAtTheStartEndsQuietly) {
  ProgramRun run;
  plain_diary(run);
  lock_folder(run.dir(), "right");
  run.type("ri");
  run.type(keys::esc);
  EXPECT_EQ(run.run(false).status, 0);
  EXPECT_FALSE(run.terminal().ran_out());
}

TEST(Password, ALockedDiaryWithoutItsKeyFileDoesNotStart) {
  ProgramRun run;
  plain_diary(run);
  lock_folder(run.dir(), "pw");
  std::filesystem::remove(run.path(std::string(diary_key::kKeyFileName)));
  const std::string day = run.read_file("12-25-93");
  run.expect_screen("password_key_gone").type("x");
  EXPECT_EQ(run.run().status, 1);
  EXPECT_EQ(run.read_file("12-25-93"), day);
}

// A change of password makes a new data key and seals every file again: the old key file,
// kept aside, with the old password opens none of them.
TEST(Password, CChangesThePasswordAndSealsEveryFileAgainUnderANewKey) {
  ProgramRun run;
  plain_diary(run);
  lock_folder(run.dir(), "old");
  const std::string old_name = hidden_day(run, "old", "12-25-93");
  const std::string day = run.read_file(old_name);
  const std::string key = run.read_file(std::string(diary_key::kKeyFileName));
  run.type("old\r").past_title().type("C").expect_screen("password_current").type("old\r");
  run.expect_screen("password_new_on_locked").type("new\r").type("new\r").type("n");
  run.expect_screen("password_changed").type("x").type("Q").type("x");
  run.run();
  // The day's name changes with the key: the old name is gone.
  const std::string new_name = hidden_day(run, "new", "12-25-93");
  EXPECT_NE(new_name, old_name);
  EXPECT_FALSE(run.exists(old_name));
  EXPECT_NE(run.read_file(new_name), day);
  EXPECT_NE(run.read_file(std::string(diary_key::kKeyFileName)), key);
  EXPECT_FALSE(opens_with(run, "old"));
  EXPECT_TRUE(opens_with(run, "new"));
  EXPECT_EQ(day_text(run, "new"), kDay);
  EXPECT_FALSE(sentence_in_folder(run));
  diary_key::Unwrapped why;
  const std::optional<SecretBytes> old_key = diary_key::unwrap(key, bytes_of("old"), why);
  ASSERT_TRUE(old_key);
  for (const std::string& name :
       {new_name, hidden_day(run, "new", "01-02-94"), std::string("QLDATES.LST")}) {
    const std::string file = run.read_file(name);
    const sealed::Opened opened = sealed::open_file(
        {reinterpret_cast<const std::uint8_t*>(file.data()), file.size()}, *old_key, name);
    EXPECT_NE(opened.result, sealed::Opened::Result::ok) << name << " opens with the old key";
  }
}

// A change cut short after some files were sealed again: the next start, with the new password,
// finishes it, and the days all read.
TEST(Password, AChangeCutShortIsFinishedAtTheNextStart) {
  FaultyFiles faulty;
  ProgramRun run(&faulty);
  plain_diary(run);
  lock_folder(run.dir(), "old");
  // The second file turned over fails to be renamed into place (the first is the key file of
  // the re-key).
  faulty.fail(FaultyFiles::Call::rename, 3, EIO);
  run.type("old\r").past_title().type("C").type("old\r").type("new-one\r").type("new-one\r");
  run.type("n").type("x").type("Q").type("x");
  run.run();
  EXPECT_TRUE(diary_key::is_rekeying(run.read_file(std::string(diary_key::kKeyFileName))));
  EXPECT_FALSE(opens_with(run, "old"));
  EXPECT_TRUE(opens_with(run, "new-one")) << "the start finishes the re-key";
  EXPECT_FALSE(diary_key::is_rekeying(run.read_file(std::string(diary_key::kKeyFileName))));
  EXPECT_EQ(day_text(run, "new-one"), kDay);
}

// Every C in one run asks for the password that the C before it left: set, changed, refused
// as it was before, then removed.
TEST(Password, EachCInOneRunTakesThePasswordTheLastOneLeft) {
  ProgramRun run;
  plain_diary(run);
  run.past_title().type("C").type("one\r").type("one\r").expect_screen("password_locked");
  // The recovery code's screen, then C again; no new code with the new password.
  run.type("x").type("x").type("C").expect_screen("password_current").type("one\r");
  run.expect_screen("password_new_on_locked").type("two\r").type("two\r").type("n");
  run.expect_screen("password_changed").type("x").check([&] {
    EXPECT_TRUE(opens_with(run, "two"));
    EXPECT_FALSE(opens_with(run, "one"));
  });
  run.type("C").type("one\r").expect_screen("password_c_wrong").type("x");
  run.type("C").type("two\r").expect_screen("password_new_on_locked").type("\r");
  run.expect_screen("password_removed").type("x");
  read_day_and_check(run);
  run.type("Q").type("x");
  EXPECT_EQ(run.run().status, 0);
  EXPECT_EQ(run.read_file("12-25-93"), kDay);
  EXPECT_FALSE(run.exists(std::string(diary_key::kKeyFileName)));
}

TEST(Password, CWithAWrongCurrentPasswordChangesNothing) {
  ProgramRun run;
  plain_diary(run);
  lock_folder(run.dir(), "old");
  const std::string key = run.read_file(std::string(diary_key::kKeyFileName));
  run.type("old\r").past_title().type("C").type("olf\r").expect_screen("password_c_wrong");
  run.type("x").type("Q").type("x");
  run.run();
  EXPECT_EQ(run.read_file(std::string(diary_key::kKeyFileName)), key);
}

TEST(Password, EnterAloneAtNewPasswordRemovesItAndTheFilesArePlainAgain) {
  ProgramRun run;
  plain_diary(run);
  lock_folder(run.dir(), "old");
  run.type("old\r").past_title().type("C").type("old\r").type("\r");
  run.expect_screen("password_removed").type("x");
  read_day_and_check(run);
  run.type("Q").type("x");
  run.run();
  EXPECT_EQ(run.read_file("QLDATES.LST"), "12-25-93\r\n01-02-94\r\n");
  EXPECT_EQ(run.read_file("12-25-93"), kDay);
  EXPECT_EQ(run.read_file("01-02-94"), "A short day.");
  EXPECT_FALSE(run.exists(std::string(diary_key::kKeyFileName)));
  EXPECT_FALSE(run.exists(std::string(diary_lock::kWorkName)));
}

TEST(Password, WritingInALockedDiaryAppendsSealedRecordsOnly) {
  ProgramRun run;
  plain_diary(run);
  lock_folder(run.dir(), "pw");
  const std::string before = run.read_file("12-25-93");
  run.type("pw\r").past_title().type("W").type("n").type("12-25-93\r").wait_seconds(1);
  run.type(" Caf\xc3\xa9 again.").type(keys::esc).type("x").type("Q").type("x");
  run.run();
  const std::string after = run.read_file("12-25-93");
  EXPECT_EQ(after.substr(0, before.size()), before) << "nothing written is rewritten";
  EXPECT_EQ(after.find("again"), std::string::npos);
  EXPECT_EQ(day_text(run, "pw"), kDay + " Caf\x82 again.");
}

TEST(Password, TypedKeysOfALockedDayAreOnTheDiskWithinASecondSealed) {
  ProgramRun run;
  plain_diary(run);
  lock_folder(run.dir(), "pw");
  run.type("pw\r").past_title().type("W").type("n").type("12-25-93\r").wait_seconds(1);
  run.type(" Typed on and on");
  for (int part = 0; part < 3; ++part) {
    run.type(" and more").wait_seconds(1.2).check([&run, part] {
      // The editor is still open: what a kill -9 now would leave.
      const std::string text = day_text(run, "pw");
      EXPECT_EQ(text.substr(kDay.size()).find(" Typed on and on"), 0u) << text;
      EXPECT_EQ(text.size(), kDay.size() + 16 + 9 * (part + 1)) << text;
      EXPECT_EQ(run.read_file("12-25-93").find("Typed"), std::string::npos);
    });
  }
  run.type(keys::esc).type("x").type("Q").type("x");
  run.run();
  EXPECT_EQ(day_text(run, "pw"), kDay + " Typed on and on and more and more and more");
}

TEST(Password, AChangedDayFileIsRefusedWithItsNoticeAndNothingOfItShows) {
  ProgramRun run;
  plain_diary(run);
  lock_folder(run.dir(), "pw");
  const std::string name = hidden_day(run, "pw", "12-25-93");
  std::string day = run.read_file(name);
  day[day.size() - 5] = static_cast<char>(day[day.size() - 5] ^ 0x20);
  run.write_file(name, day);
  run.type("pw\r").past_title().type("R").type("n").type("12-25-93\r");
  run.expect_screen("password_changed_day").type("x").expect_screen("main_menu");
  // Another day's file in its place is refused too.
  run.check([&] { run.write_file(name, run.read_file(hidden_day(run, "pw", "01-02-94"))); });
  run.type("R").type("n").type("12-25-93\r").expect_screen("password_changed_day");
  run.type("x").type("Q").type("x");
  run.run();
}

// As an unlocking that a crash cut short leaves the folder: its work file, and 01-02-94 plain
// again already.
void cut_short_unlocking(const ProgramRun& run, const std::string& password) {
  const std::string key_file = run.read_file(std::string(diary_key::kKeyFileName));
  diary_key::Unwrapped why;
  std::optional<SecretBytes> data_key = diary_key::unwrap(key_file, bytes_of(password), why);
  ASSERT_TRUE(data_key);
  work_file::Work work;
  work.direction = work_file::Direction::unlock;
  const std::pair<std::string, std::string> files[] = {{"12-25-93", kDay},
                                                       {"01-02-94", "A short day."},
                                                       {"QLDATES.LST", "12-25-93\r\n01-02-94\r\n"}};
  for (const auto& [name, bytes] : files)
    work.files.push_back({name, work_file::hash_of(*data_key, name, bytes)});
  run.write_file(std::string(diary_lock::kWorkName), work_file::seal(work, *data_key, key_file));
  run.write_file("01-02-94", "A short day.");
}

TEST(Password, AnUnlockingCutShortAsksAndYFinishesRemovingThePassword) {
  ProgramRun run;
  plain_diary(run);
  lock_folder(run.dir(), "pw");
  cut_short_unlocking(run, "pw");
  run.type("pw\r").expect_screen("password_unlock_cut_short").type("x").type("y");
  run.expect_screen("title").past_title().type("Q").type("x");
  EXPECT_EQ(run.run().status, 0);
  EXPECT_FALSE(run.exists(std::string(diary_key::kKeyFileName)));
  EXPECT_FALSE(run.exists(std::string(diary_lock::kWorkName)));
  EXPECT_EQ(run.read_file("12-25-93"), kDay);
  EXPECT_EQ(run.read_file("QLDATES.LST"), "12-25-93\r\n01-02-94\r\n");
}

TEST(Password, AnUnlockingCutShortAndNPutsThePasswordBack) {
  ProgramRun run;
  plain_diary(run);
  lock_folder(run.dir(), "pw");
  cut_short_unlocking(run, "pw");
  run.type("pw\r").type("N").expect_screen("title").past_title();
  read_day_and_check(run);
  run.type("Q").type("x");
  EXPECT_EQ(run.run().status, 0);
  EXPECT_FALSE(run.exists(std::string(diary_lock::kWorkName)));
  EXPECT_EQ(run.read_file("01-02-94").find("short"), std::string::npos) << "sealed again";
  EXPECT_FALSE(sentence_in_folder(run));
  EXPECT_EQ(day_text(run, "pw"), kDay);
}

TEST(Password, AWorkFileTheDiaryDidNotSealIsRefusedAndNothingIsTurned) {
  ProgramRun run;
  plain_diary(run);
  lock_folder(run.dir(), "pw");
  run.write_file(std::string(diary_lock::kWorkName), "unlock\r\n");
  const std::string day = run.read_file("12-25-93");
  run.type("pw\r").expect_screen("password_foreign_work").type("x");
  EXPECT_EQ(run.run().status, 1);
  EXPECT_EQ(run.read_file("12-25-93"), day);
  EXPECT_TRUE(run.exists(std::string(diary_key::kKeyFileName)));
}

TEST(Password, PlainFilesInALockedDiaryAreNamedAtTheStartAndLeftAlone) {
  ProgramRun run;
  plain_diary(run);
  lock_folder(run.dir(), "pw");
  run.write_file("03-03-94", "Planted.");
  run.type("pw\r").expect_screen("password_plain_files").type("x").expect_screen("title");
  run.past_title().type("Q").type("x");
  EXPECT_EQ(run.run().status, 0);
  EXPECT_EQ(run.read_file("03-03-94"), "Planted.");
}

TEST(Password, AChangedIndexIsSaidByLAndNeverTakenForNoDates) {
  for (const bool cut_to_header : {false, true}) {
    ProgramRun run;
    plain_diary(run);
    lock_folder(run.dir(), "pw");
    std::string index = run.read_file("QLDATES.LST");
    if (cut_to_header) {
      index.resize(24);
    } else {
      index[30] = static_cast<char>(index[30] ^ 1);
    }
    run.write_file("QLDATES.LST", index);
    run.type("pw\r").past_title().type("L").check([&] {
      EXPECT_EQ(text_at(run.screen(), 12, 16, 50),
                "The date list has been changed and cannot be read.");
      EXPECT_EQ(row_text(run.screen(), 12).find("no dates"), std::string::npos);
    });
    run.type("x").expect_screen("main_menu").type("Q").type("x");
    EXPECT_EQ(run.run().status, 0);
  }
}

TEST(Password, ATornSaveIsSaidOnceWhenTheDayIsRead) {
  ProgramRun run;
  plain_diary(run);
  lock_folder(run.dir(), "pw");
  // Part of a record after the last whole one: its length, then fewer bytes than it says.
  const std::string name = hidden_day(run, "pw", "12-25-93");
  run.write_file(name, run.read_file(name) + std::string("\x50\0\0\0abcdefgh", 12));
  run.type("pw\r").past_title().type("R").type("n").type("12-25-93\r").check([&] {
    EXPECT_EQ(row_text(run.screen(), 22)
                  .find("The end of this day's last save was cut short by a "
                        "crash."),
              11u);
    EXPECT_EQ(text_at(run.screen(), 3, 5, 7), "Notes: ");
  });
  run.type("x").check(
      [&] { EXPECT_NE(row_text(run.screen(), 22).find("End Of File"), std::string::npos); });
  run.type("x").type("R").type("n").type("12-25-93\r").check([&] {
    EXPECT_NE(row_text(run.screen(), 22).find("End Of File"), std::string::npos) << "said once";
  });
  run.type("x").type("Q").type("x");
  run.run();
}

}  // namespace
}  // namespace quillbox::support
