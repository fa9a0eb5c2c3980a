// The text view of a day's replay kept as characters alone: rows 1 to `bottom` of an 80-column
// screen, printed on by the printing rules that the TextScreen prints by (text/print_rules.h),
// without its colours, its rows beyond the view or its bells. What the replay leaves in the
// view's characters is the same on either (tests/store/character_view_test.cpp replays random
// days on both); this one does it in half the memory and with a row's run of glyphs copied at
// once.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <string_view>

#include "text/print_rules.h"
#include "text/text_screen.h"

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
  // The cursor at a row of the view and a column (TextScreen::place_cursor).
  void place_cursor(int row, int column) {
    row_ = std::clamp(row, 1, bottom_);
    column_ = std::clamp(column, 1, kColumns);
  }

  // The printing of TextScreen: print_byte, print_glyphs, glyph_run and cursor_row do here what
  // they do there, for a view whose top is row 1.
  void print_byte(std::uint8_t byte) {
    Surface s{*this};
    print_rules::print_byte(s, byte);
  }
  std::size_t print_glyphs(std::string_view glyphs, int stop_row) {
    Surface s{*this};
    return print_rules::print_glyphs(s, glyphs, stop_row);
  }
  static std::size_t glyph_run(std::string_view text) { return TextScreen::glyph_run(text); }
  int cursor_row() const { return print_rules::cursor_row(row_, column_, bottom_); }

  // Row 1 to `bottom`, as it stands.
  Row row(int r) const { return Row(row_chars(r), kColumns); }
  int bottom() const { return bottom_; }
  int row_now() const { return row_; }
  int column() const { return column_; }

 private:
  // The view as the printing rules see it (text/print_rules.h): its top is row 1, and the
  // cursor never leaves it.
  struct Surface {
    CharacterView& v;
    int row() const { return v.row_; }
    int column() const { return v.column_; }
    void set_row(int row) { v.row_ = row; }
    void set_column(int column) { v.column_ = column; }
    static int view_top() { return 1; }
    int view_bottom() const { return v.bottom_; }
    static bool in_view() { return true; }
    void write_glyph(std::uint8_t byte) {
      v.row_chars(v.row_)[v.column_ - 1] = static_cast<char>(byte);
    }
    void write_glyphs(const char* glyphs, std::size_t n) {
      std::memcpy(v.row_chars(v.row_) + (v.column_ - 1), glyphs, n);
    }
    void scroll_view() { v.scroll_view(); }
    void clear_view() { v.clear_view(); }
    static void ring_bell() {}  // the bell leaves nothing in the view
  };

  char* row_chars(int r) { return &chars_[place(r)]; }
  const char* row_chars(int r) const { return &chars_[place(r)]; }
  // Row r lies `top_` rows on in the ring of the view's rows.
  std::size_t place(int r) const {
    int at = top_ + r - 1;
    if (at >= bottom_) at -= bottom_;
    return static_cast<std::size_t>(at) * kColumns;
  }
  void scroll_view();

  std::array<char, static_cast<std::size_t>(kMaxRows) * kColumns> chars_;
  int bottom_;
  int top_ = 0;  // the place of row 1 in the ring
  int row_ = 1;
  int column_ = 1;
  ScrollObserver observer_;
};

// Inline, so that the replay does an Enter without a call.
inline void CharacterView::scroll_view() {
  // Row 1 goes, and its place in the ring becomes the blank bottom row.
  char* lost = row_chars(1);
  if (observer_) observer_(Row(lost, kColumns));
  std::fill_n(lost, kColumns, ' ');
  if (++top_ == bottom_) top_ = 0;
}

}  // namespace quillbox
