// TextScreen: the model of the 80x25 colour text screen and its printing rules (pending wrap,
// control codes, the text view that scrolls, print zones). It knows nothing of terminals.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "basics/bytes.h"
#include "text/print_rules.h"

namespace quillbox {

// One character cell: its code page 437 byte and its colour attribute.
struct Cell {
  std::uint8_t ch = 32;
  std::uint8_t attr = 7;
  bool operator==(const Cell&) const = default;
};

// An argument that may be absent: absent leaves unchanged what it would set.
using Arg = std::optional<int>;

// Rows that moved up since the renderer last looked: the row range and how many times it
// scrolled, oldest first. Only a hint for drawing: when more ranges scrolled than it holds,
// `overflow` says so and the record is of no use.
struct ScrollRecord {
  struct Range {
    int top = 0;  // rows, 1-based
    int bottom = 0;
    int count = 0;  // scrolls of this range in a row, at most kRows
  };
  static constexpr int kRanges = 4;
  Range ranges[kRanges];
  int used = 0;
  bool overflow = false;
};

// Where and how the display shows its cursor after the last operation.
struct DisplayCursor {
  bool visible = false;
  int row = 1;     // 1..25
  int column = 1;  // 1..80 (column 80 while a wrap is pending)
  int start = 7;   // cell lines covered, 0..31
  int stop = 7;
  bool operator==(const DisplayCursor&) const = default;
};

class TextScreen {
 public:
  static constexpr int kRows = print_rules::kRows;
  static constexpr int kColumns = print_rules::kColumns;

  // Blank cells in attribute 7, cursor at row 1 column 1, view rows 1..24, cursor hidden.
  TextScreen();

  void print_text(std::string_view text);
  void print_line(std::string_view text);
  void print_zone(std::string_view text);
  // print_text of the one-byte text `byte`, direct for a glyph on a row that still has room
  // (the replay prints a day file byte by byte).
  void print_byte(std::uint8_t byte);
  // print_text of each byte of `glyphs` as a one-byte text of its own, for bytes that all
  // show (no control code among them: see glyph_run): the glyph rule, a pending wrap making a
  // new line first, a row's worth at a time. Before each byte the printing stops when
  // cursor_row() is `stop_row` or more; returns how many bytes it printed.
  std::size_t print_glyphs(std::string_view glyphs, int stop_row = kRows + 1);
  // How many bytes at the start of `text` show as glyphs: up to its first control code.
  static std::size_t glyph_run(std::string_view text);
  // Raises RunError 5 on a refused argument; the cursor then stays.
  void place_cursor(Arg row, Arg column = {}, Arg visible = {}, Arg start = {}, Arg stop = {});
  // place_cursor with the start and stop lines alone, made cheap for the screens' key loops:
  // nothing moves and cursor_visible stays. Raises RunError 5 for a line outside 0..31.
  void set_shape(int start, int stop) {
    if (start < 0 || start > 31 || stop < 0 || stop > 31) refuse_argument();
    shape_start_ = start;
    shape_stop_ = stop;
  }
  void set_colors(Arg foreground, Arg background = {}, Arg border = {});
  void clear_view();
  void view_rows(int top, int bottom);
  // The cursor's place as the program reads it: where the next character will go. While a wrap
  // is pending that is column 1 of the row the wrap's new line gives (the view's bottom row
  // when that new line scrolls the view). row() and column() give the stored place instead.
  int cursor_row() const;
  int cursor_column() const;
  static Bytes char_text(int code);

  // Pieces of the printing rules, for the console's own output (line input's echo).
  void put_char(std::uint8_t byte);   // the character rule, without the fit rule
  void put_glyph(std::uint8_t byte);  // the glyph rule, also for bytes that are control codes
  void new_line();

  // Writes straight to the console at the cursor, outside the text view: bytes 13 and 10 are
  // carriage return and line feed, the whole screen scrolls at row 25 (error report, break end).
  void console_write(std::string_view text);

  // Moves the cursor without the view check (line input keeps its cursor on the typed text).
  void set_position(int row, int column);

  // The bell: byte 7 printed, or beep(). The renderer takes the count and sends one BEL for
  // each. It stops at kMaxBells: more bells in one frame than anyone could mean (a day file of
  // nothing but byte 7) ring that often, not millions of times.
  static constexpr int kMaxBells = 256;
  void ring_bell() {
    if (bells_ < kMaxBells) ++bells_;
  }
  int take_bells() {
    int n = bells_;
    bells_ = 0;
    return n;
  }

  // The scrolls since the last call, and a fresh record.
  ScrollRecord take_scrolls() {
    ScrollRecord taken = scrolls_;
    scrolls_ = {};
    return taken;
  }

  // Told each row that scrolls out at the top of the text view, just before it is lost (for
  // reading the screen's text as lines); none by default.
  using ScrollObserver = std::function<void(std::span<const Cell, kColumns> row)>;
  void set_scroll_observer(ScrollObserver observer) { scroll_observer_ = std::move(observer); }

  // Where the program waits for a key, just after the words that ask for it, for a terminal
  // that shows that place (a screen reader follows the cursor): set by the screens after their
  // prompt, cleared with the view and by line input. It changes no cell and no cursor.
  void mark_input(int row, int column) { input_mark_ = std::pair{row, column}; }
  std::optional<std::pair<int, int>> input_mark() const { return input_mark_; }

  // While line input waits it shows the cursor with its own shape, whatever cursor_visible says.
  // Its cursor is then where input goes: the input mark is cleared.
  void set_cursor_override(std::optional<std::pair<int, int>> shape) {
    override_ = shape;
    if (shape) input_mark_.reset();
  }

  // A row's 80 cells lie together: &cell(row, 1) is the start of the row's cells.
  const Cell& cell(int row, int column) const { return cells_[index(row, column)]; }
  // A whole row's cells, and putting them back (the cursor and the colours stay).
  std::array<Cell, kColumns> row(int row) const;
  void set_row(int row, const std::array<Cell, kColumns>& cells);
  // The cursor's place as the printing rules keep it: the row the last character went to and
  // column 81 while a wrap is pending (line input places its echo by these).
  int row() const { return row_; }
  int column() const { return column_; }
  bool wrap_pending() const { return column_ == 81; }
  int view_top() const { return view_top_; }
  int view_bottom() const { return view_bottom_; }
  int foreground() const { return foreground_; }
  int background() const { return background_; }
  int border() const { return border_; }
  std::uint8_t attribute() const { return attribute_; }
  bool cursor_visible() const { return cursor_visible_; }
  int shape_start() const { return shape_start_; }
  int shape_stop() const { return shape_stop_; }
  DisplayCursor display_cursor() const;

  // Bytes that act instead of showing (text/print_rules.h).
  static bool is_control(std::uint8_t byte) { return print_rules::is_control(byte); }

 private:
  // The screen as the printing rules see it (text/print_rules.h).
  class Surface;
  Surface surface();

  // Where a cell is kept: each row's 80 cells lie together, in the place that `slot_` gives the
  // row, so that a scroll moves the rows' places and not their cells.
  int index(int row, int column) const {
    return slot_[static_cast<std::size_t>(row - 1)] * kColumns + (column - 1);
  }
  Cell* row_cells(int row) { return &cells_[static_cast<std::size_t>(index(row, 1))]; }
  // Rows top..bottom move up by one row; the top one is lost and the bottom one becomes blanks.
  void scroll_rows(int top, int bottom);
  [[noreturn]] static void refuse_argument();  // RunError 5
  void scroll_view();
  void fit(std::size_t length);
  void zone_step();
  // The system console's own line feed: row + 1, or the whole screen scrolls up at row 25.
  void console_line_feed();
  void scroll_screen();
  void note_scroll(int top, int bottom);

  std::array<Cell, kRows * kColumns> cells_{};
  std::array<std::uint8_t, kRows> slot_{};
  int row_ = 1;
  int column_ = 1;
  int view_top_ = 1;
  int view_bottom_ = 24;
  int foreground_ = 7;
  int background_ = 0;
  int border_ = 0;
  std::uint8_t attribute_ = 7;
  bool cursor_visible_ = false;
  int shape_start_ = 7;
  int shape_stop_ = 7;
  int bells_ = 0;
  ScrollRecord scrolls_;
  std::optional<std::pair<int, int>> override_;
  std::optional<std::pair<int, int>> input_mark_;
  ScrollObserver scroll_observer_;
};

class TextScreen::Surface {
 public:
  explicit Surface(TextScreen& screen) : s_(screen) {}
  int row() const { return s_.row_; }
  int column() const { return s_.column_; }
  void set_row(int row) { s_.row_ = row; }
  void set_column(int column) { s_.column_ = column; }
  int view_top() const { return s_.view_top_; }
  int view_bottom() const { return s_.view_bottom_; }
  bool in_view() const { return s_.row_ >= s_.view_top_ && s_.row_ <= s_.view_bottom_; }
  void write_glyph(std::uint8_t byte) {
    Cell& c = s_.cells_[static_cast<std::size_t>(s_.index(s_.row_, s_.column_))];
    c.ch = byte;
    c.attr = s_.attribute_;
  }
  void write_glyphs(const char* glyphs, std::size_t n) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(glyphs);
    Cell* cell = &s_.cells_[static_cast<std::size_t>(s_.index(s_.row_, s_.column_))];
    const std::uint8_t attr = s_.attribute_;
    for (std::size_t i = 0; i < n; ++i)
      cell[i] = Cell{bytes[i], attr};
  }
  void scroll_view() { s_.scroll_view(); }
  void clear_view() { s_.clear_view(); }
  void ring_bell() { s_.ring_bell(); }

 private:
  TextScreen& s_;
};

inline TextScreen::Surface TextScreen::surface() {
  return Surface(*this);
}

inline void TextScreen::print_byte(std::uint8_t byte) {
  Surface s = surface();
  print_rules::print_byte(s, byte);
}

}  // namespace quillbox
