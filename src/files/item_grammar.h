// The item reading rule of the file channels, written once over any source of bytes: the
// channel's own read_item (which keeps a whole item) and the diary store's bounded reader of the
// date index (which keeps only what can name a day) both read items by it.
//
// A Source has `int take()` (the next byte 0..255, or kItemEnd at the end) and `void put_back()`
// (gives back the byte that the last take() gave, never the end). An Item has `void add(char)`,
// `void add_spaces(std::uint64_t)` and `bool empty() const`.
#pragma once

#include <cstdint>

namespace quillbox::item_grammar {

inline constexpr int kItemEnd = -1;

namespace detail {

inline constexpr int kCr = 13;
inline constexpr int kLf = 10;
inline constexpr int kQuote = '"';
inline constexpr int kComma = ',';
inline constexpr int kSpace = ' ';
inline constexpr int kTab = '\t';

// A 10 directly after a 13 belongs to its line end; any other byte is left for the next item.
template <class Source>
void skip_lf(Source& in) {
  const int b = in.take();
  if (b != kLf && b != kItemEnd) in.put_back();
}

// After the closing quote: spaces, then a comma, a line end, the end, or the next item's start.
template <class Source>
void after_quote(Source& in) {
  int b;
  do {
    b = in.take();
  } while (b == kSpace);
  if (b == kCr) {
    skip_lf(in);
  } else if (b != kItemEnd && b != kComma) {
    in.put_back();
  }
}

// Commas and line ends between the quotes belong to the item; bytes 0 are dropped.
template <class Source, class Item>
void quoted(Source& in, Item& item) {
  int b;
  while ((b = in.take()) != kItemEnd && b != kQuote) {
    if (b != 0) item.add(static_cast<char>(b));
  }
  if (b != kItemEnd) after_quote(in);
}

// Up to a comma or a 13. A 10 on its own joins two lines into one item, and a 13 directly after
// it is dropped with it. Leading spaces and tabs are dropped as they come; trailing spaces are
// only counted until a byte after them shows that they stand inside the item.
template <class Source, class Item>
void unquoted(Source& in, int b, Item& item) {
  std::uint64_t spaces = 0;
  bool after_lone_lf = false;
  for (; b != kItemEnd && b != kComma; b = in.take()) {
    if (b == kCr && !after_lone_lf) {
      skip_lf(in);
      return;
    }
    after_lone_lf = b == kLf;
    if (b == kLf || b == kCr || b == 0) continue;
    if (item.empty() && (b == kSpace || b == kTab)) continue;
    if (b == kSpace) {
      ++spaces;
      continue;
    }
    if (spaces > 0) item.add_spaces(spaces);
    spaces = 0;
    item.add(static_cast<char>(b));
  }
}

}  // namespace detail

// Reads the next item into `item`. False when only spaces stood before the end (no item).
template <class Source, class Item>
bool read_item(Source& in, Item& item) {
  int b;
  do {
    b = in.take();
  } while (b == detail::kSpace);
  if (b == kItemEnd) return false;
  if (b == detail::kQuote) {
    detail::quoted(in, item);
  } else {
    detail::unquoted(in, b, item);
  }
  return true;
}

}  // namespace quillbox::item_grammar
