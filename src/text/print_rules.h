// The printing rules of the text screen, written once for every surface that prints by them:
// the TextScreen itself and the store's view of characters alone (store/character_view.h).
//
// A surface gives the rules its cursor and its text view and the few things only it knows how
// to do with them:
//   int row() const, int column() const       the cursor as the rules keep it (column 81 while
//   void set_row(int), void set_column(int)   a wrap is pending)
//   int view_top() const, int view_bottom() const
//   bool in_view() const                      the cursor's row lies in the view
//   void write_glyph(std::uint8_t)            the byte's character in the cell at the cursor
//   void write_glyphs(const char*, size_t n)  n glyphs' characters from the cursor on, in its row
//   void scroll_view()                        the view's rows up by one, a blank bottom row
//   void clear_view()                         the view blank, the cursor on its top row
//   void ring_bell()
// The rules are templates, so that each surface's printing is compiled whole, without a call.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quillbox::print_rules {

constexpr int kRows = 25;
constexpr int kColumns = 80;

// Bytes that act instead of showing: bell, tab, line feed, home, clear, carriage return and
// the four cursor moves 28..31. Every other byte shows its code page 437 character.
constexpr bool is_control(std::uint8_t byte) {
  constexpr std::uint32_t kControlBits = 1u << 7 | 0x1fu << 9 | 0xfu << 28;
  return byte < 32 && (kControlBits >> byte & 1u) != 0;
}

// The new line: column 1 of the next row, the view scrolling at its bottom. From row 25, below
// the view, the new line is the one of the view's bottom row.
template <class Surface>
inline void new_line(Surface& s) {
  s.set_column(1);
  if (s.row() == kRows) s.set_row(s.view_bottom());
  if (s.row() == s.view_bottom()) {
    s.scroll_view();
  } else {
    s.set_row(s.row() + 1);
  }
}

// The glyph rule: a pending wrap makes a new line first; from column 80 the step on is the
// pending wrap (column 81).
template <class Surface>
inline void put_glyph(Surface& s, std::uint8_t byte) {
  if (s.column() > kColumns) new_line(s);
  s.write_glyph(byte);
  s.set_column(s.column() + 1);
}

// The character rule, without the fit rule: what each byte that acts does, and the glyph rule
// for every other byte.
template <class Surface>
inline void put_char(Surface& s, std::uint8_t byte) {
  switch (byte) {
    case 7:
      s.ring_bell();
      break;
    case 9:
      // At least one blank, then on to the next column 9, 17, ..., 73 or the pending wrap.
      do {
        put_glyph(s, 32);
      } while ((s.column() - 1) % 8 != 0);
      break;
    case 10:
    case 13:
      new_line(s);
      break;
    case 11:
      s.set_row(s.view_top());
      s.set_column(1);
      break;
    case 12:
      s.clear_view();
      break;
    case 28:  // right
      if (s.column() < kColumns) {
        s.set_column(s.column() + 1);
      } else if (s.in_view() && s.row() < s.view_bottom()) {
        s.set_row(s.row() + 1);
        s.set_column(1);
      }
      break;
    case 29:  // left
      if (s.column() > 1) {
        s.set_column(s.column() - 1);  // from the pending wrap (81) this is column 80
      } else if (s.in_view() && s.row() > s.view_top()) {
        s.set_row(s.row() - 1);
        s.set_column(kColumns);
      }
      break;
    case 30:  // up; the column stays, a pending wrap included
      if (s.in_view() && s.row() > s.view_top()) s.set_row(s.row() - 1);
      break;
    case 31:  // down
      if (s.in_view() && s.row() < s.view_bottom()) s.set_row(s.row() + 1);
      break;
    default:
      put_glyph(s, byte);
      break;
  }
}

// A one-byte text printed: direct for a glyph on a row that still has room; otherwise the fit
// rule for one byte (a new line first only while a wrap is pending) and the character rule.
template <class Surface>
inline void print_byte(Surface& s, std::uint8_t byte) {
  if (s.column() <= kColumns && !is_control(byte)) {
    s.write_glyph(byte);
    s.set_column(s.column() + 1);
    return;
  }
  if (s.column() > kColumns) new_line(s);
  put_char(s, byte);
}

// The cursor's row as the program reads it: while a wrap is pending, the row that the wrap's
// new line gives (the view's bottom row when that new line scrolls the view).
constexpr int cursor_row(int row, int column, int view_bottom) {
  if (column <= kColumns) return row;
  if (row == view_bottom || row == kRows) return view_bottom;
  return row + 1;
}

// Each byte of `glyphs` printed as a one-byte text of its own, for bytes that all show: the
// glyph rule, a pending wrap making a new line first, a row's worth at a time. Before each byte
// the printing stops when cursor_row is `stop_row` or more; returns how many bytes it printed.
// Along one row cursor_row stays the same: it is checked where each row's part begins, which
// is also where a pending wrap gives the row of its new line.
template <class Surface>
inline std::size_t print_glyphs(Surface& s, std::string_view glyphs, int stop_row) {
  const std::size_t n = glyphs.size();
  std::size_t done = 0;
  while (done < n && cursor_row(s.row(), s.column(), s.view_bottom()) < stop_row) {
    if (s.column() > kColumns) new_line(s);
    const std::size_t part =
        std::min(n - done, static_cast<std::size_t>(kColumns + 1 - s.column()));
    s.write_glyphs(glyphs.data() + done, part);
    s.set_column(s.column() + static_cast<int>(part));
    done += part;
  }
  return done;
}

}  // namespace quillbox::print_rules
