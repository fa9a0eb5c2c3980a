// A locked diary's files through the channels: what is written reads back, nothing of it stands
// on the disk in the clear, appending only appends, and a changed, moved, swapped or cut file is
// told apart from a crash's torn record.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "basics/run_error.h"
#include "basics/secret_bytes.h"
#include "files/files.h"
#include "lock/hidden_names.h"
#include "lock/sealed_files.h"
#include "lock/sealed_records.h"
#include "support/core_dumps_possible.h"
#include "support/faulty_files.h"
#include "support/run_error_of.h"
#include "support/temp_folder.h"

namespace quillbox {
namespace {

using support::error_of;
using support::FaultyFiles;

SecretBytes key_of(std::uint8_t fill) {
  SecretBytes key(sealed::kKeySize);
  for (std::size_t i = 0; i < key.size(); ++i)
    key.data()[i] = static_cast<std::uint8_t>(fill + i);
  return key;
}

bool every_file_is_diary(std::string_view) {
  return true;
}

// A cut record leaves nothing of the text it cut off in the storage of the bytes read back, and
// a wipe that shortens a text leaves nothing past its new end.
TEST(SealedRecords, ACutLeavesNothingOfWhatItCutInTheStorageOfTheBytes) {
  const SecretBytes key = key_of(7);
  const sealed::Header header = sealed::new_header();
  std::string file(header.begin(), header.end());
  const std::string name = sealed::bound_name("04-06-94");
  sealed::seal_put(file, key, header, name, file.size(), 0, "Dear diary, the secret is here");
  sealed::seal_cut(file, key, header, name, file.size(), 4);
  const auto* data = reinterpret_cast<const std::uint8_t*>(file.data());
  const sealed::Opened opened = sealed::open_file({data, file.size()}, key, "04-06-94");
  ASSERT_EQ(opened.result, sealed::Opened::Result::ok);
  EXPECT_EQ(opened.bytes, "Dear");
  const std::string_view storage(opened.bytes.data(), opened.bytes.capacity());
  EXPECT_EQ(storage.find("secret"), std::string_view::npos);

  std::string text = "Dear diary, the secret is here";
  wipe_string(text, 4);
  EXPECT_EQ(text, "Dear");
  EXPECT_EQ(std::string_view(text.data(), text.capacity()).find("secret"), std::string_view::npos);
  wipe_string(text);
  EXPECT_EQ(text, "");
}

class SealedFilesTest : public ::testing::Test {
 protected:
  SealedFilesTest() { sealed_.seal(folder_.path(), every_file_is_diary, key_of(7)); }

  void write(const std::string& mode, const std::string& name, const std::string& text) {
    files_.open_file(mode, 1, name);
    files_.write_text(1, text);
    files_.close_file(1);
  }
  // The file's bytes through a fresh seam and channels, as a later run reads them.
  std::string read_back(const std::string& name, std::uint8_t key = 7) {
    SealedFiles seam(faulty_);
    seam.seal(folder_.path(), every_file_is_diary, key_of(key));
    Files files(folder_.path(), &seam);
    files.open_file("i", 1, name);
    std::string out;
    for (int b = files.next_byte(1); b >= 0; b = files.next_byte(1)) {
      out.push_back(static_cast<char>(b));
    }
    files.close_file(1);
    return out;
  }
  int read_error(const std::string& name, std::uint8_t key = 7) {
    return error_of([&] { read_back(name, key); });
  }
  // A day's file on the disk bears its hidden name; the index keeps its own.
  static std::string hidden(const std::string& name, std::uint8_t key = 7) {
    return name == "QLDATES.LST" ? name : hidden_names::hidden_name_of(key_of(key), name);
  }
  std::string disk(const std::string& name) const { return folder_.read(hidden(name)); }

  support::TempFolder folder_{"quillbox-sealed"};
  FaultyFiles faulty_;
  SealedFiles sealed_{faulty_};
  Files files_{folder_.path(), &sealed_};
};

TEST_F(SealedFilesTest, WhatIsWrittenReadsBackAndNothingOfItStandsInTheClear) {
  const std::string sentence = "Dear diary, today I met \x82l\x82onore at the caf\x82.";
  write("o", "12-25-93", sentence);
  write("a", "12-25-93", "\r" + sentence);
  EXPECT_EQ(read_back("12-25-93"), sentence + "\r" + sentence);
  const std::string on_disk = disk("12-25-93");
  EXPECT_TRUE(
      sealed::has_header({reinterpret_cast<const std::uint8_t*>(on_disk.data()), on_disk.size()}));
  EXPECT_EQ(on_disk.find("Dear"), std::string::npos);
  EXPECT_EQ(on_disk.find("caf"), std::string::npos);
}

// A header whose version or the byte after it is not this form's is no sealed file's header.
TEST_F(SealedFilesTest, AHeaderOfAnotherFormIsNoSealedFilesHeader) {
  write("o", "12-25-93", "words");
  const std::string on_disk = disk("12-25-93");
  auto header = [](const std::string& bytes) {
    return sealed::has_header({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  };
  ASSERT_TRUE(header(on_disk));
  for (const std::size_t at : {std::size_t{0}, std::size_t{6}, std::size_t{7}}) {
    SCOPED_TRACE(at);
    std::string other = on_disk;
    other[at] = static_cast<char>(other[at] + 1);
    EXPECT_FALSE(header(other));
  }
}

TEST_F(SealedFilesTest, AppendingAppendsRecordsAndNeverRewritesTheDisk) {
  write("o", "01-01-94", std::string(700, 'a'));
  const std::string before = disk("01-01-94");
  write("a", "01-01-94", "more");
  const std::string after = disk("01-01-94");
  ASSERT_GT(after.size(), before.size());
  EXPECT_EQ(after.substr(0, before.size()), before);
  EXPECT_EQ(after.size() - before.size(), sealed::record_size(sealed::kVersion, 4));
}

// A record's size tells only roughly how many keys it carries: saves of 5, 17 and 40 keys are
// the same size, one of 60 the next bucket's.
TEST_F(SealedFilesTest, RecordsArePaddedToBucketsOfSixtyFourBytes) {
  std::size_t sizes[4] = {};
  const std::size_t keys[4] = {5, 17, 40, 60};
  for (std::size_t i = 0; i < 4; ++i) {
    const std::string name = "03-0" + std::to_string(i + 1) + "-94";
    write("o", name, "");
    const std::size_t empty = disk(name).size();
    write("a", name, std::string(keys[i], 'k'));
    sizes[i] = disk(name).size() - empty;
    EXPECT_EQ(read_back(name), std::string(keys[i], 'k'));
  }
  EXPECT_EQ(sizes[0], sizes[1]);
  EXPECT_EQ(sizes[1], sizes[2]);
  EXPECT_EQ(sizes[3], sizes[2] + sealed::kBucket);
  EXPECT_EQ(sealed::record_size(sealed::kVersion, 40), 4 + 24 + 64 + 16u);
  EXPECT_EQ(sealed::record_size(sealed::kExtentVersion, 40), 4 + 24 + 9 + 40 + 16u)
      << "a file of the version before keeps its records as they were";
}

// A file of each earlier version still opens, its records unpadded.
TEST(SealedRecords, FilesOfTheEarlierVersionsStillOpen) {
  for (const std::uint8_t version : {std::uint8_t{1}, sealed::kExtentVersion, sealed::kVersion}) {
    SCOPED_TRACE(int{version});
    sealed::Header header = sealed::new_header();
    header[6] = version;
    const SecretBytes key = key_of(3);
    std::string file(reinterpret_cast<const char*>(header.data()), header.size());
    sealed::seal_put(file, key, header, "01-02-94", file.size(), 0, "Five.");
    sealed::seal_put(file, key, header, "01-02-94", file.size(), 5,
                     " And forty more keys, typed one by one.");
    const sealed::Opened opened = sealed::open_file(
        {reinterpret_cast<const std::uint8_t*>(file.data()), file.size()}, key, "01-02-94");
    EXPECT_EQ(opened.result, sealed::Opened::Result::ok);
    EXPECT_EQ(opened.bytes, "Five. And forty more keys, typed one by one.");
    EXPECT_EQ(file.size(),
              header.size() + sealed::record_size(version, 5) + sealed::record_size(version, 39));
  }
}

TEST_F(SealedFilesTest, SavesInPlaceAtAnOffsetAppendOnlyWhatIsNew) {
  // As a channel saves its partly filled block every second and completes it later: the part,
  // then the rest at its offset, then the whole block again from its start.
  const int fd = sealed_.open(folder_.path("02-03-94"), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  const std::string block = std::string(300, 'p') + std::string(212, 'q');
  ASSERT_EQ(sealed_.pwrite(fd, block.data(), 300, 0), 300);
  ASSERT_EQ(sealed_.fdatasync(fd), 0);
  const std::size_t first = disk("02-03-94").size();
  ASSERT_EQ(sealed_.pwrite(fd, block.data() + 300, 212, 300), 212);
  const std::size_t second = disk("02-03-94").size();
  EXPECT_EQ(second - first, sealed::record_size(sealed::kVersion, 212));
  ASSERT_EQ(sealed_.pwrite(fd, block.data(), block.size(), 0), 512);
  EXPECT_EQ(disk("02-03-94").size(), second) << "the same bytes again add nothing";
  EXPECT_EQ(sealed_.pwrite(fd, "x", 1, 600), -1) << "no gap";
  sealed_.close(fd);
  EXPECT_EQ(read_back("02-03-94"), block);
}

TEST_F(SealedFilesTest, AnAppendOfAnotherDiaryBeforeTheHoldIsReadInFirst) {
  write("o", "QLDATES.LST", "12-25-93\r\n");
  // This diary opens the index; another appends its date before this one holds the file.
  SealedFiles other_seam;
  other_seam.seal(folder_.path(), every_file_is_diary, key_of(7));
  Files other(folder_.path(), &other_seam);
  faulty_.before(FaultyFiles::Call::flock, 1, [&] {
    other.open_file("a", 1, "QLDATES.LST");
    other.write_text(1, "01-01-94\r\n");
    other.close_file(1);
  });
  files_.open_file("a", 1, "QLDATES.LST");
  files_.write_text(1, "02-02-94\r\n");
  files_.close_file(1);
  EXPECT_EQ(read_back("QLDATES.LST"), "12-25-93\r\n01-01-94\r\n02-02-94\r\n");
}

TEST_F(SealedFilesTest, AnOverwriteAndACutAreRecordsToo) {
  const int fd = sealed_.open(folder_.path("03-03-94"), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(sealed_.pwrite(fd, "hello world", 11, 0), 11);
  ASSERT_EQ(sealed_.pwrite(fd, "WORLD!", 6, 6), 6);
  const std::string before = disk("03-03-94");
  ASSERT_EQ(sealed_.ftruncate(fd, 5), 0);  // no record ends there: a cut record
  EXPECT_EQ(disk("03-03-94").substr(0, before.size()), before);
  sealed_.close(fd);
  EXPECT_EQ(read_back("03-03-94"), "hello");
}

TEST_F(SealedFilesTest, CuttingBackToWhereTheChannelOpenedDropsTheNewRecords) {
  write("o", "04-04-94", "kept");
  const std::string before = disk("04-04-94");
  files_.open_file("a", 1, "04-04-94");
  files_.write_text(1, std::string(600, 'z'));  // one block stored
  EXPECT_TRUE(files_.discard_appended(1));
  EXPECT_EQ(disk("04-04-94"), before);
  EXPECT_EQ(read_back("04-04-94"), "kept");
}

struct Tamper {
  const char* what;
  std::size_t at;  // byte of the file changed
};

TEST_F(SealedFilesTest, AChangedByteAnywhereIsRefused) {
  write("o", "05-05-94", "first run");
  write("a", "05-05-94", ", second run");
  const std::string good = disk("05-05-94");
  const std::size_t second = sealed::kHeaderSize + 9 + sealed::kRecordOverhead;
  const Tamper cases[] = {
      {"magic", 0},
      {"file id", 10},
      {"length of the first record", sealed::kHeaderSize},
      {"nonce", sealed::kHeaderSize + 6},
      {"ciphertext", sealed::kHeaderSize + 4 + 24 + 3},
      {"tag of the first record", second - 1},
      {"length of the last record", second},
      {"ciphertext of the last record", second + 4 + 24 + 12},
      {"last byte", good.size() - 1},
  };
  for (const Tamper& t : cases) {
    std::string bad = good;
    bad[t.at] = static_cast<char>(bad[t.at] ^ 0x01);
    folder_.write(hidden("05-05-94"), bad);
    EXPECT_EQ(read_error("05-05-94"), err::sealed_file_changed) << t.what;
  }
  folder_.write(hidden("05-05-94"), good);
  EXPECT_EQ(read_back("05-05-94"), "first run, second run");
  folder_.write(hidden("05-05-94", 8), good);
  EXPECT_EQ(read_error("05-05-94", 8), err::sealed_file_changed) << "another key";
}

TEST_F(SealedFilesTest, RecordsMovedWithinAFileOrBetweenFilesAndSwappedFilesAreRefused) {
  write("o", "06-06-94", "aaaa");
  write("a", "06-06-94", "bbbb");
  write("o", "07-07-94", "cccc");
  const std::string six = disk("06-06-94");
  const std::string seven = disk("07-07-94");
  const std::size_t record = 4 + sealed::kRecordOverhead;
  const std::string header6 = six.substr(0, sealed::kHeaderSize);
  const std::string r1 = six.substr(sealed::kHeaderSize, record);
  const std::string r2 = six.substr(sealed::kHeaderSize + record, record);
  const std::string header7 = seven.substr(0, sealed::kHeaderSize);
  const std::string r7 = seven.substr(sealed::kHeaderSize, record);

  folder_.write(hidden("06-06-94"), header6 + r2 + r1);
  EXPECT_EQ(read_error("06-06-94"), err::sealed_file_changed) << "records swapped";
  folder_.write(hidden("06-06-94"), header6 + r1 + r7);
  EXPECT_EQ(read_error("06-06-94"), err::sealed_file_changed) << "a record from another day";
  folder_.write(hidden("06-06-94"), header7 + r1);
  EXPECT_EQ(read_error("06-06-94"), err::sealed_file_changed) << "another day's header";
  folder_.write(hidden("06-06-94"), seven);
  EXPECT_EQ(read_error("06-06-94"), err::sealed_file_changed) << "another day's file";
  folder_.write(hidden("06-06-94"), header6 + r2);
  EXPECT_EQ(read_error("06-06-94"), err::sealed_file_changed) << "first record taken out";
  std::string longer = six;
  longer[sealed::kHeaderSize + 1] = 1;  // the first record's length past the end of the file
  folder_.write(hidden("06-06-94"), longer);
  EXPECT_EQ(read_error("06-06-94"), err::sealed_file_changed)
      << "a length that makes the records after it look like a crash's torn end";
}

TEST_F(SealedFilesTest, ACutAfterAWholeRecordIsOlderThanTheIndexAndATornRecordIsDropped) {
  write("o", "08-08-94", "older");
  const std::size_t first = disk("08-08-94").size();
  const std::string index_after_first = disk("QLDATES.LST");
  write("a", "08-08-94", " newer");
  const std::string whole = disk("08-08-94");

  // The index knows both saves: a day cut back to the first is older than it says.
  folder_.write(hidden("08-08-94"), whole.substr(0, first));
  EXPECT_EQ(read_error("08-08-94"), err::sealed_file_older) << "a cut at a record's end";
  folder_.write(hidden("08-08-94"), whole.substr(0, whole.size() - 1));
  EXPECT_EQ(read_error("08-08-94"), err::sealed_file_older) << "a cut inside the last record";
  folder_.write(hidden("08-08-94"), whole + std::string(300, '\0'));
  EXPECT_EQ(read_back("08-08-94"), "older newer") << "zeros after the last record";

  // A crash during the second save: the index still says where the first ended.
  folder_.write("QLDATES.LST", index_after_first);
  folder_.write(hidden("08-08-94"), whole.substr(0, first));
  EXPECT_EQ(read_back("08-08-94"), "older") << "the day as the index knows it";
  for (std::size_t torn : {first + 2, first + 10, whole.size() - 1}) {
    folder_.write(hidden("08-08-94"), whole.substr(0, torn));
    EXPECT_EQ(read_back("08-08-94"), "older") << "cut at " << torn;
  }
  folder_.write(hidden("08-08-94"), whole);
  EXPECT_EQ(read_back("08-08-94"), "older newer") << "longer than the index says: read";

  // The next run's append cuts the torn record off first, so the file reads whole again.
  folder_.write(hidden("08-08-94"), whole.substr(0, whole.size() - 3));
  SealedFiles next_run(faulty_);
  next_run.seal(folder_.path(), every_file_is_diary, key_of(7));
  Files files(folder_.path(), &next_run);
  files.open_file("a", 1, "08-08-94");
  files.write_text(1, "!");
  files.close_file(1);
  EXPECT_EQ(read_back("08-08-94"), "older!");
}

TEST_F(SealedFilesTest, AnotherDiarysAppendInProgressIsNotTakenForACrashsTornRecord) {
  write("o", "04-05-94", "first");
  const std::string whole = disk("04-05-94");
  const std::string index_after_first = disk("QLDATES.LST");
  write("a", "04-05-94", " second");
  const std::string both = disk("04-05-94");
  // Another diary holds the file and has written part of its record when this one opens it
  // (its index is as it was before that save: the save has not ended).
  folder_.write("QLDATES.LST", index_after_first);
  folder_.write(hidden("04-05-94"), both.substr(0, both.size() - 5));
  SealedFiles fresh(faulty_);
  fresh.seal(folder_.path(), every_file_is_diary, key_of(7));
  Files files(folder_.path(), &fresh);
  files.open_file("i", 1, "04-05-94");
  files.close_file(1);
  SealedFiles reader(faulty_);
  reader.seal(folder_.path(), every_file_is_diary, key_of(7));
  const int fd = reader.open(folder_.path("04-05-94"), O_RDWR, 0);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(disk("04-05-94").size(), both.size() - 5) << "nothing cut before the file is held";
  reader.close(fd);
  // Its append completes; the file reads whole.
  folder_.write(hidden("04-05-94"), both);
  EXPECT_EQ(read_back("04-05-94"), "first second");
  EXPECT_GT(both.size(), whole.size());
}

TEST_F(SealedFilesTest, TwoDiariesSavingInTurnLeaveTheIndexTrueForEveryDay) {
  SealedFiles other_seam(faulty_);
  other_seam.seal(folder_.path(), every_file_is_diary, key_of(7));
  Files other(folder_.path(), &other_seam);
  for (int round = 0; round < 3; ++round) {
    for (Files* files : {&files_, &other}) {
      const std::string day = files == &files_ ? "10-10-94" : "11-11-94";
      files->open_file("a", 1, day);
      files->write_text(1, "save " + std::to_string(round) + ". ");
      files->close_file(1);
      // A date added to the index between saves, as W adds a new day's.
      files->open_file("a", 2, "QLDATES.LST");
      files->write_text(2, day + "\r\n");
      files->close_file(2);
    }
  }
  const std::string both = "save 0. save 1. save 2. ";
  EXPECT_EQ(read_back("10-10-94"), both);
  EXPECT_EQ(read_back("11-11-94"), both);
  SealedFiles reader(faulty_);
  reader.seal(folder_.path(), every_file_is_diary, key_of(7));
  EXPECT_EQ(reader.extents().at(sealed::bound_name(hidden("10-10-94"))).records, 3u);
  EXPECT_EQ(reader.extents().at(sealed::bound_name(hidden("11-11-94"))).records, 3u);
  // Each day cut back to two saves is older than the index says.
  const std::string day = disk("10-10-94");
  folder_.write(hidden("10-10-94"), day.substr(0, day.size() - 40));
  EXPECT_EQ(read_error("10-10-94"), err::sealed_file_older);
}

TEST_F(SealedFilesTest, AFailedStoreLeavesNoPartOfItsRecord) {
  write("o", "09-09-94", "safe");
  const std::string before = disk("09-09-94");
  files_.open_file("a", 1, "09-09-94");
  files_.write_text(1, "lost");
  // Part of the record stored, then the disk full.
  faulty_.short_write(1, 7).fail(FaultyFiles::Call::pwrite, 2, ENOSPC);
  EXPECT_EQ(error_of([&] { files_.close_file(1); }), err::disk_full);
  files_.close_file(1);
  EXPECT_EQ(disk("09-09-94"), before);
  write("a", "09-09-94", " and sound");
  EXPECT_EQ(read_back("09-09-94"), "safe and sound");
}

TEST_F(SealedFilesTest, APlainFileInALockedDiaryDoesNotOpenAndAShutDiaryOpensNone) {
  folder_.write(hidden("10-10-94"), "typed in the clear");
  EXPECT_EQ(read_error("10-10-94"), err::sealed_file_changed);
  EXPECT_EQ(error_of([&] { write("a", "10-10-94", "more"); }), err::sealed_file_changed);
  EXPECT_EQ(disk("10-10-94"), "typed in the clear");

  write("o", "11-11-94", "sealed");
  SealedFiles shut;
  shut.shut(folder_.path(), every_file_is_diary);
  Files files(folder_.path(), &shut);
  EXPECT_EQ(error_of([&] { files.open_file("i", 1, "11-11-94"); }), err::path_file_access_error);
  EXPECT_EQ(error_of([&] { files.open_file("o", 1, "12-12-94"); }), err::path_file_access_error);
  EXPECT_FALSE(folder_.exists(hidden("12-12-94")));
}

TEST_F(SealedFilesTest, TheCrashStoreSealsTheBufferedBytes) {
  write("o", "12-01-94", "before the crash");
  files_.open_file("a", 1, "12-01-94");
  files_.write_text(1, ", typed just before it");
  save_output_on_crash();
  const std::string on_disk = disk("12-01-94");
  EXPECT_EQ(on_disk.find("typed"), std::string::npos);
  files_.close_all_quietly();  // the program would be gone; nothing more may change
  EXPECT_EQ(read_back("12-01-94"), "before the crash, typed just before it");
}

TEST_F(SealedFilesTest, TheCrashStoreOfANewFileGivesItItsHeader) {
  files_.open_file("o", 1, "12-02-94");
  files_.write_text(1, "first words");
  save_output_on_crash();
  EXPECT_EQ(disk("12-02-94").find("first"), std::string::npos);
  files_.close_all_quietly();
  EXPECT_EQ(read_back("12-02-94"), "first words");
}

// Three records of one file, as the seam appends them, with where each one starts.
struct ThreeRecords {
  std::string file;
  std::vector<std::size_t> starts;
};

ThreeRecords three_records(const SecretBytes& key) {
  const sealed::Header header = sealed::new_header();
  ThreeRecords out;
  out.file.assign(header.begin(), header.end());
  std::uint64_t offset = 0;
  for (const std::string text : {"first save", " second", " and the third"}) {
    out.starts.push_back(out.file.size());
    sealed::seal_put(out.file, key, header, "05-05-94", out.file.size(), offset, text);
    offset += text.size();
  }
  return out;
}

sealed::Opened open_bytes(const std::string& file, const SecretBytes& key) {
  return sealed::open_file({reinterpret_cast<const std::uint8_t*>(file.data()), file.size()}, key,
                           "05-05-94");
}

TEST(SealedRecordsTest, EveryCutOfARecordIsACrashsTornTail) {
  const SecretBytes key = key_of(3);
  const ThreeRecords records = three_records(key);
  const std::string texts[] = {"", "first save", "first save second",
                               "first save second and the third"};
  for (std::size_t cut = sealed::kHeaderSize + 1; cut <= records.file.size(); ++cut) {
    const sealed::Opened opened = open_bytes(records.file.substr(0, cut), key);
    std::size_t whole = 0;
    while (whole < 3 && (whole + 1 == 3 ? records.file.size() : records.starts[whole + 1]) <= cut)
      ++whole;
    ASSERT_EQ(opened.result, sealed::Opened::Result::ok) << "cut at " << cut;
    EXPECT_EQ(opened.bytes, texts[whole]) << "cut at " << cut;
    EXPECT_EQ(opened.torn, cut != records.file.size() && cut != records.starts[whole]) << cut;
    EXPECT_EQ(opened.extent.records, whole) << cut;
  }
  EXPECT_EQ(open_bytes(records.file.substr(0, sealed::kHeaderSize), key).result,
            sealed::Opened::Result::changed)
      << "a file cut to its header";
}

TEST(SealedRecordsTest, EveryChangeOfALengthByteIsAChangeNotACrash) {
  const SecretBytes key = key_of(3);
  const ThreeRecords records = three_records(key);
  for (std::size_t start : records.starts) {
    for (std::size_t byte = 0; byte < sealed::kLengthSize; ++byte) {
      for (int value = 0; value < 256; ++value) {
        std::string changed = records.file;
        if (static_cast<std::uint8_t>(changed[start + byte]) == value) continue;
        changed[start + byte] = static_cast<char>(value);
        ASSERT_EQ(open_bytes(changed, key).result, sealed::Opened::Result::changed)
            << "record at " << start << ", length byte " << byte << " set to " << value;
      }
    }
  }
}

TEST(SealedRecordsTest, AGrownLengthOfTheLastRecordIsChangedAndItsTruthIsNotDropped) {
  const SecretBytes key = key_of(3);
  const ThreeRecords records = three_records(key);
  // The last record's length made longer than the file, its bytes left whole: it would open
  // with its own length, so it is no crash's torn tail.
  std::string grown = records.file;
  grown[records.starts[2] + 1] = static_cast<char>(grown[records.starts[2] + 1] + 1);
  EXPECT_EQ(open_bytes(grown, key).result, sealed::Opened::Result::changed);
  // The same with bytes after it (a record hidden behind the grown length).
  grown = records.file;
  grown[records.starts[1] + 1] = 1;
  EXPECT_EQ(open_bytes(grown, key).result, sealed::Opened::Result::changed);
}

TEST(SecretBytesTest, NoCoreDumpWhileAKeyIsHeldAndTheSettingComesBackAfter) {
  ASSERT_TRUE(secrets_ready());
  const support::CoreDumpsPossible dumps;
  if (!dumps.possible()) GTEST_SKIP() << "the hard core limit is 0: no core dump to forbid";
  ASSERT_TRUE(core_dumps::allowed());
  {
    core_dumps::Off off;
    EXPECT_FALSE(core_dumps::allowed());
    {
      core_dumps::Off inner;
      EXPECT_FALSE(core_dumps::allowed());
    }
    EXPECT_FALSE(core_dumps::allowed()) << "still one holder";
  }
  EXPECT_TRUE(core_dumps::allowed()) << "the setting comes back";
}

TEST(SecretBytesTest, ATypedPasswordGrowsShrinksAndCompares) {
  SecretText a;
  SecretText b;
  for (char c : std::string("secret"))
    a.push_back(static_cast<std::uint8_t>(c));
  for (char c : std::string("secrex"))
    b.push_back(static_cast<std::uint8_t>(c));
  EXPECT_FALSE(a.equals(b));
  b.pop_back();
  b.push_back('t');
  EXPECT_TRUE(a.equals(b));
  for (std::size_t i = a.size(); i < SecretText::kMaxPassword; ++i)
    EXPECT_TRUE(a.push_back('x'));
  EXPECT_FALSE(a.push_back('x')) << "full";
  a.clear();
  EXPECT_TRUE(a.empty());
}

}  // namespace
}  // namespace quillbox

namespace quillbox {
namespace {

// The host's calls, with the bytes read counted.
class CountedReads final : public HostFiles {
 public:
  std::uint64_t bytes = 0;
  int open(const std::string& path, int flags, mode_t perms) override {
    return host_.open(path, flags, perms);
  }
  ssize_t read(int fd, void* into, std::size_t count) override {
    return counted(host_.read(fd, into, count));
  }
  ssize_t pread(int fd, void* into, std::size_t count, off_t offset) override {
    return counted(host_.pread(fd, into, count, offset));
  }
  ssize_t pwrite(int fd, const void* from, std::size_t count, off_t offset) override {
    return host_.pwrite(fd, from, count, offset);
  }
  int ftruncate(int fd, off_t length) override { return host_.ftruncate(fd, length); }
  int fstat(int fd, struct stat& st) override { return host_.fstat(fd, st); }
  int flock(int fd, int operation) override { return host_.flock(fd, operation); }
  int fsync(int fd) override { return host_.fsync(fd); }
  int fdatasync(int fd) override { return host_.fdatasync(fd); }
  int close(int fd) override { return host_.close(fd); }
  int rename(const std::string& from, const std::string& to) override {
    return host_.rename(from, to);
  }
  int unlink(const std::string& path) override { return host_.unlink(path); }

 private:
  ssize_t counted(ssize_t n) {
    if (n > 0) bytes += static_cast<std::uint64_t>(n);
    return n;
  }
  HostFiles& host_ = host_file_calls();
};

// The index is read and checked once a run: appends of dates one after the other take the
// index as the seam last closed it, and a change by anyone else (another diary's append, a
// byte changed with the size and the time kept) makes it read and check the file again.
TEST_F(SealedFilesTest, TheIndexIsCheckedOncePerRunUnlessTheFileChanged) {
  CountedReads counted;
  SealedFiles seam(counted);
  seam.seal(folder_.path(), every_file_is_diary, key_of(7));
  Files files(folder_.path(), &seam);
  const auto append = [&files](const std::string& text) {
    files.open_file("a", 1, "QLDATES.LST");
    files.write_text(1, text);
    files.close_file(1);
  };
  std::string expected;
  for (int day = 10; day < 90; ++day) {
    const std::string date = "01-" + std::to_string(day) + "-94\r\n";
    if (day == 89) counted.bytes = 0;
    append(date);
    expected += date;
  }
  // The last append reads the few bytes before its place, not the whole sealed file.
  EXPECT_LT(counted.bytes, 1000u);
  EXPECT_GT(disk("QLDATES.LST").size(), 5000u);
  // Another diary's append: read again, and this one's next append comes after it.
  SealedFiles other_seam;
  other_seam.seal(folder_.path(), every_file_is_diary, key_of(7));
  Files other(folder_.path(), &other_seam);
  other.open_file("a", 1, "QLDATES.LST");
  other.write_text(1, "02-02-94\r\n");
  other.close_file(1);
  append("03-03-94\r\n");
  expected += "02-02-94\r\n03-03-94\r\n";
  EXPECT_EQ(read_back("QLDATES.LST"), expected);
  // A byte changed in place, its times set back: the change time still tells.
  const std::string path = folder_.path("QLDATES.LST");
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  std::string bytes = disk("QLDATES.LST");
  bytes[bytes.size() - 3] = static_cast<char>(bytes[bytes.size() - 3] ^ 1);
  folder_.write("QLDATES.LST", bytes);
  const timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  EXPECT_EQ(error_of([&] { files.open_file("a", 1, "QLDATES.LST"); }), err::sealed_file_changed);
}

}  // namespace
}  // namespace quillbox
