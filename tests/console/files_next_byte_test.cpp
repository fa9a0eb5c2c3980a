// Files::next_byte, the byte-by-byte read of the replay, against the at_end and read_chars(1)
// that it stands for: the same bytes, the same end, the same failures and the same block reads.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "console/files.h"
#include "console/run_error.h"
#include "support/run_error_of.h"
#include "support/temp_folder.h"

namespace quillbox {
namespace {

using testing::error_of;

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

  testing::TempFolder folder_{"quillbox-next-byte"};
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
    // The block in hand is read as it was read; the next one as the file holds it then.
    {"a change inside the block in hand is not seen", kQs, kQs, 1, 100, "\x1a"},
    {"a change in the next block is seen", kQs, std::string(520, 'q'), 1, 520, "\x1a"},
    {"a file that grows while read", std::string(512, 'q'), std::string(512, 'q') + "more", 512,
     512, "more"},
};

// Reads the whole file both ways, on two channels, with the same change made at the same point.
TEST_F(NextByteTest, GivesWhatAtEndAndReadCharsGive) {
  for (const ByteCase& c : kByteCases) {
    SCOPED_TRACE(c.what);
    std::vector<std::vector<int>> got;
    for (bool direct : {true, false}) {
      put("DAY", c.content);
      files().open_file("i", 1, "day");
      std::vector<int> bytes;
      for (std::size_t i = 0; i < 5000; ++i) {
        if (i == c.change_after) overwrite("DAY", c.at, c.changed);
        int b;
        if (direct) {
          b = files().next_byte(1);
        } else {
          b = files().at_end(1) ? -1 : static_cast<unsigned char>(files().read_chars(1, 1)[0]);
        }
        bytes.push_back(b);
        if (b < 0) break;
      }
      // The end stays: both ways report it again, and read_chars fails with 62.
      EXPECT_EQ(files().next_byte(1), -1);
      EXPECT_TRUE(files().at_end(1));
      EXPECT_EQ(error_of([&] { files().read_chars(1, 1); }), err::input_past_end);
      files().close_file(1);
      got.push_back(bytes);
    }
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

TEST_F(NextByteTest, FailsAsAtEndDoes) {
  EXPECT_EQ(error_of([&] { files().next_byte(1); }), err::bad_file_name_or_number);
  EXPECT_EQ(error_of([&] { files().next_byte(0); }), err::bad_file_name_or_number);
  EXPECT_EQ(error_of([&] { files().next_byte(256); }), err::bad_file_name_or_number);
  files().open_file("o", 2, "out");
  EXPECT_EQ(error_of([&] { files().next_byte(2); }), err::bad_file_mode);
  files().open_file("a", 3, "app");
  EXPECT_EQ(error_of([&] { files().next_byte(3); }), err::bad_file_mode);
  files().close_all();
}

}  // namespace
}  // namespace quillbox
