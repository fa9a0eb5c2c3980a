// The key file and the locking work: the password wraps the data key, a wrong one is told
// apart, and a crash at every step of locking and unlocking leaves a diary that the next start
// finishes, with every day's text whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "files/files.h"
#include "files/whole_files.h"
#include "lock/diary_key.h"
#include "lock/diary_lock.h"
#include "lock/hidden_names.h"
#include "lock/sealed_files.h"
#include "lock/sealed_records.h"
#include "lock/work_file.h"
#include "store/diary_names.h"
#include "support/bytes_of.h"
#include "support/faulty_files.h"
#include "support/temp_folder.h"

namespace quillbox {
namespace {

using support::bytes_of;
using support::FaultyFiles;

// The diary every test starts from: three days in the index, one day file without an index
// line, and a file of the folder that is no part of the diary.
const std::map<std::string, std::string> kDiary = {
    {"QLDATES.LST", "12-25-93\r\n01-01-94\r\n03-04-94\r\n"},
    {"12-25-93",
     "Snow on the roof, a fire in the grate.\r\x1d\x1d"
     "ate."},
    {"01-01-94", "New year: I shall write every day."},
    {"03-04-94", ""},
    {"02-02-94", "Groundhog day, found without its index line."},
};
const std::string kSentence = "a fire in the grate";

struct CrashHere {};

class DiaryLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& [name, text] : kDiary)
      folder_.write(name, text);
    folder_.write("notes.txt", "not the diary's: " + kSentence);
  }

  std::string key_file(const SecretBytes& data_key, const std::string& password) {
    return diary_key::wrap(data_key, bytes_of(password), diary_key::smallest());
  }

  // Every day's text as the diary reads it now: through a sealed seam when there is a key file.
  std::map<std::string, std::string> days() {
    SealedFiles seam;
    int error = 0;
    std::optional<std::string> key = diary_key::read(host_file_calls(), folder_.path(), error);
    if (key) {
      diary_key::Unwrapped why;
      std::optional<SecretBytes> data = diary_key::unwrap(*key, bytes_of(password_), why);
      EXPECT_TRUE(data);
      if (!data) return {};
      seam.seal(
          folder_.path(), [](std::string_view n) { return !diary_lock::is_lock_work_name(n); },
          std::move(*data));
    }
    Files files(folder_.path(), &seam);
    std::map<std::string, std::string> out;
    for (const auto& [name, text] : kDiary) {
      files.open_file("i", 1, name);
      std::string got;
      for (int b = files.next_byte(1); b >= 0; b = files.next_byte(1))
        got.push_back(char(b));
      files.close_file(1);
      out[name] = got;
    }
    return out;
  }

  bool sentence_on_disk_outside_notes() {
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
      if (entry.path().filename() == "notes.txt") continue;
      if (support::read_file(entry.path()).find(kSentence) != std::string::npos) return true;
    }
    return false;
  }

  // The temporary files of a replace in the folder (NAME.QLTMP of a day, NAME.NEW of the key
  // file and the work file).
  std::vector<std::string> temporaries() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
      const std::string name = entry.path().filename().string();
      if (name.ends_with(diary_lock::kTemporaryEnd) || name.ends_with(".NEW"))
        names.push_back(name);
    }
    return names;
  }

  // The folder's names, in order.
  std::vector<std::string> listing() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // What a listing of the folder shows: locked under `key`, the key file, the index, the file
  // that is no part of the diary and each day by its hidden name; plain, the days' own names.
  std::vector<std::string> listing_of(const SecretBytes* key) const {
    std::vector<std::string> names = {"QLDATES.LST", "notes.txt"};
    if (key != nullptr) names.emplace_back(diary_key::kKeyFileName);
    for (const auto& [name, text] : kDiary) {
      if (name == "QLDATES.LST") continue;
      names.push_back(key != nullptr ? hidden_names::hidden_name_of(*key, name) : name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // The way the work file left in the folder goes, if it is there and opens.
  std::optional<work_file::Direction> work_direction() {
    if (!folder_.exists(std::string(diary_lock::kWorkName))) return std::nullopt;
    const std::optional<work_file::Work> work =
        work_file::open(folder_.read(std::string(diary_lock::kWorkName)), data_key_, key_file_);
    if (!work) return std::nullopt;
    return work->direction;
  }

  // What a start does with the work a crash left: finishes it with the password's key.
  void start_again() {
    int error = 0;
    std::optional<std::string> key = diary_key::read(host_file_calls(), folder_.path(), error);
    if (!key) {
      diary_lock::clear_stale_work(host_file_calls(), folder_.path());
      return;
    }
    diary_key::Unwrapped why;
    std::optional<SecretBytes> data = diary_key::unwrap(*key, bytes_of(password_), why);
    ASSERT_TRUE(data);
    diary_lock::Work work =
        diary_lock::pending_work(host_file_calls(), folder_.path(), *data, *key);
    ASSERT_NE(work, diary_lock::Work::foreign);
    if (work == diary_lock::Work::none) return;
    ASSERT_EQ(diary_lock::finish(host_file_calls(), folder_.path(), work, *data, *key, nullptr), 0);
  }

  int lock(HostFiles& host) {
    bool undone = false;
    return diary_lock::lock(host, folder_.path(), data_key_, key_file_, nullptr, undone);
  }

  int unlock(HostFiles& host) {
    return diary_lock::unlock(host, folder_.path(), data_key_, key_file_, nullptr);
  }

  support::TempFolder folder_{"quillbox-lock"};
  std::string password_ = "correct horse";
  SecretBytes data_key_ = diary_key::new_data_key();
  std::string key_file_ = key_file(data_key_, password_);
};

TEST_F(DiaryLockTest, ThePasswordOpensTheKeyFileAndAWrongOneIsToldApart) {
  const std::string file = key_file(data_key_, "correct horse");
  ASSERT_EQ(file.size(), diary_key::kKeyFileSize);
  diary_key::Unwrapped why;
  std::optional<SecretBytes> opened = diary_key::unwrap(file, bytes_of("correct horse"), why);
  ASSERT_TRUE(opened);
  EXPECT_EQ(why, diary_key::Unwrapped::ok);
  EXPECT_EQ(std::string(opened->data(), opened->data() + opened->size()),
            std::string(data_key_.data(), data_key_.data() + data_key_.size()));
  EXPECT_FALSE(diary_key::unwrap(file, bytes_of("correct horsf"), why));
  EXPECT_EQ(why, diary_key::Unwrapped::wrong_password);
  std::string raised = file;
  raised[8] = static_cast<char>(raised[8] + 1);  // the limits are bound too
  EXPECT_FALSE(diary_key::unwrap(raised, bytes_of("correct horse"), why));
  EXPECT_EQ(why, diary_key::Unwrapped::wrong_password);
  EXPECT_FALSE(diary_key::unwrap(file.substr(1), bytes_of("correct horse"), why));
  EXPECT_EQ(why, diary_key::Unwrapped::not_a_key_file);
}

TEST_F(DiaryLockTest, ANewPasswordGetsAtLeastTheModerateLimitsStoredInItsFile) {
  const diary_key::Limits moderate = diary_key::moderate();
  EXPECT_GE(moderate.memory, 256u << 20);
  EXPECT_GE(moderate.operations, 3u);
  const std::string file = key_file(data_key_, "x");
  EXPECT_EQ(diary_key::limits_of(file).operations, diary_key::smallest().operations);
  EXPECT_EQ(diary_key::limits_of(file).memory, diary_key::smallest().memory);
}

TEST_F(DiaryLockTest, ChangingThePasswordRewritesTheKeyFileAlone) {
  ASSERT_EQ(lock(host_file_calls()), 0);
  const std::string day = folder_.read("12-25-93");
  ASSERT_EQ(host_files::replace_file(host_file_calls(), folder_.path(), diary_key::kKeyFileName,
                                     key_file(data_key_, "new one")),
            0);
  EXPECT_EQ(folder_.read("12-25-93"), day);
  EXPECT_FALSE(folder_.exists("QLPASS.KEY.NEW"));
  password_ = "new one";
  EXPECT_EQ(days(), kDiary);
}

TEST_F(DiaryLockTest, LockingSealsEveryDiaryFileAndUnlockingGivesBackThePlainFiles) {
  ASSERT_EQ(lock(host_file_calls()), 0);
  EXPECT_EQ(listing(), listing_of(&data_key_)) << "no date shows";
  for (const std::string& name : listing()) {
    EXPECT_FALSE(is_date_form(name)) << name;
    if (name.ends_with(".qld")) {
      EXPECT_GT(name.size(), kLongestDayName) << name;
    }
  }
  EXPECT_FALSE(sentence_on_disk_outside_notes());
  EXPECT_FALSE(folder_.exists(std::string(diary_lock::kWorkName)));
  EXPECT_EQ(folder_.read("notes.txt"), "not the diary's: " + kSentence);
  EXPECT_EQ(days(), kDiary);
  ASSERT_EQ(unlock(host_file_calls()), 0);
  for (const auto& [name, text] : kDiary)
    EXPECT_EQ(folder_.read(name), text) << name;
  EXPECT_EQ(listing(), listing_of(nullptr)) << "the days' own names back";
  EXPECT_FALSE(folder_.exists(std::string(diary_key::kKeyFileName)));
  EXPECT_FALSE(folder_.exists(std::string(diary_lock::kWorkName)));
}

// The same day has the same hidden name under the same data key wherever it is locked, another
// under another key; the name has a form no date takes.
TEST_F(DiaryLockTest, AHiddenNameIsTheSameForTheSameDayAndKeyAndNoDatesForm) {
  const SecretBytes other = diary_key::new_data_key();
  const std::string name = hidden_names::hidden_name_of(data_key_, "12-25-93");
  EXPECT_EQ(hidden_names::hidden_name_of(data_key_, "12-25-93"), name);
  EXPECT_EQ(hidden_names::hidden_name_of(data_key_, "12-25-93.abc"),
            hidden_names::hidden_name_of(data_key_, "12-25-93.ABC"))
      << "the name as the records bind it, in capitals";
  EXPECT_NE(hidden_names::hidden_name_of(data_key_, "12-26-93"), name);
  EXPECT_NE(hidden_names::hidden_name_of(other, "12-25-93"), name);
  EXPECT_TRUE(is_hidden_day_name(name));
  EXPECT_EQ(name.size(), 36U);
  EXPECT_TRUE(name.ends_with(".qld"));
  for (const char* not_hidden :
       {"12-25-93", "QLDATES.LST", "QLPASS.KEY", "ABCDEFGH.QLD",
        "abcdefghijklmnopqrstuvwxyz234567.QLD", "abcdefghijklmnopqrstuvwxyz234561.qld"}) {
    EXPECT_FALSE(is_hidden_day_name(not_hidden)) << not_hidden;
  }
}

// A day written through the sealed seam, new or old, stands under its hidden name only.
TEST_F(DiaryLockTest, ADayWrittenLockedBearsItsHiddenName) {
  ASSERT_EQ(lock(host_file_calls()), 0);
  {
    SealedFiles seam;
    SecretBytes key(data_key_.size());
    std::copy(data_key_.data(), data_key_.data() + data_key_.size(), key.data());
    seam.seal(
        folder_.path(), [](std::string_view n) { return !diary_lock::is_lock_work_name(n); },
        std::move(key));
    Files files(folder_.path(), &seam);
    for (const char* day : {"04-04-94", "01-01-94"}) {
      files.open_file("a", 1, day);
      files.write_text(1, " Written locked.");
      files.close_file(1);
    }
  }
  std::vector<std::string> expected = listing_of(&data_key_);
  expected.push_back(hidden_names::hidden_name_of(data_key_, "04-04-94"));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listing(), expected);
  ASSERT_EQ(unlock(host_file_calls()), 0);
  EXPECT_EQ(folder_.read("04-04-94"), " Written locked.") << "named back by its date";
  EXPECT_EQ(folder_.read("01-01-94"), "New year: I shall write every day. Written locked.");
}

TEST_F(DiaryLockTest, AFailedLockingIsUndone) {
  FaultyFiles faulty;
  faulty.fail(FaultyFiles::Call::rename, 4, ENOSPC);  // the work file, the key file, two days
  EXPECT_EQ(lock(faulty), ENOSPC);
  for (const auto& [name, text] : kDiary)
    EXPECT_EQ(folder_.read(name), text) << name;
  EXPECT_FALSE(folder_.exists(std::string(diary_key::kKeyFileName)));
  EXPECT_FALSE(folder_.exists(std::string(diary_lock::kWorkName)));
}

// The calls that change the disk, where a crash is put before each in turn.
const FaultyFiles::Call kChanges[] = {FaultyFiles::Call::open,   FaultyFiles::Call::pwrite,
                                      FaultyFiles::Call::fsync,  FaultyFiles::Call::rename,
                                      FaultyFiles::Call::unlink, FaultyFiles::Call::close};

// Runs `work` with a crash before the nth call that changes the disk; false when the work made
// fewer calls than that (it ran to its end).
bool crash_before(int nth, const std::function<void(HostFiles&)>& work) {
  FaultyFiles faulty;
  int seen = 0;
  for (FaultyFiles::Call call : kChanges) {
    faulty.before_each(call, [&] {
      if (++seen == nth) throw CrashHere{};
    });
  }
  try {
    work(faulty);
  } catch (const CrashHere&) {
    return true;
  }
  return false;
}

TEST_F(DiaryLockTest, ACrashAtEveryStepOfLockingLeavesADiaryTheNextStartFinishes) {
  int steps = 0;
  for (int nth = 1; nth < 500; ++nth) {
    SetUp();
    std::filesystem::remove(folder_.path(std::string(diary_key::kKeyFileName)));
    const bool crashed = crash_before(nth, [&](HostFiles& host) { lock(host); });
    start_again();
    EXPECT_EQ(days(), kDiary) << "crash before step " << nth;
    EXPECT_EQ(temporaries(), std::vector<std::string>{}) << "crash before step " << nth;
    const bool locked = folder_.exists(std::string(diary_key::kKeyFileName));
    if (locked) {
      EXPECT_FALSE(sentence_on_disk_outside_notes()) << "crash before step " << nth;
    }
    EXPECT_EQ(listing(), listing_of(locked ? &data_key_ : nullptr)) << "crash before step " << nth;
    EXPECT_FALSE(folder_.exists(std::string(diary_lock::kWorkName))) << nth;
    if (!crashed) break;
    ++steps;
  }
  EXPECT_GT(steps, 20);
}

TEST_F(DiaryLockTest, ACrashAtEveryStepOfUnlockingLeavesADiaryTheNextStartFinishes) {
  int steps = 0;
  for (int nth = 1; nth < 500; ++nth) {
    SetUp();
    std::filesystem::remove(folder_.path(std::string(diary_key::kKeyFileName)));
    ASSERT_EQ(lock(host_file_calls()), 0);
    const bool crashed = crash_before(nth, [&](HostFiles& host) { unlock(host); });
    // Once the work file says so, the unlock is what the next start finishes: the diary ends
    // plain, never locked again.
    const bool unlocking = work_direction() == work_file::Direction::unlock;
    start_again();
    EXPECT_EQ(days(), kDiary) << "crash before step " << nth;
    EXPECT_EQ(temporaries(), std::vector<std::string>{}) << "crash before step " << nth;
    if (unlocking) {
      EXPECT_FALSE(folder_.exists(std::string(diary_key::kKeyFileName)))
          << "crash before step " << nth;
    }
    const bool locked = folder_.exists(std::string(diary_key::kKeyFileName));
    if (locked) {
      EXPECT_FALSE(sentence_on_disk_outside_notes()) << "crash before step " << nth;
    }
    EXPECT_EQ(listing(), listing_of(locked ? &data_key_ : nullptr)) << "crash before step " << nth;
    if (!crashed) break;
    ++steps;
  }
  EXPECT_GT(steps, 20);
}

// A re-key gives every day the new key's name and leaves none of the old ones, also when a
// crash cuts it short at any step and it is run again (as the next start does, with both keys).
TEST_F(DiaryLockTest, ACrashAtEveryStepOfARekeyIsFinishedAndTheOldNamesAreGone) {
  int steps = 0;
  for (int nth = 1; nth < 500; ++nth) {
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path()))
      std::filesystem::remove(entry.path());
    SetUp();
    data_key_ = diary_key::new_data_key();
    key_file_ = key_file(data_key_, password_);
    ASSERT_EQ(lock(host_file_calls()), 0);
    const std::vector<std::string> before = listing();
    SecretBytes new_key = diary_key::new_data_key();
    const bool crashed = crash_before(nth, [&](HostFiles& host) {
      diary_lock::rekey(host, folder_.path(), data_key_, new_key, nullptr);
    });
    ASSERT_EQ(diary_lock::rekey(host_file_calls(), folder_.path(), data_key_, new_key, nullptr), 0)
        << nth;
    ASSERT_EQ(host_files::replace_file(host_file_calls(), folder_.path(), diary_key::kKeyFileName,
                                       key_file(new_key, password_)),
              0);
    EXPECT_EQ(listing(), listing_of(&new_key)) << "crash before step " << nth;
    for (const std::string& name : before) {
      if (name.ends_with(".qld")) {
        EXPECT_FALSE(folder_.exists(name)) << nth;
      }
    }
    EXPECT_EQ(days(), kDiary) << "crash before step " << nth;
    if (!crashed) break;
    ++steps;
  }
  EXPECT_GT(steps, 20);
}

}  // namespace
}  // namespace quillbox
