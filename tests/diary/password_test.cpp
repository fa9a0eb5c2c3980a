// The password, run whole on the virtual terminal: C sets, changes and removes it, a locked
// diary asks for it before the title, and after each the folder holds no typed word in the
// clear.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <span>

#include "basics/secret_bytes.h"
#include "lock/diary_key.h"
#include "lock/diary_lock.h"
#include "lock/diary_vault.h"
#include "lock/sealed_files.h"
#include "lock/work_file.h"
#include "support/core_dumps_possible.h"
#include "support/faulty_files.h"
#include "support/program_run.h"

namespace quillbox::support {
namespace {

int bells(const std::string& output) {
  return static_cast<int>(std::count(output.begin(), output.end(), '\x07'));
}

std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A sentence as it was typed: its code page 437 bytes (é is 0x82), as a day file holds them.
const std::string kSentence = "Le caf\x82 du coin ferme \x85 midi";
const std::string kDay = "Notes: " + kSentence + "\rand a second line.";

void plain_diary(ProgramRun& run) {
  run.write_file("QLDATES.LST", "12-25-93\r\n01-02-94\r\n");
  run.write_file("12-25-93", kDay);
  run.write_file("01-02-94", "A short day.");
}

// Whether any file of the folder holds the sentence's bytes.
bool sentence_in_folder(const ProgramRun& run) {
  for (const auto& entry : std::filesystem::directory_iterator(run.dir())) {
    if (read_file(entry.path()).find(kSentence) != std::string::npos) return true;
    if (read_file(entry.path()).find("second line") != std::string::npos) return true;
  }
  return false;
}

// Locks the run's folder under `password`, as C would.
void lock_folder(const ProgramRun& run, const std::string& password) {
  SealedFiles seam;
  DiaryVault vault(seam, run.dir(), diary_key::smallest());
  ASSERT_EQ(vault.lock(bytes_of(password), nullptr), 0);
}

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
  if (vault.locked_at_start()) {
    EXPECT_EQ(vault.open(bytes_of(password), error), DiaryVault::Opened::ok);
  }
  Files files(run.dir(), &seam);
  files.open_file("i", 1, "12-25-93");
  std::string out;
  for (int b = files.next_byte(1); b >= 0; b = files.next_byte(1))
    out.push_back(char(b));
  return out;
}

// R, N, the date, and the day's first line on the screen.
void read_day_and_check(ProgramRun& run) {
  run.type("R").type("n").type("12-25-93\r").check([&] {
    EXPECT_EQ(text_at(run.screen(), 3, 5, 7), "Notes: ");
  });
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
  run.type("x").expect_screen("main_menu");
  // Everything else is as for a plain diary: the day reads back.
  read_day_and_check(run);
  run.type("Q").type("x");
  EXPECT_EQ(run.run().status, 0);
  EXPECT_FALSE(sentence_in_folder(run));
  EXPECT_TRUE(opens_with(run, "secret"));
  EXPECT_EQ(day_text(run, "secret"), kDay);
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
  run.type("x").type("Q").type("x");
  run.run();
  EXPECT_NE(shown.find("Locking the diary: 30 of 41 files"), std::string::npos) << shown;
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
  EXPECT_FALSE(run.exists(std::string(diary_key::kKeyFileName)));
  EXPECT_EQ(run.read_file("12-25-93"), kDay);
}

TEST(Password, EscOrEnterAloneLeaveThePlainDiaryPlain) {
  ProgramRun run;
  plain_diary(run);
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
  lock_folder(run, "right");
  run.expect_screen("password_start").type("wrong\r").expect_screen("password_wrong");
  run.type("right\r").expect_screen("title").past_title().expect_screen("main_menu");
  read_day_and_check(run);
  run.type("Q").type("x");
  EXPECT_EQ(run.run().status, 0);
}

TEST(Password, ThreeWrongTriesEndTheProgramWithStatusOne) {
  ProgramRun run;
  plain_diary(run);
  lock_folder(run, "right");
  run.type("a\r").type("b\r").type("c\r");
  const ProgramEnd end = run.run();
  EXPECT_EQ(end.status, 1);
  EXPECT_FALSE(run.terminal().ran_out());
}

TEST(Password, EscAtTheStartEndsQuietly) {
  ProgramRun run;
  plain_diary(run);
  lock_folder(run, "right");
  run.type("ri");
  run.type(keys::esc);
  EXPECT_EQ(run.run(false).status, 0);
  EXPECT_FALSE(run.terminal().ran_out());
}

TEST(Password, ALockedDiaryWithoutItsKeyFileDoesNotStart) {
  ProgramRun run;
  plain_diary(run);
  lock_folder(run, "pw");
  std::filesystem::remove(run.path(std::string(diary_key::kKeyFileName)));
  const std::string day = run.read_file("12-25-93");
  run.expect_screen("password_key_gone").type("x");
  EXPECT_EQ(run.run().status, 1);
  EXPECT_EQ(run.read_file("12-25-93"), day);
}

TEST(Password, CChangesThePasswordAndRewritesTheKeyFileAlone) {
  ProgramRun run;
  plain_diary(run);
  lock_folder(run, "old");
  const std::string day = run.read_file("12-25-93");
  const std::string key = run.read_file(std::string(diary_key::kKeyFileName));
  run.type("old\r").past_title().type("C").expect_screen("password_current").type("old\r");
  run.expect_screen("password_new_on_locked").type("new\r").type("new\r");
  run.expect_screen("password_changed").type("x").type("Q").type("x");
  run.run();
  EXPECT_EQ(run.read_file("12-25-93"), day);
  EXPECT_NE(run.read_file(std::string(diary_key::kKeyFileName)), key);
  EXPECT_FALSE(opens_with(run, "old"));
  EXPECT_TRUE(opens_with(run, "new"));
  EXPECT_FALSE(sentence_in_folder(run));
}

// Every C in one run asks for the password that the C before it left: set, changed, refused
// as it was before, then removed.
TEST(Password, EachCInOneRunTakesThePasswordTheLastOneLeft) {
  ProgramRun run;
  plain_diary(run);
  run.past_title().type("C").type("one\r").type("one\r").expect_screen("password_locked");
  run.type("x").type("C").expect_screen("password_current").type("one\r");
  run.expect_screen("password_new_on_locked").type("two\r").type("two\r");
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
  lock_folder(run, "old");
  const std::string key = run.read_file(std::string(diary_key::kKeyFileName));
  run.type("old\r").past_title().type("C").type("olf\r").expect_screen("password_c_wrong");
  run.type("x").type("Q").type("x");
  run.run();
  EXPECT_EQ(run.read_file(std::string(diary_key::kKeyFileName)), key);
}

TEST(Password, EnterAloneAtNewPasswordRemovesItAndTheFilesArePlainAgain) {
  ProgramRun run;
  plain_diary(run);
  lock_folder(run, "old");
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
  lock_folder(run, "pw");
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
  lock_folder(run, "pw");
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
  lock_folder(run, "pw");
  std::string day = run.read_file("12-25-93");
  day[day.size() - 5] = static_cast<char>(day[day.size() - 5] ^ 0x20);
  run.write_file("12-25-93", day);
  run.type("pw\r").past_title().type("R").type("n").type("12-25-93\r");
  run.expect_screen("password_changed_day").type("x").expect_screen("main_menu");
  // Another day's file in its place is refused too.
  run.check([&] { run.write_file("12-25-93", run.read_file("01-02-94")); });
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
  lock_folder(run, "pw");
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
  lock_folder(run, "pw");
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
  lock_folder(run, "pw");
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
  lock_folder(run, "pw");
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
    lock_folder(run, "pw");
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
  lock_folder(run, "pw");
  // Part of a record after the last whole one: its length, then fewer bytes than it says.
  run.write_file("12-25-93", run.read_file("12-25-93") + std::string("\x50\0\0\0abcdefgh", 12));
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
