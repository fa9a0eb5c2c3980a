// Reading the items of the date index with a bounded hold on each.
#include "cli/index_items.h"

#include <algorithm>

#include "console/run_error.h"

namespace quillbox {

namespace {

constexpr int kCr = 13;
constexpr int kLf = 10;
constexpr int kQuote = '"';
constexpr int kComma = ',';
constexpr int kSpace = ' ';
constexpr int kTab = '\t';

// One more byte of an item: counted always, kept while the item is short enough to name a day.
void add(IndexItem& item, char byte) {
  if (item.text.size() < kLongestDayName) item.text.push_back(byte);
  ++item.length;
}

void add_spaces(IndexItem& item, std::uint64_t spaces) {
  const std::uint64_t room = kLongestDayName - item.text.size();
  item.text.append(static_cast<std::size_t>(std::min(room, spaces)), ' ');
  item.length += spaces;
}

}  // namespace

int IndexItems::take() {
  if (next_ == count_) {
    count_ = files_.read_block(channel_, block_.data(), block_.size());
    next_ = 0;
    if (count_ == 0) return kEnd;
  }
  return static_cast<unsigned char>(block_[next_++]);
}

// A 10 directly after a 13 belongs to its line end; any other byte is left for the next item.
void IndexItems::skip_lf() {
  const int b = take();
  if (b != kLf && b != kEnd) put_back();
}

bool IndexItems::at_end() {
  if (take() == kEnd) return true;
  put_back();
  return false;
}

IndexItem IndexItems::next() {
  int b;
  do {
    b = take();
  } while (b == kSpace);
  if (b == kEnd) throw RunError(err::input_past_end);
  IndexItem item;
  if (b == kQuote) {
    quoted(item);
  } else {
    unquoted(b, item);
  }
  return item;
}

// Commas and line ends between the quotes belong to the item; bytes 0 are dropped.
void IndexItems::quoted(IndexItem& item) {
  int b;
  while ((b = take()) != kEnd && b != kQuote) {
    if (b != 0) add(item, static_cast<char>(b));
  }
  if (b != kEnd) after_quote();
}

// After the closing quote: spaces, then a comma, a line end, the end, or the next item's start.
void IndexItems::after_quote() {
  int b;
  do {
    b = take();
  } while (b == kSpace);
  if (b == kCr) {
    skip_lf();
  } else if (b != kEnd && b != kComma) {
    put_back();
  }
}

// Up to a comma or a 13. A 10 on its own joins two lines into one item, and a 13 directly after
// it is dropped with it. Leading spaces and tabs are dropped as they come; trailing spaces are
// only counted until a byte after them shows that they stand inside the item.
void IndexItems::unquoted(int b, IndexItem& item) {
  std::uint64_t spaces = 0;
  bool after_lone_lf = false;
  for (; b != kEnd && b != kComma; b = take()) {
    if (b == kCr && !after_lone_lf) {
      skip_lf();
      return;
    }
    after_lone_lf = b == kLf;
    if (b == kLf || b == kCr || b == 0) continue;
    if (item.length == 0 && (b == kSpace || b == kTab)) continue;
    if (b == kSpace) {
      ++spaces;
      continue;
    }
    add_spaces(item, spaces);
    spaces = 0;
    add(item, static_cast<char>(b));
  }
}

}  // namespace quillbox
