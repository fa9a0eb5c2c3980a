// The command line's reading of index items against the channel's own item reading: the same
// items from the same bytes (quotes, commas, line ends, blanks, bytes 0 and 26, items across the
// blocks of both readers), each kept only up to the longest day file name with its length.
#include "store/index_items.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "basics/run_error.h"
#include "support/diary_folder.h"

namespace quillbox {
namespace {

using support::DiaryFolder;

// What a reading of the whole file gave: the items, and the error number that ended it.
struct Reading {
  std::vector<IndexItem> items;
  std::optional<int> failure;
};

// The channel's own items, cut as the command line keeps them.
Reading by_channel(const DiaryFolder& folder) {
  Files files(folder.dir());
  files.open_file("i", 1, "QLDATES.LST");
  Reading reading;
  try {
    while (!files.at_end(1)) {
      const Bytes item = files.read_item(1);
      reading.items.push_back({item.substr(0, kLongestIndexItem), item.size()});
    }
  } catch (const RunError& failure) {
    reading.failure = failure.number();
  }
  files.close_file(1);
  return reading;
}

Reading by_index_items(const DiaryFolder& folder) {
  Files files(folder.dir());
  files.open_file("i", 1, "QLDATES.LST");
  IndexItems items(files, 1);
  Reading reading;
  try {
    while (!items.at_end())
      reading.items.push_back(items.next());
  } catch (const RunError& failure) {
    reading.failure = failure.number();
  }
  files.close_file(1);
  return reading;
}

std::string shown(const Reading& reading) {
  std::string text;
  for (const IndexItem& item : reading.items) {
    text += "[" + item.text + "]" + std::to_string(item.length) + " ";
  }
  if (reading.failure) text += "error " + std::to_string(*reading.failure);
  return text;
}

void expect_same_items(const std::string& index, const std::string& name) {
  DiaryFolder folder;
  folder.write("QLDATES.LST", index);
  const Reading expected = by_channel(folder);
  const Reading got = by_index_items(folder);
  EXPECT_EQ(shown(got), shown(expected)) << name;
}

std::string spaces(std::size_t n) {
  return std::string(n, ' ');
}

TEST(IndexItems, TheSameItemsAsTheChannelReads) {
  struct Case {
    const char* name;
    std::string index;
  };
  const std::vector<Case> cases = {
      {"dates, CR LF after each", "12-25-93\r\n01-01-94\r\n"},
      {"a last line without a line end", "12-25-93\r\n01-01-94"},
      {"an empty line", "12-25-93\r\n\r\n01-01-94\r\n"},
      {"a comma splits a line", "a,b\r\n"},
      {"blanks around an item", "  ab  \r\n\t \tcd\t\r\n"},
      {"only spaces before the end", "12-25-93\r\n   "},
      {"a quoted item", "\" a,b \"\r\n\"x\"  ,\"y\"z\r\n"},
      {"a quoted item running to the end", "\"abc\r\ndef"},
      {"a lone 10 joins two lines", "ab\ncd\r\n"},
      {"a 13 after a lone 10 is dropped", "ab\n\rcd\r\nef\r\n"},
      {"a 13 not followed by a 10", "ab\rcd\r\n"},
      {"bytes 0 dropped", std::string("a\0b\r\n\"c\0d\"\r\n", 12)},
      {"a byte 26 ends the index", "12-25-93\r\n01-01\x1a-94\r\n"},
      {"a byte 26 after a 13", "12-25-93\r\x1a\n01-01-94\r\n"},
      {"a byte 26 alone", "\x1a"},
      {"an empty index", ""},
      {"an item of twelve bytes", "12-25-93.ABC\r\n"},
      {"an item of thirteen bytes", "12-25-93.ABCD\r\n"},
      {"an item of 255 bytes", std::string(255, 'y') + "\r\n12-25-93\r\n"},
      {"an item of 256 bytes", std::string(256, 'y') + "\r\n12-25-93\r\n"},
      {"a long item", std::string(100000, 'x') + "\r\n12-25-93\r\n"},
      {"a long quoted item", "\"" + std::string(100000, 'x') + "\"\r\n12-25-93\r\n"},
      {"a date and many trailing spaces", "12-25-93" + spaces(10000) + "\r\n01-01-94\r\n"},
      {"spaces inside a long item", "ab" + spaces(20) + "cd" + spaces(30) + "\r\n"},
      {"many leading blanks", spaces(5000) + "\t\t" + spaces(5000) + "ab\r\n"},
      {"a line end across the first block", std::string(4095, 'x') + "\r\nab\r\n"},
      {"a 13 ends the first block", std::string(4094, 'x') + "\r" + "ab\r\n"},
      {"a quote ends the first block", "\"" + std::string(4094, 'x') + "\"x\r\n"},
      {"a line end across a channel block", std::string(511, 'y') + "\r\nab\r\n"},
  };
  for (const Case& c : cases)
    expect_same_items(c.index, c.name);
}

// Indexes of the bytes that the item rules treat each in their own way, from a fixed seed,
// some long enough to cross the blocks of both readers.
TEST(IndexItems, TheSameItemsAsTheChannelReadsFromMixedBytes) {
  const std::string bytes = std::string("ab \t\",\r\n\0", 9) + "\x1a" + "12-";
  std::uint32_t state = 2026;
  const auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  for (int round = 0; round < 300; ++round) {
    const std::size_t size = round % 10 == 0 ? 9000 : next() % 120;
    std::string index;
    for (std::size_t i = 0; i < size; ++i) {
      char byte = bytes[next() % bytes.size()];
      // Byte 26 seldom, so that most of the index is read.
      if (byte == '\x1a' && next() % 50 != 0) byte = 'a';
      index.push_back(byte);
    }
    expect_same_items(index, "round " + std::to_string(round));
  }
}

}  // namespace
}  // namespace quillbox
