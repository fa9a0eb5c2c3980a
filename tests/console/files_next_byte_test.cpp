// Files::next_byte, the byte-by-byte read of the replay, against the at_end and read_chars(1)
// that it stands for: the same bytes, the same end, the same failures and the same block reads.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "basics/run_error.h"
#include "files/files.h"
#include "support/run_error_of.h"
#include "support/temp_folder.h"

namespace quillbox {
namespace {

using support::error_of;

using namespace std::string_literals;

class NextByteTest : public ::testing::Test {
 protected:
  NextByteTest() : files_(std::make_unique<Files>(folder_.path())) {}

  void put(const std::string& name, const std::string& bytes) const { folder_.write(name, bytes); }

  // Overwrites bytes of a file in place, as another program would while it is being read.
  void overwrite(const std::string& name, std::streamoff offset, const std::string& bytes) const {
    std::fstream f(folder_.path(name), std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(offset);
    f << bytes;
  }

  Files& files() { return *files_; }

  support::TempFolder folder_{"quillbox-next-byte"};
  std::unique_ptr<Files> files_;
};

constexpr std::size_t kNever = std::string::npos;

struct ByteCase {
  std::string what;
  std::string content;
  std::string expected;  // the bytes read before the end
  // After this many bytes have been read, `changed` is written over the file at `at`.
  std::size_t change_after;
  std::streamoff at;
  std::string changed;
};

const std::string kQs(600, 'q');
const std::string kLongQs(Files::kReadAhead + 600, 'q');

const ByteCase kByteCases[] = {
    {"empty file", "", "", kNever, 0, ""},
    {"a few bytes", "abc", "abc", kNever, 0, ""},
    {"line ends, byte 0 and 255 come back unchanged", "a\r\nb\0\xff\x1d"s, "a\r\nb\0\xff\x1d"s,
     kNever, 0, ""},
    {"byte 26 ends the file",
     "ab\x1a"
     "cd",
     "ab", kNever, 0, ""},
    {"byte 26 first",
     "\x1a"
     "abc",
     "", kNever, 0, ""},
    {"two whole blocks", std::string(1024, 'q'), std::string(1024, 'q'), kNever, 0, ""},
    {"byte 26 in the third block", std::string(1030, 'q') + "\x1a" + std::string(100, 'r'),
     std::string(1030, 'q'), kNever, 0, ""},
    // The bytes read ahead are read as they were read; the next ones as the file holds them
    // then.
    {"a change inside the block in hand is not seen", kQs, kQs, 1, 100, "\x1a"},
    {"a change in the next block, read ahead, is not seen", kQs, kQs, 1, 520, "\x1a"},
    {"a change beyond the bytes read ahead is seen", kLongQs,
     std::string(Files::kReadAhead + 8, 'q'), 1, static_cast<std::streamoff>(Files::kReadAhead + 8),
     "\x1a"},
    {"a file that grows while read", std::string(512, 'q'), std::string(512, 'q') + "more", 512,
     512, "more"},
};

// Reads the whole file three ways, one after the other, with the same change made at the same
// point: byte by byte with next_byte, with at_end and read_chars, and in runs with next_run.
TEST_F(NextByteTest, GivesWhatAtEndAndReadCharsGive) {
  for (const ByteCase& c : kByteCases) {
    SCOPED_TRACE(c.what);
    std::vector<std::vector<int>> got;
    for (int way = 0; way < 3; ++way) {
      put("DAY", c.content);
      files().open_file("i", 1, "day");
      std::vector<int> bytes;
      bool changed = false;
      while (bytes.size() < 2 * Files::kReadAhead) {
        if (!changed && bytes.size() >= c.change_after) {
          overwrite("DAY", c.at, c.changed);
          changed = true;
        }
        if (way == 2) {
          const std::string_view run = files().next_run(1);
          if (run.empty()) break;
          EXPECT_LE(run.size(), 512u);
          bytes.insert(bytes.end(), run.begin(), run.end());
          continue;
        }
        int b;
        if (way == 0) {
          b = files().next_byte(1);
        } else {
          b = files().at_end(1) ? -1 : static_cast<unsigned char>(files().read_chars(1, 1)[0]);
        }
        if (b < 0) break;
        bytes.push_back(b);
      }
      for (int& b : bytes)
        b = static_cast<unsigned char>(b);
      bytes.push_back(-1);
      // The end stays: every way reports it again, and read_chars fails with 62.
      EXPECT_EQ(files().next_byte(1), -1);
      EXPECT_TRUE(files().next_run(1).empty());
      EXPECT_TRUE(files().at_end(1));
      EXPECT_EQ(error_of([&] { files().read_chars(1, 1); }), err::input_past_end);
      files().close_file(1);
      got.push_back(bytes);
    }
    EXPECT_EQ(got[0], got[2]);
    EXPECT_EQ(got[0], got[1]);
    std::vector<int> expected(c.expected.begin(), c.expected.end());
    for (int& b : expected)
      b = static_cast<unsigned char>(b);
    expected.push_back(-1);
    EXPECT_EQ(got[0], expected);
  }
}

TEST_F(NextByteTest, TheFirstByteOfTheFileOnAFreshChannel) {
  put("DAY", "xyz");
  files().open_file("i", 1, "day");
  EXPECT_EQ(files().next_byte(1), 'x');
  EXPECT_EQ(files().read_chars(1, 1), "y");
  EXPECT_FALSE(files().at_end(1));
  EXPECT_EQ(files().next_byte(1), 'z');
  EXPECT_EQ(files().next_byte(1), -1);
}

TEST_F(NextByteTest, RunsEndAtTheBlockAndAtByte26AndMixWithByteReads) {
  put("DAY", std::string(700, 'a') + "b\x1a" + "c");
  files().open_file("i", 1, "day");
  EXPECT_EQ(files().next_byte(1), 'a');
  EXPECT_EQ(files().next_run(1), std::string(511, 'a'));  // the rest of the first block
  EXPECT_EQ(files().read_chars(1, 2), "aa");
  EXPECT_EQ(files().next_run(1), std::string(186, 'a') + "b");  // up to the byte 26
  EXPECT_TRUE(files().at_end(1));
  EXPECT_TRUE(files().next_run(1).empty());
}

TEST_F(NextByteTest, FailsAsAtEndDoes) {
  EXPECT_EQ(error_of([&] { files().next_run(1); }), err::bad_file_name_or_number);
  EXPECT_EQ(error_of([&] { files().next_byte(1); }), err::bad_file_name_or_number);
  EXPECT_EQ(error_of([&] { files().next_byte(0); }), err::bad_file_name_or_number);
  EXPECT_EQ(error_of([&] { files().next_byte(256); }), err::bad_file_name_or_number);
  files().open_file("o", 2, "out");
  EXPECT_EQ(error_of([&] { files().next_byte(2); }), err::bad_file_mode);
  EXPECT_EQ(error_of([&] { files().next_run(2); }), err::bad_file_mode);
  files().open_file("a", 3, "app");
  EXPECT_EQ(error_of([&] { files().next_byte(3); }), err::bad_file_mode);
  files().close_all();
}

}  // namespace
}  // namespace quillbox
