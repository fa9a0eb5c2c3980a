// The renderer: the difference between the text screen and what the terminal shows, as the
// fewest bytes it finds: cursor moves only where a run of changed cells starts, one SGR per
// change of attribute, and a cleared terminal where most cells are blank.
#include "console/renderer.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "console/cp437.h"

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
  std::string text = "Quillbox needs a terminal of at least 80x25 (this one is " +
                     std::to_string(size.columns) + "x" + std::to_string(size.rows) + ")";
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

std::string Renderer::restore_sequence() const {
  // Ending mode 2026 is harmless where no update is open, and a terminal without the mode
  // ignores it; the bytes are also sent at a crash, in the middle of any frame.
  return "\x1b[0m\x1b[?2026l\x1b[?25h" + cursor_style_sequence(0);
}

void Renderer::invalidate() {
  valid_ = false;
  notice_shown_ = false;
  term_row_ = -1;
  term_col_ = -1;
  cursor_visible_shown_ = -1;
  cursor_style_shown_ = -1;
  attr_shown_ = -1;
}

void Renderer::set_size(TerminalSize size) {
  if (size.rows == size_.rows && size.columns == size_.columns) return;
  size_ = size;
  invalidate();
}

void Renderer::render(TextScreen& screen, std::string& out) {
  buf_ = &out;
  const std::size_t start = out.size();
  if (options_.synchronized) out += "\x1b[?2026h";
  const std::size_t body = out.size();

  if (too_small()) {
    if (!notice_shown_) {
      draw_notice();
      notice_shown_ = true;
    }
  } else {
    if (!valid_) {
      // Worst case of a cell: a move, a full colour change and three bytes of text.
      out.reserve(out.size() + kCells * 56 + 64);
      clear_for_repaint(screen);
      valid_ = true;
    }
    draw_cells(screen);
    draw_cursor(screen.display_cursor());
  }
  out.append(static_cast<std::size_t>(std::max(screen.take_bells(), 0)), '\a');

  if (out.size() == body) {
    out.resize(start);  // nothing changed: not even the synchronized-update brackets
  } else if (options_.synchronized) {
    out += "\x1b[?2026l";
  }
  buf_ = nullptr;
}

void Renderer::draw_notice() {
  std::string& out = *buf_;
  out += "\x1b[0m\x1b[2J";
  append_notice(out, size_);
  out += "\x1b[?25l";
  attr_shown_ = 0x100;  // the terminal's default colours: no attribute of the screen
  term_row_ = -1;
  term_col_ = -1;
  cursor_visible_shown_ = 0;
}

void Renderer::clear_for_repaint(const TextScreen& screen) {
  std::string& out = *buf_;
  // Clear in the attribute that most blank cells have: those then cost nothing. The erase
  // takes the current background (back colour erase), as modern terminals do.
  std::array<int, 256> blanks{};
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kColumns; ++c) {
      const Cell& cell = screen.cell(r, c);
      if (is_blank(cell.ch)) ++blanks[cell.attr];
    }
  }
  int clear_attr = 7;
  for (int a = 0; a < 256; ++a) {
    if (blanks[a] > blanks[clear_attr]) clear_attr = a;
  }
  attr_shown_ = -1;
  set_attr(clear_attr);
  out += "\x1b[2J";
  shown_.fill(Cell{32, static_cast<std::uint8_t>(clear_attr)});

  // On a larger terminal the part beyond the screen goes back to the terminal's own colours.
  if (size_.columns > kColumns || size_.rows > kRows) {
    out += "\x1b[0m";
    attr_shown_ = 0x100;
    if (size_.columns > kColumns) {
      for (int r = 0; r < kRows; ++r) {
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

void Renderer::draw_cells(const TextScreen& screen) {
  std::string& out = *buf_;
  const auto& table = glyphs();
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      const Cell want = shown_form(screen.cell(r + 1, c + 1));
      Cell& shown = shown_[r * kColumns + c];
      if (want == shown) continue;
      move_to(r, c);
      set_attr(want.attr);
      const Glyph& g = table[want.ch];
      out.append(g.bytes, g.length);
      shown = want;
      // After the last column the terminal holds a pending wrap: where the next character
      // goes is the terminal's business, so the next cell gets a move of its own.
      if (c + 1 < kColumns) {
        term_col_ = c + 1;
      } else {
        term_row_ = -1;
        term_col_ = -1;
      }
    }
  }
}

void Renderer::move_to(int row, int column) {
  if (term_row_ == row && term_col_ == column) return;
  std::string& out = *buf_;
  if (term_row_ == row && column == 0) {
    out += '\r';
    term_col_ = 0;
    return;
  }
  const int cup_cost = 3 + digits(row + 1) + (column > 0 ? 1 + digits(column + 1) : 0);
  if (term_row_ == row && term_col_ >= 0 && term_col_ < column) {
    const int gap = column - term_col_;
    const int forward_cost = gap == 1 ? 3 : 3 + digits(gap);
    const int best_move = std::min(cup_cost, forward_cost);
    // Rewriting the unchanged cells of the gap costs their text, if they share the colour.
    const auto& table = glyphs();
    int rewrite_cost = 0;
    for (int c = term_col_; c < column && rewrite_cost < best_move; ++c) {
      const Cell& cell = shown_[row * kColumns + c];
      rewrite_cost = cell.attr == attr_shown_ ? rewrite_cost + table[cell.ch].length : best_move;
    }
    if (rewrite_cost < best_move) {
      for (int c = term_col_; c < column; ++c) {
        const Glyph& g = table[shown_[row * kColumns + c].ch];
        out.append(g.bytes, g.length);
      }
      term_col_ = column;
      return;
    }
    if (forward_cost < cup_cost) {
      out += "\x1b[";
      if (gap > 1) append_number(out, gap);
      out += 'C';
      term_col_ = column;
      return;
    }
  }
  put_cup(row, column);
}

void Renderer::put_cup(int row, int column) {
  std::string& out = *buf_;
  out += "\x1b[";
  if (row > 0 || column > 0) append_number(out, row + 1);
  if (column > 0) {
    out += ';';
    append_number(out, column + 1);
  }
  out += 'H';
  term_row_ = row;
  term_col_ = column;
}

void Renderer::set_attr(int attr) {
  if (attr == attr_shown_) return;
  std::string& out = *buf_;
  const int fg = attr & 15;
  const int bg = (attr >> 4) & 7;
  const bool blink = (attr & 128) != 0;
  out += "\x1b[";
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

void Renderer::draw_cursor(const DisplayCursor& cursor) {
  std::string& out = *buf_;
  if (!cursor.visible) {
    if (cursor_visible_shown_ != 0) {
      out += "\x1b[?25l";
      cursor_visible_shown_ = 0;
    }
    return;
  }
  const int row = std::clamp(cursor.row, 1, kRows) - 1;
  const int column = std::clamp(cursor.column, 1, kColumns) - 1;
  if (term_row_ != row || term_col_ != column) put_cup(row, column);
  if (cursor_visible_shown_ != 1) {
    out += "\x1b[?25h";
    cursor_visible_shown_ = 1;
  }
  const int style = cursor_style_for(cursor.start, cursor.stop);
  if (style != cursor_style_shown_) {
    out += cursor_style_sequence(style);
    cursor_style_shown_ = style;
  }
}

}  // namespace quillbox
