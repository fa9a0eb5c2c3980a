// The text of a day: the replay of its keys on a model screen, and the rows read off it.
#include "store/day_text.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "files/files.h"
#include "store/key_replay.h"

namespace quillbox {

namespace {

// The editor's text view, in which the day was typed.
constexpr int kViewBottom = kTextViewBottom;

// The byte a cell shows as: bytes 0 and 255 show as blanks. Written without a table, so that
// the copy of a row is a loop the compiler can do many cells at a time.
char shown(std::uint8_t byte) {
  return static_cast<char>(byte == 0 || byte == 255 ? ' ' : byte);
}

// The high bit of each byte of `word` that is 0, and no other bit.
std::uint64_t zero_bytes(std::uint64_t word) {
  constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fu;
  constexpr std::uint64_t kHighs = 0x8080808080808080u;
  return ~(((word & kLow7) + kLow7) | word) & kHighs;
}

// The length of a row without the characters at its end that show as blanks (32, 0 and 255),
// eight at a time on a little-endian machine, where the last byte in memory is the highest.
std::size_t without_trailing_blanks(CharacterView::Row row) {
  std::size_t length = row.size();
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kBlanks = 0x2020202020202020u;
    static_assert(CharacterView::kColumns % 8 == 0);
    for (; length > 0; length -= 8) {
      std::uint64_t word;
      std::memcpy(&word, &row[length - 8], sizeof word);
      const std::uint64_t blank = zero_bytes(word ^ kBlanks) | zero_bytes(word) | zero_bytes(~word);
      const std::uint64_t shows = ~blank & 0x8080808080808080u;
      if (shows != 0)
        return length - 8 + static_cast<std::size_t>((63 - std::countl_zero(shows)) / 8) + 1;
    }
    return 0;
  }
  while (length > 0 && shown(static_cast<std::uint8_t>(row[length - 1])) == ' ')
    --length;
  return length;
}

// Whether a row holds byte 0 or 255 anywhere, sixteen characters at a time (the compiler's
// vectors).
bool holds_shown_blanks(CharacterView::Row row) {
  using Bytes16 = std::uint8_t __attribute__((vector_size(16)));
  static_assert(CharacterView::kColumns % 16 == 0);
  Bytes16 chunk;
  std::memcpy(&chunk, row.data(), sizeof chunk);
  auto hits = (chunk == 0) | (chunk == 255);
  for (std::size_t at = 16; at < row.size(); at += 16) {
    std::memcpy(&chunk, row.data() + at, sizeof chunk);
    hits |= (chunk == 0) | (chunk == 255);
  }
  std::uint64_t halves[2];
  std::memcpy(halves, &hits, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

}  // namespace

DayText::DayText(LineSink sink)
    : sink_(std::move(sink)),
      view_(kViewBottom, [this](CharacterView::Row row) { take_row(row); }) {
  view_.place_cursor(kFirstRow, 1);
}

void DayText::restart() {
  view_.clear_view();
  view_.place_cursor(kFirstRow, 1);
  ended_ = false;
  held_empty_ = 0;
  rows_above_ = kFirstRow - 1;
  any_text_ = false;
}

bool DayText::at_line_start() const {
  if (view_.column() > CharacterView::kColumns) return true;
  if (view_.column() != 1) return false;
  return without_trailing_blanks(view_.row(view_.row_now())) == 0;
}

void DayText::replay(std::string_view bytes) {
  if (ended_) return;
  const char* end_byte =
      static_cast<const char*>(std::memchr(bytes.data(), kEndByte, bytes.size()));
  if (end_byte != nullptr) {
    bytes = bytes.substr(0, static_cast<std::size_t>(end_byte - bytes.data()));
    ended_ = true;
  }
  replay_keys(view_, bytes);
}

void DayText::finish() {
  ended_ = true;
  for (int row = 1; row <= kViewBottom; ++row)
    take_row(view_.row(row));
  held_empty_ = 0;
}

void DayText::take_row(CharacterView::Row row) {
  // The line ends with its last cell that does not show as a blank.
  const std::size_t length = without_trailing_blanks(row);
  const bool above_first_row = rows_above_ > 0;
  if (above_first_row) --rows_above_;
  if (length == 0) {
    if (!above_first_row || any_text_) ++held_empty_;
    return;
  }
  any_text_ = true;
  for (; held_empty_ > 0; --held_empty_)
    sink_({});
  // Most rows are their characters as they stand: handed on where they lie.
  if (!holds_shown_blanks(row)) {
    sink_(std::string_view(row.data(), length));
    return;
  }
  char* out = line_.data();  // held apart, so that no store to the line reloads it
  for (std::size_t i = 0; i < length; ++i)
    out[i] = shown(static_cast<std::uint8_t>(row[i]));
  sink_(std::string_view(line_.data(), length));
}

std::vector<Bytes> day_lines(std::string_view day_file) {
  std::vector<Bytes> lines;
  DayText text([&lines](std::string_view line) { lines.emplace_back(line); });
  text.replay(day_file);
  text.finish();
  return lines;
}

}  // namespace quillbox
