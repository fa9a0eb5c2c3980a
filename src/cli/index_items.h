// The items of the date index as the command line reads them: by the same item rules as the
// date list and "+" (spaces, quotes, commas, line ends, bytes 0 and 26), but each kept only as
// far as a day file's name can reach, so that an item of any length costs no more memory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "console/bytes.h"
#include "console/files.h"

namespace quillbox {

// The longest name a day file can have in the folder: eight characters, a dot and three.
constexpr std::size_t kLongestDayName = 12;

// One item of the index. `text` is the whole item when `length` is at most kLongestDayName;
// a longer item keeps only its first kLongestDayName bytes there.
struct IndexItem {
  Bytes text;
  std::uint64_t length = 0;

  bool whole() const { return length == text.size(); }
};

// Reads the items of an input channel that is open on the index. The channel's bytes are taken
// in blocks by the reading rule of the channel (its end at the first byte 26 included); nothing
// else may read the channel meanwhile.
class IndexItems {
 public:
  IndexItems(Files& files, int channel) : files_(files), channel_(channel) {}

  // True when every byte before the end of the index has been read.
  bool at_end();
  // The next item. Raises RunError: 62 when only spaces stand before the end.
  IndexItem next();

 private:
  static constexpr int kEnd = -1;
  int take();
  // Puts back the byte that the last take() gave (never the end).
  void put_back() { --next_; }
  void skip_lf();
  void quoted(IndexItem& item);
  void after_quote();
  void unquoted(int first, IndexItem& item);

  Files& files_;
  int channel_;
  std::array<char, 4096> block_{};
  std::size_t count_ = 0;
  std::size_t next_ = 0;
};

}  // namespace quillbox
