// A locked diary against someone who can write to its folder (a sync service, a shared drive, a
// backup disk): each plant in one table, with what the start, a read or the password's work
// then does, what the user is told, and the folder's bytes before and after.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <span>
#include <string>

#include "basics/run_error.h"
#include "files/files.h"
#include "lock/diary_key.h"
#include "lock/diary_lock.h"
#include "lock/diary_vault.h"
#include "lock/hidden_names.h"
#include "lock/lock_words.h"
#include "lock/sealed_files.h"
#include "lock/sealed_records.h"
#include "store/diary_names.h"
#include "support/bytes_of.h"
#include "support/run_error_of.h"
#include "support/temp_folder.h"

namespace quillbox {
namespace {

using support::bytes_of;

namespace fs = std::filesystem;
using Folder = std::map<std::string, std::string>;

const std::string kPassword = "correct horse";
const Folder kPlain = {
    {"QLDATES.LST", "12-25-93\r\n01-02-94\r\n"},
    {"12-25-93", "Snow on the roof, a fire in the grate."},
    {"01-02-94", "Back to work."},
};

// The table's plants and acts use the fixture's members.
class LockAttacks : public ::testing::Test {
 public:
  // Writes the plain files without clearing the folder first, so a test that calls it again must
  // empty the folder itself.
  void SetUp() override {
    for (const auto& [name, text] : kPlain)
      folder_.write(name, text);
  }

  // Locks the folder through a seam and a vault of its own, which are gone on return; a later
  // start() therefore has only the folder's files to go by. A failed ASSERT here leaves this
  // method, not the test that called it.
  void lock() {
    SealedFiles seam;
    DiaryVault vault(seam, folder_.path(), diary_key::smallest());
    ASSERT_EQ(vault.lock(bytes_of(kPassword), nullptr), 0);
    keep_key(seam.key());
    // Must be read before the append below: it is the day with one record, a genuine file under
    // the right key that is merely out of date.
    first_save_ = folder_.read(hidden_of("01-02-94"));
    // A second save of a day, so that it holds two records.
    Files files(folder_.path(), &seam);
    files.open_file("a", 1, "01-02-94");
    files.write_text(1, " Then home.");
    files.close_file(1);
  }

  // Keeps names and bytes only. Whether an entry is a link does not show here, so the link test
  // checks that separately.
  Folder snapshot() const {
    Folder out;
    for (const auto& entry : fs::directory_iterator(folder_.path()))
      out[entry.path().filename().string()] = support::read_file(entry.path());
    return out;
  }

  // What a start says: the vault's refusal, the plain files it names, or "opened".
  std::string start(const std::string& password = kPassword) {
    // Each start builds a new vault on the shared seam, as a fresh run would. Both stay in the
    // fixture, so read() and remove_password() go on from what was opened here.
    vault_ = std::make_unique<DiaryVault>(seam_, folder_.path(), diary_key::smallest());
    if (!vault_->locked_at_start()) return "plain";
    if (vault_->key_file_missing())
      return "The diary is locked, and its key file QLPASS.KEY is gone.";
    int error = 0;
    // The fourth argument lets open change the folder where it has to; the test of the first
    // version passes false and gets EAGAIN instead.
    switch (vault_->open(bytes_of(password), error, nullptr, true, [] { return true; })) {
      case DiaryVault::Opened::ok:
        keep_key(seam_.key());
        // Plain files do not stop the opening: the result is still ok, and they are told through
        // the report. Such a start does not answer "opened".
        if (!vault_->report().left_plain.empty()) {
          return lock_words::plain_files(vault_->report().left_plain);
        }
        return "opened";
      case DiaryVault::Opened::wrong_password:
        return "wrong password";
      case DiaryVault::Opened::refused:
        return lock_words::refusal(vault_->report(), "nothing was changed");
      case DiaryVault::Opened::foreign_key:
        return "The key file QLPASS.KEY is not this diary's own.";
      case DiaryVault::Opened::failed:
        return "failed " + std::to_string(error);
    }
    return {};
  }

  // What reading a file of the opened diary says (its bytes when it reads).
  std::string read(const std::string& name) {
    Files files(folder_.path(), &seam_);
    std::string out;
    // Catches the run error of any step, the opening included, as a number; 0 means that the whole
    // file was read.
    const int error = support::error_of([&] {
      files.open_file("i", 1, name);
      for (int b = files.next_byte(1); b >= 0; b = files.next_byte(1))
        out.push_back(static_cast<char>(b));
      files.close_file(1);
    });
    // One error number serves for the index and the days, so the name decides which words are
    // expected.
    const bool index = name == "QLDATES.LST";
    if (error == err::sealed_file_changed) {
      return std::string(index ? kChangedIndexWords : kChangedFileWords);
    }
    if (error == err::sealed_file_older) return std::string(kOlderFileWords);
    if (error != 0) return "error " + std::to_string(error);
    return out;
  }

  // A start, and then a read of `name` in what it opened.
  std::string start_then_read(const std::string& name) {
    // Kept in a statement of its own because the operands of + have no fixed order, and the start
    // must come before the read.
    const std::string started = start();
    return started + " / " + read(name);
  }

  std::string remove_password() {
    // Goes on only from a clean opening: a start that names plain files also ends here as "not
    // opened".
    if (start() != "opened") return "not opened";
    const int error = vault_->remove(nullptr);
    // A refusal is not a system error: its reason is in the vault's report, while other values are
    // shown as error numbers.
    if (error == diary_lock::kRefused) {
      return lock_words::refusal(vault_->report(), "the password stays");
    }
    return error == 0 ? "removed" : "failed " + std::to_string(error);
  }

  // The name the day file `plain` bears in the folder locked last.
  std::string hidden_of(const std::string& plain) const {
    // Needs key_, so lock() or a start that opened must have run before. Each lock draws a new
    // data key, so the names differ from one locking to the next.
    return hidden_names::hidden_name_of(key_, plain);
  }
  // Copies the bytes into a buffer of the fixture's own, so that the key outlives the seam it came
  // from.
  void keep_key(const SecretBytes& key) {
    key_ = SecretBytes(key.size());
    std::copy(key.data(), key.data() + key.size(), key_.data());
  }

  SecretBytes key_;
  support::TempFolder folder_{"quillbox-attacks"};
  std::string first_save_;  // a day as the locking left it, before its second save
  SealedFiles seam_;
  // Declared after seam_, so it is destroyed before the seam it works on.
  std::unique_ptr<DiaryVault> vault_;
};

// Works on its own copy and returns it; `at` must lie inside the string. Bit 3, say, toggles the
// value 8 in that byte.
std::string flipped(std::string bytes, std::size_t at, int bit = 0) {
  bytes[at] = static_cast<char>(bytes[at] ^ (1 << bit));
  return bytes;
}

// One row: plant changes a freshly locked folder, act does what a user would do next, and told is
// the exact answer expected.
struct Attack {
  const char* what;
  std::function<void(LockAttacks&, support::TempFolder&)> plant;
  std::function<std::string(LockAttacks&)> act;
  std::string told;  // and the folder's bytes after the act are those after the plant
};

// Built before any test runs, so the rows hold functions that get the fixture and its folder when
// called, not values taken from them.
const std::vector<Attack> kAttacks = {
    {"a plain work file saying unlock",
     [](LockAttacks&, support::TempFolder& f) { f.write("QLWORK.JNL", "unlock\r\n"); },
     [](LockAttacks& t) { return t.start(); },
     "The diary's unfinished work file is not its own; nothing was changed."},
    {"a plain work file beside planted plain days and index",
     [](LockAttacks&, support::TempFolder& f) {
       // The planted index names the planted day, so the two agree with each other; the start must
       // still refuse because of the work file.
       f.write("QLWORK.JNL", "lock\r\n");
       f.write("03-03-94", "Planted.");
       f.write("QLDATES.LST", "03-03-94\r\n");
     },
     [](LockAttacks& t) { return t.start(); },
     "The diary's unfinished work file is not its own; nothing was changed."},
    {"planted plain files and no work file",
     [](LockAttacks&, support::TempFolder& f) { f.write("03-03-94", "Planted."); },
     [](LockAttacks& t) { return t.start_then_read("03-03-94"); },
     // Told, and never read as the day (whose file would bear its hidden name).
     "Plain files in the locked diary: 03-03-94 / error 53"},
    {"a planted plain file under a day's hidden name",
     [](LockAttacks& t, support::TempFolder& f) { f.write(t.hidden_of("01-02-94"), "Planted."); },
     [](LockAttacks& t) {
       // The hidden name depends on a data key drawn anew for each row, so it is swapped for fixed
       // words that the table can compare.
       std::string told = t.start_then_read("01-02-94");
       const std::string hidden = t.hidden_of("01-02-94");
       if (const std::size_t at = told.find(hidden); at != std::string::npos)
         told.replace(at, hidden.size(), "(hidden 01-02-94)");
       return told;
     },
     "Plain files in the locked diary: (hidden 01-02-94) / " + std::string(kChangedFileWords)},
    {"the key file and the index deleted",
     [](LockAttacks&, support::TempFolder& f) {
       // With both gone, the days under their hidden names are what is left to show that the diary
       // is locked.
       fs::remove(f.path("QLPASS.KEY"));
       fs::remove(f.path("QLDATES.LST"));
     },
     [](LockAttacks& t) { return t.start(); },
     "The diary is locked, and its key file QLPASS.KEY is gone."},
    {"the password removed with one day changed",
     [](LockAttacks& t, support::TempFolder& f) {
       // The refusal names the day by its date, although the damaged file bears the hidden name.
       f.write(t.hidden_of("01-02-94"), flipped(f.read(t.hidden_of("01-02-94")), 40));
     },
     [](LockAttacks& t) { return t.remove_password(); },
     "The day 01-02-94 has been changed and cannot be read: the password stays."},
    {
        "the password removed with one day older than the index",
        [](LockAttacks& t, support::TempFolder& f) {
          // The older copy opens under the right key; what gives it away is the index, which
          // counts two records where this file has one.
          f.write(t.hidden_of("01-02-94"), t.first_save_);
        },
        [](LockAttacks& t) { return t.remove_password(); },
        "The day 01-02-94 is older than the diary's index and cannot be read: the password "
        "stays.",
    },
    {"a bit of the last record's length",
     [](LockAttacks& t, support::TempFolder& f) {
       // The first record takes 4 + 24 + 9 + 13 + 16 = 66 bytes after the header, 13 of them for
       // "Back to work.", so `last` is where the second record's length begins.
       const std::string day = f.read(t.hidden_of("01-02-94"));
       const std::size_t last = sealed::kHeaderSize + 4 + 24 + 9 + 13 + 16;
       // The length is stored low byte first and is under 256 here, so its high byte is 0. Setting
       // bit 3 there adds 8 * 256 = 2048, far past the end of the file.
       f.write(t.hidden_of("01-02-94"), flipped(day, last + 1, 3));
     },
     [](LockAttacks& t) { return t.start_then_read("01-02-94"); },
     "opened / " + std::string(kChangedFileWords)},
    {
        "a key file with a huge pass count",
        [](LockAttacks&, support::TempFolder& f) {
          std::string key = f.read("QLPASS.KEY");
          // The pass count starts at byte 8, low byte first, so its byte 5 counts in units of 2^(8
          // * 5).
          key[8 + 5] = 1;  // 2^40 passes
          f.write("QLPASS.KEY", key);
        },
        [](LockAttacks& t) { return t.start(); },
        "The key file QLPASS.KEY is not this diary's own.",
    },
    {"a lost work file: days left plain",
     [](LockAttacks&, support::TempFolder& f) { f.write("01-02-94", "Back to work."); },
     [](LockAttacks& t) { return t.start(); }, "Plain files in the locked diary: 01-02-94"},
    {"a changed index",
     [](LockAttacks&, support::TempFolder& f) {
       // The start still opens the diary; the damage is told when the index itself is read.
       f.write("QLDATES.LST", flipped(f.read("QLDATES.LST"), 30));
     },
     [](LockAttacks& t) { return t.start_then_read("QLDATES.LST"); },
     "opened / " + std::string(kChangedIndexWords)},
    {"an index cut to its header",
     [](LockAttacks&, support::TempFolder& f) {
       // Leaves a well-formed header with no record after it, which must not pass for an index
       // without days.
       f.write("QLDATES.LST", f.read("QLDATES.LST").substr(0, sealed::kHeaderSize));
     },
     [](LockAttacks& t) { return t.start_then_read("QLDATES.LST"); },
     "opened / " + std::string(kChangedIndexWords)},
    {"an empty index", [](LockAttacks&, support::TempFolder& f) { f.write("QLDATES.LST", ""); },
     [](LockAttacks& t) { return t.start_then_read("QLDATES.LST"); },
     "opened / " + std::string(kChangedIndexWords)},
    {"another diary's key file",
     [](LockAttacks&, support::TempFolder& f) {
       // Made with the same password, so it unwraps and the start opens. Its data key is another
       // one, and the index does not open under that.
       f.write("QLPASS.KEY", diary_key::wrap(diary_key::new_data_key(), bytes_of(kPassword),
                                             diary_key::smallest()));
     },
     [](LockAttacks& t) { return t.start_then_read("QLDATES.LST"); },
     "opened / " + std::string(kChangedIndexWords)},
    {"a day put back to an older copy of itself",
     [](LockAttacks& t, support::TempFolder& f) {
       // The same plant as in the removal above, but met by a plain read of the day.
       f.write(t.hidden_of("01-02-94"), t.first_save_);
     },
     [](LockAttacks& t) { return t.start_then_read("01-02-94"); },
     "opened / " + std::string(kOlderFileWords)},
};

// Every row gets a folder emptied, filled and locked anew, so no plant can reach the next row.
TEST_F(LockAttacks, EveryPlantIsRefusedOrToldAndNothingIsTurnedOver) {
  for (const Attack& attack : kAttacks) {
    SCOPED_TRACE(attack.what);
    for (const auto& entry : fs::directory_iterator(folder_.path()))
      fs::remove_all(entry.path());
    // The framework calls SetUp once for the whole test, so each row has to call it again.
    SetUp();
    lock();
    attack.plant(*this, folder_);
    // Taken after the plant and before the act, so the last comparison shows that the act itself
    // wrote, renamed and removed nothing.
    const Folder planted = snapshot();
    EXPECT_EQ(attack.act(*this), attack.told);
    EXPECT_EQ(snapshot(), planted);
  }
}

TEST_F(LockAttacks, LockingRefusesLinksAndChangesNothing) {
  support::TempFolder elsewhere{"quillbox-attacks-target"};
  elsewhere.write("target", "Back to work.");
  fs::remove(folder_.path("01-02-94"));
  // The day's name now leads to a file outside the folder, which a careless locking could
  // overwrite or replace.
  fs::create_symlink(elsewhere.path("target"), folder_.path("01-02-94"));
  // The other kind of link: the day stays an ordinary file in the folder, but its contents have a
  // second name elsewhere that would keep the plain text.
  fs::create_hard_link(folder_.path("12-25-93"), elsewhere.path("other-name"));
  const Folder before = snapshot();
  SealedFiles seam;
  DiaryVault vault(seam, folder_.path(), diary_key::smallest());
  EXPECT_EQ(vault.lock(bytes_of(kPassword), nullptr), diary_lock::kRefused);
  EXPECT_EQ(lock_words::refusal(vault.report(), ""),
            "Not locked: these files are links: 01-02-94, 12-25-93");
  EXPECT_FALSE(vault.locked());
  EXPECT_EQ(snapshot(), before);
  // The snapshot would look the same if the link had been replaced by a copy of its target, so the
  // link is checked by itself.
  EXPECT_TRUE(fs::is_symlink(folder_.path("01-02-94")));
  EXPECT_EQ(elsewhere.read("target"), "Back to work.");
}

TEST_F(LockAttacks, ADayIsCheckedAgainstTheIndexAtEveryRecordEdge) {
  lock();
  const std::string day = folder_.read(hidden_of("01-02-94"));
  // Every end of a whole record before the last: a cut there is older than the index.
  std::vector<std::size_t> edges;
  // Walks the records by their lengths: two bytes, low first, within a head of 4 that the length
  // does not count. A first body of 24 + 9 + 13 + 16 = 62 puts the first edge 66 bytes after the
  // header.
  for (std::size_t at = sealed::kHeaderSize; at < day.size();) {
    // The casts to an unsigned byte matter: a char of 0x80 or more could otherwise be negative and
    // spoil the sum.
    const std::size_t body = static_cast<std::uint8_t>(day[at]) |
                             static_cast<std::size_t>(static_cast<std::uint8_t>(day[at + 1])) << 8;
    at += 4 + body;
    edges.push_back(at);
  }
  // edges[0] ends the first save and edges[1] is the end of the file, so edges[0] is the one cut
  // between records.
  ASSERT_EQ(edges.size(), 2u);
  EXPECT_EQ(start(), "opened");
  EXPECT_EQ(read("01-02-94"), "Back to work. Then home.");
  // A day with no record at all is told as changed, while one that ends after its first record is
  // told as older.
  for (std::size_t cut : {sealed::kHeaderSize, edges[0]}) {
    folder_.write(hidden_of("01-02-94"), day.substr(0, cut));
    EXPECT_EQ(read("01-02-94"), cut == sealed::kHeaderSize ? std::string(kChangedFileWords)
                                                           : std::string(kOlderFileWords))
        << cut;
  }
  // A whole folder put back to an older copy cannot be told (nothing outside it remembers).
  folder_.write(hidden_of("01-02-94"), day);
  // The vault was not opened again: with the full bytes back, the day agrees with the index once
  // more.
  EXPECT_EQ(read("01-02-94"), "Back to work. Then home.");
}

TEST_F(LockAttacks, ADayPutInPlaceWholeIsRecordedAnewThroughTheVault) {
  lock();
  ASSERT_EQ(start(), "opened");
  // The extents are keyed by the bound form of the hidden name, not by the date; at() throws if
  // the day is absent.
  EXPECT_EQ(vault_->day_extents().at(sealed::bound_name(hidden_of("01-02-94"))).records, 2u);
  // A merge's result, say: the day as it stood after its first save.
  folder_.write(hidden_of("01-02-94"), first_save_);
  // Until it is recorded, the replaced day is refused just like a planted older copy.
  EXPECT_EQ(read("01-02-94"), std::string(kOlderFileWords));
  // Takes the day by its date and makes the index expect the file as it now stands, with one
  // record instead of two.
  EXPECT_EQ(vault_->record_day("01-02-94"), 0);
  EXPECT_EQ(vault_->day_extents().at(sealed::bound_name(hidden_of("01-02-94"))).records, 1u);
  // A new vault reads the index from the folder, so this shows that the new count was written and
  // not just kept in memory.
  EXPECT_EQ(start(), "opened");
  EXPECT_EQ(read("01-02-94"), "Back to work.");
  // Bytes that are not a sealed file cannot be recorded: the call returns an error instead of
  // accepting them.
  folder_.write(hidden_of("01-02-94"), "plain");
  EXPECT_EQ(vault_->record_day("01-02-94"), EBADMSG);
}

TEST_F(LockAttacks, ADiaryLockedByTheFirstVersionOpensAndIsBroughtUpWhenWritten) {
  // SetUp has already written the plain diary, which must go before the fixture's files are copied
  // in.
  for (const auto& entry : fs::directory_iterator(folder_.path()))
    fs::remove_all(entry.path());
  for (const auto& entry : fs::directory_iterator(QUILLBOX_LOCK_FIXTURES "/locked_by_version_1"))
    fs::copy_file(entry.path(), folder_.path(entry.path().filename().string()));
  const std::string old_index = folder_.read("QLDATES.LST");
  // Byte 6 of the header holds the version; the same byte is compared with the current one after
  // the write below.
  ASSERT_EQ(old_index[6], 1) << "the fixture's index is of the first version";
  {
    // Its days bear their dates: a command that only reads leaves their renaming to the start.
    SealedFiles seam;
    DiaryVault vault(seam, folder_.path(), diary_key::smallest());
    ASSERT_TRUE(vault.locked_at_start());
    int error = 0;
    // The password is right, yet the opening fails, because the days would have to be renamed and
    // false forbids that here.
    EXPECT_EQ(vault.open(bytes_of("old format"), error, nullptr, false),
              DiaryVault::Opened::failed);
    EXPECT_EQ(error, EAGAIN);
    EXPECT_EQ(folder_.read("QLDATES.LST"), old_index);
  }
  EXPECT_EQ(start("old format"), "opened");
  // The start gave the days their hidden names.
  for (const char* day : {"12-25-93", "01-01-94"}) {
    EXPECT_FALSE(folder_.exists(day)) << day;
    EXPECT_TRUE(folder_.exists(hidden_of(day))) << day;
  }
  // The index still lists the days by their dates, although their files now bear hidden names.
  EXPECT_EQ(read("QLDATES.LST"), "12-25-93\r\n01-01-94\r\n");
  EXPECT_EQ(read("12-25-93"), "Snow on the roof.\rThe caf\x82 was shut.");
  EXPECT_EQ(read("01-01-94"), "New year. A second save.");
  {
    // Writes through the seam the start opened, so this save also updates the index.
    Files files(folder_.path(), &seam_);
    files.open_file("a", 1, "12-25-93");
    files.write_text(1, " Thaw.");
    files.close_file(1);
  }
  EXPECT_EQ(folder_.read("QLDATES.LST")[6], sealed::kVersion) << "the index brought up";
  // Opens everything again from the folder, to show that the upgraded index and the day written
  // agree on disk.
  EXPECT_EQ(start("old format"), "opened");
  EXPECT_EQ(read("QLDATES.LST"), "12-25-93\r\n01-01-94\r\n");
  EXPECT_EQ(read("12-25-93"), "Snow on the roof.\rThe caf\x82 was shut. Thaw.");
  // Every day is now checked against the index: the day written, and the day that was not.
  const std::string day = folder_.read(hidden_of("12-25-93"));
  // The last record, " Thaw.", takes 4 + 24 + 9 + 6 + 16 = 59 bytes, so taking 40 off ends the
  // file inside it. A day cut short in its last record is told as older, too.
  folder_.write(hidden_of("12-25-93"), day.substr(0, day.size() - 40));
  EXPECT_EQ(read("12-25-93"), std::string(kOlderFileWords));
  const std::string other = folder_.read(hidden_of("01-01-94"));
  // The first record ends 4 + 24 + 9 + 9 + 16 = 62 bytes after the header; the cut there drops " A
  // second save." and leaves a whole first record.
  const std::size_t first_record = sealed::kHeaderSize + 4 + 24 + 9 + 9 + 16;  // "New year."
  folder_.write(hidden_of("01-01-94"), other.substr(0, first_record));
  EXPECT_EQ(read("01-01-94"), std::string(kOlderFileWords));
}

}  // namespace
}  // namespace quillbox
