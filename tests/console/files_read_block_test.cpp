// Reading a whole file through a channel in pieces: the same bytes as one byte at a time, up to
// the end of the file or its first byte 26, across the channel's blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basics/run_error.h"
#include "files/files.h"
#include "support/temp_folder.h"

namespace quillbox {
namespace {

// Runs read_block on channel 1 of a Files object rooted in a fresh temporary folder. Each test
// puts a file there or opens a new one, then compares what the channel gives with the bytes
// expected. folder_ is declared before files_, so the path exists when files_ is built and the
// folder outlives the channels.
class ReadBlockTest : public ::testing::Test {
 protected:
  ReadBlockTest() : files_(std::make_unique<Files>(folder_.path())) {}

  void put(const std::string& name, const std::string& bytes) const { folder_.write(name, bytes); }

  // Every byte that read_block gives, in pieces of `piece`.
  std::string read_all(std::size_t piece) {
    std::string out;
    std::vector<char> buffer(piece);
    // A count of 0 ends the loop. The count also sets how much is appended, since the pattern
    // holds zero bytes that would cut a C string short.
    while (std::size_t n = files_->read_block(1, buffer.data(), piece)) {
      EXPECT_LE(n, piece);
      out.append(buffer.data(), n);
    }
    return out;
  }

  support::TempFolder folder_{"quillbox-read-block"};
  std::unique_ptr<Files> files_;
};

// Byte 26 is replaced by 'z' so that the text never ends early. The period of 251 does not divide
// 512, so a block given twice or skipped would change the result.
std::string pattern_of(std::size_t size) {
  std::string text;
  for (std::size_t i = 0; i < size; ++i)
    text.push_back(static_cast<char>(i % 251 == 26 ? 'z' : i % 251));
  return text;
}

TEST_F(ReadBlockTest, GivesTheBytesUpToTheEndOrTheFirstByte26) {
  struct Case {
    const char* what;
    std::string content;
    std::string bytes;
  };
  const std::string long_text = pattern_of(1300);
  // Literals are split after \x1a where a hex digit follows: "\x1acd" would be read as one escape.
  const std::vector<Case> cases = {
      {"empty file", "", ""},
      {"short file", "abc", "abc"},
      {"across blocks", long_text, long_text},
      {"byte 26 in the first block",
       "ab\x1a"
       "cd",
       "ab"},
      {"byte 26 in a later block", long_text.substr(0, 700) + "\x1a" + long_text,
       long_text.substr(0, 700)},
      {"byte 26 first",
       "\x1a"
       "abc",
       ""},
      {"byte 26 at a block's start",
       long_text.substr(0, 512) + "\x1a"
                                  "x",
       long_text.substr(0, 512)},
  };
  for (const Case& c : cases) {
    // 100 straddles the 512-byte blocks, 512 matches them, and 4096 exceeds the longest content
    // (2001 bytes).
    for (std::size_t piece : {1u, 100u, 512u, 4096u}) {
      put("DAY", c.content);
      files_->open_file("i", 1, "day");
      EXPECT_EQ(read_all(piece), c.bytes) << c.what << ", pieces of " << piece;
      EXPECT_TRUE(files_->at_end(1)) << c.what;
      files_->close_file(1);
    }
  }
}

TEST_F(ReadBlockTest, GoesOnWhereTheOtherReadsStopped) {
  put("DAY", "abcdef");
  files_->open_file("i", 1, "day");
  EXPECT_EQ(files_->read_chars(1, 2), "ab");
  char buffer[3];
  ASSERT_EQ(files_->read_block(1, buffer, 3), 3u);
  EXPECT_EQ(std::string(buffer, 3), "cde");
  // Only "f" is left, so read_block took exactly three bytes.
  EXPECT_EQ(files_->read_chars(1, 1), "f");
  // At the end read_block returns 0, where read_chars would raise input_past_end.
  EXPECT_EQ(files_->read_block(1, buffer, 3), 0u);
}

TEST_F(ReadBlockTest, OnAnOutputChannelIsInputPastEnd) {
  files_->open_file("o", 1, "new");
  char buffer[4];
  try {
    files_->read_block(1, buffer, 4);
    ADD_FAILURE() << "no error";
  } catch (const RunError& e) {
    EXPECT_EQ(e.number(), err::input_past_end);
  }
}

}  // namespace
}  // namespace quillbox
