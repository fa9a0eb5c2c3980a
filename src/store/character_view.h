// The text view of a day's replay kept as characters alone: rows 1 to `bottom` of an 80-column
// screen, printed on by the TextScreen's rules (console/text_screen.h) without its colours, its
// rows beyond the view or its bells. What the replay leaves in the view's characters is the
// same on either (tests/store/character_view_test.cpp replays random days on both); this one
// does it in half the memory and with a row's run of glyphs copied at once.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "console/text_screen.h"

namespace quillbox {

class CharacterView {
 public:
  static constexpr int kColumns = TextScreen::kColumns;
  static constexpr int kMaxRows = TextScreen::kRows;
  using Row = std::span<const char, kColumns>;
  // Told each row that scrolls out at the top, just before it is lost.
  using ScrollObserver = std::function<void(Row row)>;

  // Rows 1 to `bottom` (at most 25), blank, the cursor home.
  CharacterView(int bottom, ScrollObserver observer);

  // The view blank again, the cursor home (TextScreen::clear_view).
  void clear_view();

  // The printing of TextScreen: print_byte, print_glyphs, glyph_run and cursor_row do here what
  // they do there, for a view whose top is row 1.
  void print_byte(std::uint8_t byte) {
    if (column_ <= kColumns && !TextScreen::is_control(byte)) {
      row_chars(row_)[column_ - 1] = static_cast<char>(byte);
      ++column_;
      return;
    }
    if (column_ > kColumns) new_line();
    put_char(byte);
  }
  std::size_t print_glyphs(std::string_view glyphs, int stop_row);
  static std::size_t glyph_run(std::string_view text) { return TextScreen::glyph_run(text); }
  int cursor_row() const;

  // Row 1 to `bottom`, as it stands.
  Row row(int r) const { return Row(row_chars(r), kColumns); }
  int bottom() const { return bottom_; }
  int row_now() const { return row_; }
  int column() const { return column_; }

 private:
  char* row_chars(int r) { return &chars_[place(r)]; }
  const char* row_chars(int r) const { return &chars_[place(r)]; }
  // Row r lies `top_` rows on in the ring of the view's rows.
  std::size_t place(int r) const {
    int at = top_ + r - 1;
    if (at >= bottom_) at -= bottom_;
    return static_cast<std::size_t>(at) * kColumns;
  }
  void put_char(std::uint8_t byte);
  void put_glyph(std::uint8_t byte);
  void new_line();

  std::array<char, static_cast<std::size_t>(kMaxRows) * kColumns> chars_;
  int bottom_;
  int top_ = 0;  // the place of row 1 in the ring
  int row_ = 1;
  int column_ = 1;
  ScrollObserver observer_;
};

// Inline, so that the replay does a Backspace or an Enter without a call.
inline void CharacterView::put_glyph(std::uint8_t byte) {
  if (column_ > kColumns) new_line();
  row_chars(row_)[column_ - 1] = static_cast<char>(byte);
  ++column_;
}

inline void CharacterView::put_char(std::uint8_t byte) {
  switch (byte) {
    case 7:  // the bell: nothing in the view
      break;
    case 9:
      do {
        put_glyph(' ');
      } while ((column_ - 1) % 8 != 0);
      break;
    case 10:
    case 13:
      new_line();
      break;
    case 11:
      row_ = 1;
      column_ = 1;
      break;
    case 12:
      clear_view();
      break;
    case 28:  // right
      if (column_ < kColumns) {
        ++column_;
      } else if (row_ < bottom_) {
        ++row_;
        column_ = 1;
      }
      break;
    case 29:  // left
      if (column_ > 1) {
        --column_;
      } else if (row_ > 1) {
        --row_;
        column_ = kColumns;
      }
      break;
    case 30:  // up
      if (row_ > 1) --row_;
      break;
    case 31:  // down
      if (row_ < bottom_) ++row_;
      break;
    default:
      put_glyph(byte);
      break;
  }
}

inline void CharacterView::new_line() {
  column_ = 1;
  if (row_ < bottom_) {
    ++row_;
    return;
  }
  // The view scrolls: row 1 goes, and its place in the ring becomes the blank bottom row.
  char* lost = row_chars(1);
  if (observer_) observer_(Row(lost, kColumns));
  std::fill_n(lost, kColumns, ' ');
  if (++top_ == bottom_) top_ = 0;
}

}  // namespace quillbox
