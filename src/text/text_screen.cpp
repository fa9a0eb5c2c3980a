// TextScreen: the printing rules of the 80x25 text screen (control codes, the pending wrap after
// column 80, the scrolling text view, print zones) and the cursor and colour settings.
#include "text/text_screen.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "basics/run_error.h"

namespace quillbox {

namespace {

// A present argument of a screen operation must be a byte value.
void check_byte(const Arg& a) {
  if (a && (*a < 0 || *a > 255)) throw RunError(err::illegal_function_call);
}

}  // namespace

TextScreen::TextScreen() {
  cells_.fill(Cell{32, 7});
  for (std::size_t r = 0; r < slot_.size(); ++r)
    slot_[r] = static_cast<std::uint8_t>(r);
}

void TextScreen::print_text(std::string_view text) {
  fit(text.size());
  Surface s = surface();
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t b = byte_at(text, i);
    // The common case first: a glyph on a row that still has room.
    if (!is_control(b) && column_ <= kColumns) {
      s.write_glyph(b);
      ++column_;
    } else {
      print_rules::put_char(s, b);
    }
  }
}

std::size_t TextScreen::print_glyphs(std::string_view glyphs, int stop_row) {
  Surface s = surface();
  return print_rules::print_glyphs(s, glyphs, stop_row);
}

std::size_t TextScreen::glyph_run(std::string_view text) {
  const char* p = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
  // Sixteen bytes at a time (the compiler's vectors): those below 32 are found at once, and
  // only where there are any is each range of the bytes that act looked for: the bell, 9 to 13
  // and 28 to 31, each range by one unsigned comparison.
  using Bytes16 = std::uint8_t __attribute__((vector_size(16)));
  for (; std::endian::native == std::endian::little && i + 16 <= n; i += 16) {
    Bytes16 chunk;
    std::memcpy(&chunk, p + i, sizeof chunk);
    std::uint64_t halves[2];
    const auto low = chunk < 32;
    std::memcpy(halves, &low, sizeof halves);
    if ((halves[0] | halves[1]) == 0) continue;
    const auto acting = (chunk == 7) | ((chunk - 9) < 5) | ((chunk - 28) < 4);
    std::memcpy(halves, &acting, sizeof halves);
    if (halves[0] != 0) return i + static_cast<std::size_t>(std::countr_zero(halves[0]) / 8);
    if (halves[1] != 0) return i + 8 + static_cast<std::size_t>(std::countr_zero(halves[1]) / 8);
  }
  for (; i < n; ++i) {
    if (is_control(static_cast<std::uint8_t>(p[i]))) return i;
  }
  return n;
}

void TextScreen::print_line(std::string_view text) {
  print_text(text);
  new_line();
}

std::array<Cell, TextScreen::kColumns> TextScreen::row(int row) const {
  std::array<Cell, kColumns> cells;
  for (int column = 1; column <= kColumns; ++column)
    cells[static_cast<std::size_t>(column - 1)] = cell(row, column);
  return cells;
}

void TextScreen::set_row(int row, const std::array<Cell, kColumns>& cells) {
  std::copy(cells.begin(), cells.end(), row_cells(row));
}

void TextScreen::print_zone(std::string_view text) {
  print_text(text);
  zone_step();
}

void TextScreen::fit(std::size_t length) {
  // The room is 0 while a wrap is pending (column 81); every byte counts, control codes too.
  const std::size_t room = static_cast<std::size_t>(kColumns - (column_ - 1));
  if (length > room && column_ != 1) new_line();
}

void TextScreen::put_glyph(std::uint8_t byte) {
  Surface s = surface();
  print_rules::put_glyph(s, byte);
}

void TextScreen::put_char(std::uint8_t byte) {
  Surface s = surface();
  print_rules::put_char(s, byte);
}

void TextScreen::new_line() {
  Surface s = surface();
  print_rules::new_line(s);
}

void TextScreen::scroll_view() {
  if (scroll_observer_) {
    scroll_observer_(std::span<const Cell, kColumns>(row_cells(view_top_), kColumns));
  }
  scroll_rows(view_top_, view_bottom_);
  note_scroll(view_top_, view_bottom_);
}

void TextScreen::scroll_rows(int top, int bottom) {
  const auto first = slot_.begin() + (top - 1);
  const std::uint8_t lost = *first;
  std::copy(first + 1, slot_.begin() + bottom, first);
  slot_[static_cast<std::size_t>(bottom - 1)] = lost;
  Cell* blank = row_cells(bottom);
  std::fill_n(blank, kColumns, Cell{32, attribute_});
}

void TextScreen::note_scroll(int top, int bottom) {
  ScrollRecord& r = scrolls_;
  if (r.overflow) return;
  if (r.used > 0) {
    ScrollRecord::Range& last = r.ranges[r.used - 1];
    if (last.top == top && last.bottom == bottom) {
      last.count = std::min(last.count + 1, kRows);
      return;
    }
  }
  if (r.used == ScrollRecord::kRanges) {
    r.overflow = true;
    return;
  }
  r.ranges[r.used++] = {top, bottom, 1};
}

void TextScreen::zone_step() {
  const int p = column_ - 1;  // 80 while a wrap is pending
  const int n = 14 - p % 14;
  if (kColumns - p >= n + 14) {
    for (int i = 0; i < n; ++i)
      put_glyph(32);
  } else {
    new_line();
  }
}

void TextScreen::place_cursor(Arg row, Arg column, Arg visible, Arg start, Arg stop) {
  // Every argument is checked before anything changes, so a refusal leaves the cursor as it was.
  for (const Arg* a : {&row, &column, &visible, &start, &stop})
    check_byte(*a);
  const auto refuse = [] { throw RunError(err::illegal_function_call); };
  if (visible && *visible > 1) refuse();
  if (start && *start > 31) refuse();
  if (stop && (*stop > 31 || !start)) refuse();
  if (row && (*row < 1 || ((*row < view_top_ || *row > view_bottom_) && *row != kRows))) refuse();
  if (column && (*column < 1 || *column > kColumns)) refuse();

  if (visible) cursor_visible_ = *visible == 1;
  if (start) {
    shape_start_ = *start;
    shape_stop_ = stop ? *stop : *start;  // the start line alone gives a one-line shape
  }
  if (row) row_ = *row;
  if (column) column_ = *column;
}

void TextScreen::refuse_argument() {
  throw RunError(err::illegal_function_call);
}

void TextScreen::set_colors(Arg foreground, Arg background, Arg border) {
  if (!foreground && !background && !border) throw RunError(err::illegal_function_call);
  check_byte(foreground);
  check_byte(background);
  check_byte(border);
  if ((foreground && *foreground > 31) || (background && *background > 15) ||
      (border && *border > 15)) {
    throw RunError(err::illegal_function_call);
  }
  if (foreground) foreground_ = *foreground;
  if (background) background_ = *background;
  if (border) border_ = *border;
  // Foreground 16..31 is 0..15 blinking; background 8..15 shows as 0..7 and never blinks.
  attribute_ = static_cast<std::uint8_t>(foreground_ % 16 + 16 * (background_ % 8) +
                                         (foreground_ >= 16 ? 128 : 0));
}

void TextScreen::clear_view() {
  const Cell blank{32, attribute_};
  for (int row = view_top_; row <= view_bottom_; ++row)
    std::fill_n(row_cells(row), kColumns, blank);
  // Row 25 is cleared too, even below the view; the rows between keep their content.
  std::fill_n(row_cells(kRows), kColumns, blank);
  row_ = view_top_;
  column_ = 1;
  input_mark_.reset();
}

void TextScreen::view_rows(int top, int bottom) {
  if (top < 1 || top > bottom || bottom > kRows) throw RunError(err::illegal_function_call);
  view_top_ = top;
  view_bottom_ = bottom;
  row_ = top;
  column_ = 1;
}

int TextScreen::cursor_row() const {
  return print_rules::cursor_row(row_, column_, view_bottom_);
}

int TextScreen::cursor_column() const {
  return wrap_pending() ? 1 : column_;
}

Bytes TextScreen::char_text(int code) {
  if (code < 0 || code > 255) throw RunError(err::illegal_function_call);
  return one_byte(code);
}

void TextScreen::scroll_screen() {
  scroll_rows(1, kRows);
  note_scroll(1, kRows);
}

void TextScreen::console_line_feed() {
  if (row_ == kRows) {
    scroll_screen();
  } else {
    ++row_;
  }
}

void TextScreen::console_write(std::string_view text) {
  if (wrap_pending()) {
    column_ = 1;
    console_line_feed();
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::uint8_t b = byte_at(text, i);
    switch (b) {
      case 7:
        ring_bell();
        break;
      case 10:
        console_line_feed();
        break;
      case 13:
        column_ = 1;
        break;
      default: {
        Cell& c = cells_[static_cast<std::size_t>(index(row_, column_))];
        c.ch = b;
        c.attr = attribute_;
        // The system console wraps at once after column 80; it has no pending wrap.
        if (++column_ > kColumns) {
          column_ = 1;
          console_line_feed();
        }
        break;
      }
    }
  }
}

void TextScreen::set_position(int row, int column) {
  row_ = std::clamp(row, 1, kRows);
  column_ = std::clamp(column, 1, kColumns + 1);
}

DisplayCursor TextScreen::display_cursor() const {
  DisplayCursor d;
  d.visible = cursor_visible_ || override_.has_value();
  d.row = row_;
  d.column = std::min(column_, kColumns);
  d.start = override_ ? override_->first : shape_start_;
  d.stop = override_ ? override_->second : shape_stop_;
  return d;
}

}  // namespace quillbox
