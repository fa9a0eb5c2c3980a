// The renderer: the difference between the text screen and what the terminal shows, as the
// fewest bytes it finds: cursor moves only where a run of changed cells starts (by CR, LF, BS,
// the terminal's own wrap or CUP, whichever is shortest), one SGR per change of attribute,
// rows that scrolled moved by a scroll of their region, and a cleared terminal where most
// cells are blank.
#include "terminal/renderer.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "text/cp437.h"
#include "text/fallback_glyphs.h"

namespace quillbox {

namespace {

constexpr int kRows = TextScreen::kRows;
constexpr int kColumns = TextScreen::kColumns;

// The UTF-8 form of every code page 437 byte, built once.
struct Glyph {
  char bytes[4];
  std::uint8_t length;
};

const std::array<Glyph, 256>& glyphs() {
  static const std::array<Glyph, 256> table = [] {
    std::array<Glyph, 256> t{};
    std::string utf8;
    for (int b = 0; b < 256; ++b) {
      utf8.clear();
      append_utf8(utf8, cp437_to_unicode(static_cast<std::uint8_t>(b)));
      t[b].length = static_cast<std::uint8_t>(std::min<std::size_t>(utf8.size(), 4));
      std::copy_n(utf8.data(), t[b].length, t[b].bytes);
    }
    return t;
  }();
  return table;
}

// Bytes 0 and 255 look like a blank; the terminal is told a blank for them.
Cell shown_form(Cell c) {
  if (c.ch == 0 || c.ch == 255) c.ch = 32;
  return c;
}

bool is_blank(std::uint8_t ch) {
  return ch == 32 || ch == 0 || ch == 255;
}

// A cell's look without colour, as the attribute that stands for it: a background other than
// black as reverse video (0x70), a bright foreground as bold (0x08), blink kept; text in its
// own background's colour shows as the blank it looks like, and a blank has neither bold nor
// blink. So the menu's first letters, the prompts and the notices stay apart from what is
// around them, and a blank looks the same whatever its colours were.
Cell mono_cell(Cell c) {
  const int fg = c.attr & 15;
  const int bg = (c.attr >> 4) & 7;
  if (fg == bg) c.ch = 32;
  int attr = bg != 0 ? 0x70 : 0x07;
  if (!is_blank(c.ch)) attr |= (fg & 8) | (c.attr & 0x80);
  c.attr = static_cast<std::uint8_t>(attr);
  return c;
}

// What a screen reader would read out as a character, though it is only drawing: the heart of
// the frames, the shades, the box lines and the blocks.
bool is_drawing(std::uint8_t ch) {
  return ch == 3 || (ch >= 176 && ch <= 223) || ch == 254;
}

// The plain attribute without colour: what an erase leaves.
constexpr int kMonoPlain = 0x07;

// A cell of `shown_` whose look the renderer does not know (the terminal's own background after
// an erase without back colour erase): no cell of a screen equals it, since shown_form never
// gives byte 0.
constexpr Cell kUnknownCell{0, 0};

int digits(int n) {
  int d = 1;
  while (n >= 10) {
    n /= 10;
    ++d;
  }
  return d;
}

void append_number(std::string& out, int n) {
  char text[12];
  int len = 0;
  do {
    text[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (len > 0)
    out += text[--len];
}

// The VGA text palette, for 24-bit colour.
constexpr std::uint32_t kPalette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                        0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                        0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// PC colour numbers have blue in bit 0 and red in bit 2; ANSI numbers the other way round.
int ansi_colour(int pc) {
  return (pc & 2) | ((pc & 1) << 2) | ((pc & 4) >> 2);
}

void append_colour(std::string& out, bool truecolor, bool background, int pc) {
  if (truecolor) {
    const std::uint32_t rgb = kPalette[pc];
    out += background ? "48;2;" : "38;2;";
    append_number(out, static_cast<int>(rgb >> 16));
    out += ';';
    append_number(out, static_cast<int>((rgb >> 8) & 0xFF));
    out += ';';
    append_number(out, static_cast<int>(rgb & 0xFF));
  } else if (background) {
    append_number(out, 40 + ansi_colour(pc & 7));
  } else {
    append_number(out, (pc & 8 ? 90 : 30) + ansi_colour(pc & 7));
  }
}

// The notice for a terminal too small to show the screen, wrapped at word ends to fit.
void append_notice(std::string& out, TerminalSize size) {
  // Keys are not held back meanwhile: the notice says so.
  std::string text = "Quillbox needs a terminal of at least 80x24 (this one is " +
                     std::to_string(size.columns) + "x" + std::to_string(size.rows) +
                     "). Keys typed meanwhile still count.";
  const std::size_t width = static_cast<std::size_t>(std::max(size.columns, 0));
  int row = 0;
  std::size_t pos = 0;
  while (pos < text.size() && row < size.rows && width > 0) {
    std::size_t end = std::min(text.size(), pos + width);
    if (end < text.size()) {
      const std::size_t space = text.rfind(' ', end);
      if (space != std::string::npos && space > pos) end = space;
    }
    out += "\x1b[";
    append_number(out, row + 1);
    out += "H";
    out.append(text, pos, end - pos);
    pos = end;
    while (pos < text.size() && text[pos] == ' ')
      ++pos;
    ++row;
  }
}

}  // namespace

int Renderer::cursor_style_for(int start, int stop) {
  if (start > 7) return 4;          // below the cell's last line: a steady underline
  if (stop - start >= 3) return 1;  // most of the cell: a blinking block
  return 3;                         // a few lines: the PC's blinking underline
}

std::string Renderer::cursor_style_sequence(int ps) {
  std::string s = "\x1b[";
  append_number(s, std::max(ps, 0));
  s += " q";
  return s;
}

int Renderer::console_cursor_size_for(int start, int stop) {
  if (start > 7) return 2;  // below the cell's last line: the console's own underline
  const int lines = stop - start + 1;
  if (lines <= 2) return 2;
  if (lines <= 3) return 3;
  if (lines <= 4) return 4;
  if (lines <= 5) return 5;
  return 8;
}

std::string Renderer::console_cursor_sequence(int size) {
  // The kernel's "Software cursor for VGA" document (vga-softcursor): ESC [ ? size c, the first
  // parameter alone; its other two change the colours of the cell under a software cursor.
  std::string s = "\x1b[?";
  append_number(s, std::max(size, 0));
  s += 'c';
  return s;
}

int Renderer::cursor_shape_for(const DisplayCursor& cursor) const {
  return options_.profile == TerminalProfile::linux_console
             ? console_cursor_size_for(cursor.start, cursor.stop)
             : cursor_style_for(cursor.start, cursor.stop);
}

std::string Renderer::cursor_shape_sequence(int shape) const {
  return options_.profile == TerminalProfile::linux_console ? console_cursor_sequence(shape)
                                                            : cursor_style_sequence(shape);
}

std::string Renderer::restore_sequence() const {
  if (options_.profile == TerminalProfile::linux_console) {
    // console_codes(4): SGR 0 ("ECMA-48 Select Graphic Rendition"), G0 to the default mapping
    // and DECSC / DECRC ("ESC- but not CSI-sequences") around DECSTBM ("ECMA-48 CSI
    // sequences"), DECTECM ("DEC Private Mode"); then the console's default cursor.
    return "\x1b[0m\x1b(B\x1b"
           "7\x1b[r\x1b"
           "8\x1b[?25h" +
           console_cursor_sequence(0);
  }
  // Ending mode 2026 is harmless where no update is open, and a terminal without the mode
  // ignores it; the bytes are also sent at a crash, in the middle of any frame. The scrolling
  // region is reset between a save and a restore of the cursor, since resetting it homes the
  // cursor.
  return "\x1b[0m\x1b(B\x1b"
         "7\x1b[r\x1b"
         "8\x1b[?2026l\x1b[?25h" +
         cursor_style_sequence(0);
}

Cell Renderer::shown_cell(Cell c) const {
  c = shown_form(c);
  if (options_.screen_reader && is_drawing(c.ch)) c.ch = 32;
  return options_.colour ? c : mono_cell(c);
}

bool back_colour_erase_expected(const char* term, const char* sty, const char* tmux) {
  if (sty != nullptr) return false;
  const bool screen_term = term != nullptr && std::string_view(term).substr(0, 6) == "screen";
  return !(screen_term && tmux == nullptr);
}

void Renderer::set_options(const RenderOptions& options) {
  const bool redraw = options.utf8 != options_.utf8 || options.latin1 != options_.latin1 ||
                      options.back_colour_erase != options_.back_colour_erase ||
                      options.truecolor != options_.truecolor ||
                      options.colour != options_.colour || options.profile != options_.profile ||
                      options.screen_reader != options_.screen_reader;
  options_ = options;
  if (redraw) invalidate();
}

void Renderer::invalidate() {
  valid_ = false;
  notice_shown_ = false;
  term_row_ = -1;
  term_col_ = -1;
  wrap_pending_ = false;
  wrap_scrolls_ = false;
  region_top_ = 0;
  region_bottom_ = 0;
  charset_shown_ = -1;
  cursor_visible_shown_ = -1;
  cursor_style_shown_ = -1;
  attr_shown_ = -1;
}

void Renderer::set_size(TerminalSize size) {
  if (size.rows == size_.rows && size.columns == size_.columns) return;
  size_ = size;
  invalidate();
}

void Renderer::render(TextScreen& screen, std::string& out, bool ring_bells) {
  buf_ = &out;
  const std::size_t start = out.size();
  // Mode 2026: the "Synchronized Output" proposal of the terminal working group (contour).
  if (options_.synchronized) out += "\x1b[?2026h";
  const std::size_t body = out.size();
  const ScrollRecord scrolls = screen.take_scrolls();

  if (too_small()) {
    if (!notice_shown_) {
      draw_notice();
      notice_shown_ = true;
    }
  } else {
    choose_view(screen);
    if (!valid_) {
      // Worst case of a cell: a move, a full colour change and three bytes of text.
      out.reserve(out.size() + kCells * 56 + 64);
      clear_for_repaint(screen);
      valid_ = true;
    } else {
      draw_scrolls(screen, scrolls);
      give_back_region(screen);
    }
    draw_cells(screen);
    wrap_scrolls_ = false;
    draw_cursor(screen);
    // Between frames G0 holds ASCII, so that nothing else written to the terminal meanwhile
    // comes out as line drawing.
    if (charset_shown_ == 1) select_charset(out, 0);
  }
  // One BEL for each bell, after the cells they were rung with.
  if (const int bells = ring_bells ? screen.take_bells() : 0; bells > 0) {
    out.append(static_cast<std::size_t>(bells), '\a');
    bells_rung_ += static_cast<std::uint64_t>(bells);
  }

  if (out.size() == body) {
    out.resize(start);  // nothing changed: not even the synchronized-update brackets
  } else if (options_.synchronized) {
    out += "\x1b[?2026l";
  }
  buf_ = nullptr;
}

void Renderer::choose_view(const TextScreen& screen) {
  int top = 0;
  int rows = kRows;
  if (size_.rows < kRows) {
    rows = kShortRows;
    const Cell first = screen.cell(kRows, 1);
    bool blank = !(screen.display_cursor().visible && screen.display_cursor().row >= kRows);
    for (int c = 1; c <= kColumns && blank; ++c) {
      const Cell cell = screen.cell(kRows, c);
      blank = is_blank(cell.ch) && (cell.attr & 0x70) == (first.attr & 0x70);
    }
    top = blank ? 0 : 1;
  }
  if (top == view_top_ && rows == view_rows_) return;
  view_top_ = top;
  view_rows_ = rows;
  invalidate();
}

void Renderer::draw_notice() {
  std::string& out = *buf_;
  out += "\x1b[0m\x1b[2J";
  if (charset_shown_ != 0 && (graphics_sent_ || !options_.utf8)) select_charset(out, 0);
  append_notice(out, size_);
  out += "\x1b[?25l";
  attr_shown_ = 0x100;  // the terminal's default colours: no attribute of the screen
  term_row_ = -1;
  term_col_ = -1;
  wrap_pending_ = false;
  cursor_visible_shown_ = 0;
}

void Renderer::clear_for_repaint(const TextScreen& screen) {
  std::string& out = *buf_;
  // Clear in the attribute that most blank cells have: those then cost nothing. The erase
  // takes the current background (back colour erase), as modern terminals do.
  std::array<int, 256> blanks{};
  for (int r = view_top_ + 1; r <= view_top_ + view_rows_; ++r) {
    for (int c = 1; c <= kColumns; ++c) {
      const Cell cell = shown_cell(screen.cell(r, c));
      if (is_blank(cell.ch)) ++blanks[cell.attr];
    }
  }
  int clear_attr = 7;
  for (int a = 0; a < 256 && options_.colour; ++a) {
    if (blanks[a] > blanks[clear_attr]) clear_attr = a;
  }
  attr_shown_ = -1;
  set_attr(clear_attr);
  // A frame cut short may have left a scrolling region or the DEC set behind; the terminal's
  // own wrap after the last column is relied on.
  out += "\x1b[r\x1b[?7h\x1b[2J";
  term_row_ = 0;
  term_col_ = 0;
  wrap_pending_ = false;
  region_top_ = 1;
  region_bottom_ = size_.rows;
  if (graphics_sent_ || !options_.utf8) select_charset(out, 0);
  if (options_.back_colour_erase) {
    shown_.fill(Cell{32, static_cast<std::uint8_t>(clear_attr)});
  } else {
    shown_.fill(kUnknownCell);
  }

  // On a larger terminal the part beyond the screen goes back to the terminal's own colours.
  if (size_.columns > kColumns || size_.rows > kRows) {
    out += "\x1b[0m";
    attr_shown_ = 0x100;
    if (size_.columns > kColumns) {
      for (int r = 0; r < view_rows_; ++r) {
        put_cup(r, kColumns);
        out += "\x1b[K";
      }
    }
    if (size_.rows > kRows) {
      put_cup(kRows, 0);
      out += "\x1b[J";
    }
  }
}

void Renderer::draw_scrolls(const TextScreen& screen, const ScrollRecord& scrolls) {
  // A view of 24 rows draws what scrolled as changed cells.
  if (scrolls.overflow || scrolls.used == 0 || view_rows_ != kRows) return;
  // The terminal's rows as the same scrolls would leave them; they are sent only when they
  // spare more bytes than they cost.
  std::array<Cell, kCells> moved = shown_;
  int fill_attr[ScrollRecord::kRanges] = {};
  int cost = 0;
  for (int i = 0; i < scrolls.used; ++i) {
    const ScrollRecord::Range& range = scrolls.ranges[i];
    if (range.top >= range.bottom) continue;  // a one-row view is only blanked
    const int top = range.top - 1;
    const int height = range.bottom - range.top + 1;
    const int count = std::min(range.count, height);
    // The rows scrolled in take the attribute of the blanks the screen has there now.
    // Without colour an erase leaves plain blanks, whatever the attribute.
    const Cell corner = shown_cell(screen.cell(range.bottom, kColumns));
    fill_attr[i] = !options_.colour      ? kMonoPlain
                   : is_blank(corner.ch) ? corner.attr
                                         : (attr_shown_ & 0xFF);
    const Cell fill = options_.back_colour_erase ? Cell{32, static_cast<std::uint8_t>(fill_attr[i])}
                                                 : kUnknownCell;
    Cell* first = moved.data() + top * kColumns;
    std::copy(first + count * kColumns, first + height * kColumns, first);
    std::fill(first + (height - count) * kColumns, first + height * kColumns, fill);
    // A region already set costs only the move to its last row.
    const bool region_set = range.top == region_top_ && range.bottom == region_bottom_;
    cost += (region_set ? 2 : 16) + count;
  }
  int before = 0;
  int after = 0;
  int first_change = kCells;
  for (int i = 0; i < kCells; ++i) {
    const Cell want = shown_cell(screen.cell(i / kColumns + 1, i % kColumns + 1));
    before += want != shown_[static_cast<std::size_t>(i)];
    if (want != moved[static_cast<std::size_t>(i)]) {
      ++after;
      if (first_change == kCells) first_change = i;
    }
  }
  if (after + cost >= before) return;

  if (scrolls.used == 1 && scroll_by_wrap(screen, scrolls.ranges[0], first_change, fill_attr[0])) {
    wrap_scrolls_ = true;
    shown_ = moved;
    return;
  }
  std::string& out = *buf_;
  for (int i = 0; i < scrolls.used; ++i) {
    const ScrollRecord::Range& range = scrolls.ranges[i];
    if (range.top >= range.bottom) continue;
    const int count = std::min(range.count, range.bottom - range.top + 1);
    if (options_.back_colour_erase) set_attr(fill_attr[i]);
    set_region(range.top, range.bottom);
    // Line feeds on the region's last row scroll it.
    move_to(range.bottom - 1, 0, false);
    out.append(static_cast<std::size_t>(count), '\n');
  }
  shown_ = moved;
}

bool Renderer::scroll_by_wrap(const TextScreen& screen, const ScrollRecord::Range& range, int first,
                              int fill_attr) const {
  // The terminal stands on the last column of the region's last row with its wrap pending, and
  // the frame's first change is the glyph at the start of that row, in the colours shown: the
  // glyph's own wrap makes the scroll.
  if (!wrap_pending_ || range.count != 1 || range.top >= range.bottom) return false;
  if (range.top != region_top_ || range.bottom != region_bottom_) return false;
  if (range.top != screen.view_top() || range.bottom != screen.view_bottom()) return false;
  if (term_row_ != range.bottom - 1 || term_col_ != kColumns - 1) return false;
  if (first != (range.bottom - 1) * kColumns) return false;
  const Cell want = shown_cell(screen.cell(range.bottom, 1));
  if (want.attr != attr_shown_ || rewrite_cost(want.ch) < 0) return false;
  // The terminal fills the new row in the colours shown.
  return !options_.back_colour_erase || fill_attr == attr_shown_;
}

void Renderer::set_region(int top, int bottom) {
  const bool whole = top == 1 && bottom >= size_.rows;
  if (whole) bottom = size_.rows;
  if (top == region_top_ && bottom == region_bottom_) return;
  std::string& out = *buf_;
  out += "\x1b[";
  if (!whole) {
    append_number(out, top);
    out += ';';
    append_number(out, bottom);
  }
  out += 'r';
  region_top_ = top;
  region_bottom_ = bottom;
  // Setting the region homes the cursor.
  term_row_ = 0;
  term_col_ = 0;
  wrap_pending_ = false;
}

void Renderer::give_back_region(const TextScreen& screen) {
  if (region_top_ == 1 && region_bottom_ == size_.rows) return;
  if (region_top_ == screen.view_top() && region_bottom_ == screen.view_bottom()) return;
  set_region(1, size_.rows);
}

void Renderer::draw_cells(const TextScreen& screen) {
  std::string& out = *buf_;
  for (int r = 0; r < view_rows_; ++r) {
    const Cell* row = &screen.cell(r + view_top_ + 1, 1);  // a row's cells lie together
    for (int c = 0; c < kColumns; ++c) {
      const Cell want = shown_cell(row[c]);
      Cell& shown = shown_[r * kColumns + c];
      if (want == shown) continue;
      move_to(r, c, true);
      set_attr(want.attr);
      put_glyph(out, want.ch);
      shown = want;
      term_row_ = r;
      if (c + 1 < kColumns) {
        term_col_ = c + 1;
      } else if (size_.columns > kColumns) {
        term_col_ = kColumns;  // a wider terminal has room on the right
      } else {
        // After the last column the terminal holds a pending wrap: the cursor stays there and
        // the next glyph goes to the start of the next row.
        term_col_ = c;
        wrap_pending_ = true;
      }
    }
  }
}

void Renderer::put_glyph(std::string& s, std::uint8_t ch) {
  if (options_.utf8) {
    const Glyph& g = glyphs()[ch];
    s.append(g.bytes, g.length);
    return;
  }
  const FallbackGlyph g = fallback_glyph(ch, options_.latin1);
  select_charset(s, g.graphics ? 1 : 0);
  s += static_cast<char>(g.byte);
}

int Renderer::rewrite_cost(std::uint8_t ch) const {
  if (options_.utf8) return glyphs()[ch].length;
  const FallbackGlyph g = fallback_glyph(ch, options_.latin1);
  return (g.graphics ? 1 : 0) == charset_shown_ ? 1 : -1;
}

// G0 designated (SCS, xterm's control sequences): ESC ( 0 the DEC Special Graphics, ESC ( B ASCII.
void Renderer::select_charset(std::string& s, int set) {
  if (charset_shown_ == set) return;
  s += set == 1 ? "\x1b(0" : "\x1b(B";
  charset_shown_ = set;
  if (set == 1) graphics_sent_ = true;
}

void Renderer::move_to(int row, int column, bool for_glyph) {
  if (!wrap_pending_ && term_row_ == row && term_col_ == column) return;
  // The last row of the terminal's scrolling region, 0-based: a line feed or a wrap from it
  // scrolls the region instead of moving down.
  const int region_last = region_bottom_ - 1;
  if (wrap_pending_) {
    // Every terminal in use agrees here: a glyph written with a wrap pending goes to column 1
    // of the next row (which exists: the screen's last row and the region's are never wrapped
    // from, unless to scroll the region), and the cursor is shown on the last column meanwhile.
    const bool to_next_row = row == term_row_ + 1 && row < view_rows_ && term_row_ != region_last;
    const bool scrolling = wrap_scrolls_ && row == term_row_;
    if (for_glyph && column == 0 && (to_next_row || scrolling)) {
      term_row_ = row;
      term_col_ = 0;
      wrap_pending_ = false;
      wrap_scrolls_ = false;
      return;
    }
    if (!for_glyph && row == term_row_ && column == term_col_) return;
  }
  std::string& best = move_a_;
  best.clear();
  append_cup(best, row, column);
  const bool feeds_scroll = term_row_ <= region_last && row > region_last;
  if (term_row_ >= 0 && term_col_ >= 0 && row >= term_row_ && row - term_row_ <= 3 &&
      !feeds_scroll) {
    // From a pending wrap only CR is a move that every terminal makes alike; a line feed is
    // sent only after a CR, so that it means the same whether or not the tty adds one.
    std::string& other = move_b_;
    other.clear();
    if (row == term_row_) {
      horizontal(other, row, wrap_pending_ ? -1 : term_col_, column);
    } else {
      if (term_col_ != 0 || wrap_pending_) other += '\r';
      other.append(static_cast<std::size_t>(row - term_row_), '\n');
      if (column > 0) forward(other, row, 0, column);
    }
    if (other.size() < best.size()) best.swap(other);
  }
  buf_->append(best);
  term_row_ = row;
  term_col_ = column;
  wrap_pending_ = false;
}

void Renderer::horizontal(std::string& s, int row, int from, int to) {
  if (from == to) return;
  if (to == 0) {
    s += '\r';
    return;
  }
  std::string& by_return = step_a_;
  by_return.assign(1, '\r');
  forward(by_return, row, 0, to);
  if (from < 0) {
    s += by_return;
    return;
  }
  std::string& direct = step_b_;
  direct.clear();
  if (to < from) {
    const int gap = from - to;
    if (gap <= 4) {
      direct.assign(static_cast<std::size_t>(gap), '\b');
    } else {
      direct += "\x1b[";
      append_number(direct, gap);
      direct += 'D';
    }
  } else {
    forward(direct, row, from, to);
  }
  s += direct.size() <= by_return.size() ? direct : by_return;
}

void Renderer::forward(std::string& s, int row, int from, int to) {
  const int gap = to - from;
  const int cuf_cost = gap == 1 ? 3 : 3 + digits(gap);
  // Rewriting the unchanged cells of the gap costs their text, if they share the colour.
  int cost = 0;
  for (int c = from; c < to && cost < cuf_cost; ++c) {
    const Cell& cell = shown_[static_cast<std::size_t>(row * kColumns + c)];
    const int glyph = cell == kUnknownCell || cell.attr != attr_shown_ ? -1 : rewrite_cost(cell.ch);
    cost = glyph < 0 ? cuf_cost : cost + glyph;
  }
  if (cost < cuf_cost) {
    for (int c = from; c < to; ++c)
      put_glyph(s, shown_[static_cast<std::size_t>(row * kColumns + c)].ch);
    return;
  }
  s += "\x1b[";
  if (gap > 1) append_number(s, gap);
  s += 'C';
}

void Renderer::put_cup(int row, int column) {
  append_cup(*buf_, row, column);
  term_row_ = row;
  term_col_ = column;
  wrap_pending_ = false;
}

void Renderer::append_cup(std::string& s, int row, int column) {
  s += "\x1b[";
  if (row > 0 || column > 0) append_number(s, row + 1);
  if (column > 0) {
    s += ';';
    append_number(s, column + 1);
  }
  s += 'H';
}

void Renderer::set_attr(int attr) {
  if (attr == attr_shown_) return;
  std::string& out = *buf_;
  const int fg = attr & 15;
  const int bg = (attr >> 4) & 7;
  const bool blink = (attr & 128) != 0;
  out += "\x1b[";
  if (!options_.colour) {
    // The attribute of mono_cell, always from the reset: bold, blink, reverse.
    out += '0';
    if (fg & 8) out += ";1";
    if (blink) out += ";5";
    if (bg != 0) out += ";7";
    out += 'm';
    attr_shown_ = attr;
    return;
  }
  if (attr_shown_ < 0 || attr_shown_ > 255) {
    // From an unknown state: reset, then everything.
    out += '0';
    if (blink) out += ";5";
    out += ';';
    append_colour(out, options_.truecolor, false, fg);
    out += ';';
    append_colour(out, options_.truecolor, true, bg);
  } else {
    bool first = true;
    auto separate = [&] {
      if (!first) out += ';';
      first = false;
    };
    if (blink != ((attr_shown_ & 128) != 0)) {
      separate();
      out += blink ? "5" : "25";
    }
    if (fg != (attr_shown_ & 15)) {
      separate();
      append_colour(out, options_.truecolor, false, fg);
    }
    if (bg != ((attr_shown_ >> 4) & 7)) {
      separate();
      append_colour(out, options_.truecolor, true, bg);
    }
  }
  out += 'm';
  attr_shown_ = attr;
}

void Renderer::draw_cursor(const TextScreen& screen) {
  DisplayCursor cursor = screen.display_cursor();
  if (options_.screen_reader) {
    // Where input goes, shown: a screen reader reads there. The screens mark it after the words
    // that ask for a key; line input and the editor have their own cursor there.
    if (const auto mark = screen.input_mark()) {
      cursor.row = mark->first;
      cursor.column = mark->second;
    }
    cursor.visible = true;
  }
  std::string& out = *buf_;
  const int row = std::clamp(cursor.row, 1, kRows) - 1 - view_top_;
  if (!cursor.visible || row < 0 || row >= view_rows_) {
    if (cursor_visible_shown_ != 0) {
      out += "\x1b[?25l";
      cursor_visible_shown_ = 0;
    }
    return;
  }
  const int column = std::clamp(cursor.column, 1, kColumns) - 1;
  move_to(row, column, false);
  if (cursor_visible_shown_ != 1) {
    out += "\x1b[?25h";
    cursor_visible_shown_ = 1;
  }
  const int shape = cursor_shape_for(cursor);
  if (shape != cursor_style_shown_) {
    out += cursor_shape_sequence(shape);
    cursor_style_shown_ = shape;
  }
}

}  // namespace quillbox
