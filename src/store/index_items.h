// The items of the date index read in bounded memory, for the command line: by the channels'
// one item grammar (files/item_grammar.h), as the date list and "+" read them, but each kept
// only as far as an item can name a day, so that an item of any length costs no more.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "basics/bytes.h"
#include "files/files.h"
#include "store/diary_names.h"

namespace quillbox {

// One item of the index. `text` is the whole item when `length` is at most `keep`; a longer
// item keeps only its first `keep` bytes there.
struct IndexItem {
  Bytes text;
  std::uint64_t length = 0;
  std::size_t keep = kLongestIndexItem;

  bool whole() const { return length == text.size(); }
  // The item grammar's side of an item.
  void add(char byte);
  void add_spaces(std::uint64_t count);
  bool empty() const { return length == 0; }
};

// Reads the items of an input channel that is open on the index. The channel's bytes are taken
// in blocks by the store's reading (its end at the first byte 26 included); nothing else may
// read the channel meanwhile.
class IndexItems {
 public:
  // `keep`: how much of each item is kept (IndexItem).
  IndexItems(Files& files, int channel, std::size_t keep = kLongestIndexItem)
      : files_(files), channel_(channel), keep_(keep) {}

  // True when every byte before the end of the index has been read.
  bool at_end();
  // The next item. Raises RunError: 62 when only spaces stand before the end.
  IndexItem next();

  // The item grammar's source of bytes.
  int take();
  // Puts back the byte that the last take() gave (never the end).
  void put_back() { --next_; }

 private:
  Files& files_;
  int channel_;
  std::size_t keep_;
  std::array<char, 4096> block_{};
  std::size_t count_ = 0;
  std::size_t next_ = 0;
};

}  // namespace quillbox
