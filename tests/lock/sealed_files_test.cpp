// A locked diary's files through the channels: what is written reads back, nothing of it stands
// on the disk in the clear, appending only appends, and a changed, moved, swapped or cut file is
// told apart from a crash's torn record.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "basics/run_error.h"
#include "basics/secret_bytes.h"
#include "files/files.h"
#include "lock/sealed_files.h"
#include "lock/sealed_records.h"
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
  std::string disk(const std::string& name) const { return folder_.read(name); }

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

TEST_F(SealedFilesTest, AppendingAppendsRecordsAndNeverRewritesTheDisk) {
  write("o", "01-01-94", std::string(700, 'a'));
  const std::string before = disk("01-01-94");
  write("a", "01-01-94", "more");
  const std::string after = disk("01-01-94");
  ASSERT_GT(after.size(), before.size());
  EXPECT_EQ(after.substr(0, before.size()), before);
  EXPECT_EQ(after.size() - before.size(), 4 + sealed::kRecordOverhead);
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
  EXPECT_EQ(second - first, 212 + sealed::kRecordOverhead);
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
    folder_.write("05-05-94", bad);
    EXPECT_EQ(read_error("05-05-94"), err::sealed_file_changed) << t.what;
  }
  folder_.write("05-05-94", good);
  EXPECT_EQ(read_back("05-05-94"), "first run, second run");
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

  folder_.write("06-06-94", header6 + r2 + r1);
  EXPECT_EQ(read_error("06-06-94"), err::sealed_file_changed) << "records swapped";
  folder_.write("06-06-94", header6 + r1 + r7);
  EXPECT_EQ(read_error("06-06-94"), err::sealed_file_changed) << "a record from another day";
  folder_.write("06-06-94", header7 + r1);
  EXPECT_EQ(read_error("06-06-94"), err::sealed_file_changed) << "another day's header";
  folder_.write("06-06-94", seven);
  EXPECT_EQ(read_error("06-06-94"), err::sealed_file_changed) << "another day's file";
  folder_.write("06-06-94", header6 + r2);
  EXPECT_EQ(read_error("06-06-94"), err::sealed_file_changed) << "first record taken out";
  std::string longer = six;
  longer[sealed::kHeaderSize + 1] = 1;  // the first record's length past the end of the file
  folder_.write("06-06-94", longer);
  EXPECT_EQ(read_error("06-06-94"), err::sealed_file_changed)
      << "a length that makes the records after it look like a crash's torn end";
}

TEST_F(SealedFilesTest, ACutAfterAWholeRecordReadsAsTheOlderFileAndATornRecordIsDropped) {
  write("o", "08-08-94", "older");
  const std::size_t first = disk("08-08-94").size();
  write("a", "08-08-94", " newer");
  const std::string whole = disk("08-08-94");

  folder_.write("08-08-94", whole.substr(0, first));
  EXPECT_EQ(read_back("08-08-94"), "older") << "a cut at a record's end cannot be seen";
  for (std::size_t torn : {first + 2, first + 10, whole.size() - 1}) {
    folder_.write("08-08-94", whole.substr(0, torn));
    EXPECT_EQ(read_back("08-08-94"), "older") << "cut at " << torn;
  }
  folder_.write("08-08-94", whole + std::string(300, '\0'));
  EXPECT_EQ(read_back("08-08-94"), "older newer") << "zeros after the last record";

  // The next append cuts the torn record off first, so the file reads whole again.
  folder_.write("08-08-94", whole.substr(0, whole.size() - 3));
  write("a", "08-08-94", "!");
  EXPECT_EQ(read_back("08-08-94"), "older!");
}

TEST_F(SealedFilesTest, AnotherDiarysAppendInProgressIsNotTakenForACrashsTornRecord) {
  write("o", "04-05-94", "first");
  const std::string whole = disk("04-05-94");
  write("a", "04-05-94", " second");
  const std::string both = disk("04-05-94");
  // Another diary holds the file and has written part of its record when this one opens it.
  folder_.write("04-05-94", both.substr(0, both.size() - 5));
  files_.open_file("i", 1, "04-05-94");
  files_.close_file(1);
  SealedFiles reader(faulty_);
  reader.seal(folder_.path(), every_file_is_diary, key_of(7));
  const int fd = reader.open(folder_.path("04-05-94"), O_RDWR, 0);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(disk("04-05-94").size(), both.size() - 5) << "nothing cut before the file is held";
  reader.close(fd);
  // Its append completes; the file reads whole.
  folder_.write("04-05-94", both);
  EXPECT_EQ(read_back("04-05-94"), "first second");
  EXPECT_GT(both.size(), whole.size());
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
  folder_.write("10-10-94", "typed in the clear");
  EXPECT_EQ(read_error("10-10-94"), err::sealed_file_changed);
  EXPECT_EQ(error_of([&] { write("a", "10-10-94", "more"); }), err::sealed_file_changed);
  EXPECT_EQ(disk("10-10-94"), "typed in the clear");

  write("o", "11-11-94", "sealed");
  SealedFiles shut;
  shut.shut(folder_.path(), every_file_is_diary);
  Files files(folder_.path(), &shut);
  EXPECT_EQ(error_of([&] { files.open_file("i", 1, "11-11-94"); }), err::path_file_access_error);
  EXPECT_EQ(error_of([&] { files.open_file("o", 1, "12-12-94"); }), err::path_file_access_error);
  EXPECT_FALSE(folder_.exists("12-12-94"));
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

TEST(SecretBytesTest, NoCoreDumpWhileAKeyIsHeldAndTheSettingComesBackAfter) {
  ASSERT_TRUE(secrets_ready());
  const bool before = core_dumps::allowed();
  {
    core_dumps::Off off;
    EXPECT_FALSE(core_dumps::allowed());
    {
      core_dumps::Off inner;
      EXPECT_FALSE(core_dumps::allowed());
    }
    EXPECT_FALSE(core_dumps::allowed()) << "still one holder";
  }
  EXPECT_EQ(core_dumps::allowed(), before);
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
