// The tests' terminal: the renderer's escape sequences replayed onto a grid of cells.
#include "support/screen_emulator.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <unordered_map>

#include "text/cp437.h"

namespace quillbox::support {

namespace {

// Every glyph back to its code page 437 byte; the blank is byte 32.
const std::unordered_map<char32_t, std::uint8_t>& reverse_glyphs() {
  // Built once, at the first call. emplace keeps an entry already there, so the lowest byte wins
  // if two share a glyph. Byte 255 is left out because it is the no-break space, which put_char
  // stores as 32.
  static const std::unordered_map<char32_t, std::uint8_t> table = [] {
    std::unordered_map<char32_t, std::uint8_t> t;
    for (int b = 1; b < 255; ++b) {
      t.emplace(cp437_to_unicode(static_cast<std::uint8_t>(b)), static_cast<std::uint8_t>(b));
    }
    return t;
  }();
  return table;
}

// The index is the PC colour number, with blue in bit 0: 1 is 0x0000AA and 6 is the brown
// 0xAA5500. sgr looks direct colours up here by exact value, so a shade that is one off is
// reported.
constexpr std::array<std::uint32_t, 16> kPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// ANSI colour numbers have red in bit 0, PC numbers blue.
int pc_colour(int ansi) {
  // Bits 0 and 2 change places and bit 1 stays: ANSI red 1 becomes 4, and ANSI yellow 3 becomes 6.
  return (ansi & 2) | ((ansi & 1) << 2) | ((ansi & 4) >> 2);
}

// Makes bytes readable in a failure message: the sequence that clears the screen shows as ESC[2J,
// a line feed as \x0a.
std::string printable(std::string_view bytes) {
  std::string s;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b == 0x1b) {
      s += "ESC";
    } else if (b < 0x20 || b >= 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", b);
      s += hex;
    } else {
      s += c;
    }
  }
  return s;
}

// The DEC Special Graphics set: what bytes 0x5F..0x7E show once ESC ( 0 has selected it.
constexpr char32_t kLineDrawing[32] = {
    0x00A0, 0x25C6, 0x2592, 0x2409, 0x240C, 0x240D, 0x240A, 0x00B0, 0x00B1, 0x2424, 0x240B,
    0x2518, 0x2510, 0x250C, 0x2514, 0x253C, 0x23BA, 0x23BB, 0x2500, 0x23BC, 0x23BD, 0x251C,
    0x2524, 0x2534, 0x252C, 0x2502, 0x2264, 0x2265, 0x03C0, 0x2260, 0x00A3, 0x00B7};

}  // namespace

// Rows and columns are held from 0, and bottom_ is the last row inside the scrolling region: 24 on
// a screen of 25 rows.
ScreenEmulator::ScreenEmulator(int rows, int columns)
    : rows_(rows),
      columns_(columns),
      cells_(static_cast<std::size_t>(rows * columns)),
      glyphs_(static_cast<std::size_t>(rows * columns), U' '),
      bottom_(rows - 1) {}

// Bytes outside the set stand for themselves. For 'q', 0x71 - 0x5F gives entry 18, the horizontal
// line U+2500.
char32_t ScreenEmulator::line_drawing(char byte) {
  const auto b = static_cast<unsigned char>(byte);
  return b >= 0x5f && b <= 0x7e ? kLineDrawing[b - 0x5f] : b;
}

// Without back colour erase the cell gets byte 0, which tells an erased cell from a written space,
// byte 32. The glyph grid shows a space in both cases.
Cell ScreenEmulator::erased() const {
  return back_colour_erase_ ? Cell{32, attr_} : Cell{0, 7};
}

// Blanks the cells from `from` up to but not including `to`, in both grids, which must stay in
// step.
void ScreenEmulator::fill(std::size_t from, std::size_t to) {
  std::fill(cells_.begin() + static_cast<std::ptrdiff_t>(from),
            cells_.begin() + static_cast<std::ptrdiff_t>(to), erased());
  std::fill(glyphs_.begin() + static_cast<std::ptrdiff_t>(from),
            glyphs_.begin() + static_cast<std::ptrdiff_t>(to), U' ');
}

// The result is code page 437 bytes, not UTF-8. Columns count from 1 here, while col_ counts from
// 0.
Bytes ScreenEmulator::row_text(int row) const {
  Bytes text;
  for (int c = 1; c <= columns_; ++c)
    text += static_cast<char>(cell(row, c).ch);
  return text;
}

void ScreenEmulator::note(std::string_view what, std::string_view bytes) {
  // The first ones tell what went wrong; a program that is not the diary may send thousands.
  if (unexpected_.size() < 1000) unexpected_.push_back(std::string(what) + ": " + printable(bytes));
}

// Output may be cut anywhere between two calls. What is complete is carried out, and an unfinished
// sequence or character stays in pending_ for the next call: ESC [ 3 followed later by 1 m still
// sets red.
void ScreenEmulator::feed(std::string_view bytes) {
  pending_.append(bytes);
  std::size_t i = 0;
  while (i < pending_.size()) {
    const auto b = static_cast<unsigned char>(pending_[i]);
    std::size_t next = i + 1;
    if (b == 0x1b) {
      next = escape_at(i);
    } else if (b < 0x20 || b == 0x7f) {
      control(static_cast<char>(b));
    } else if (b < 0x80) {
      // 0x7F has gone to control already, so the highest index is 0x7E - 0x5F = 31, the last entry
      // of the table.
      put_char(graphics_ && b >= 0x5f ? kLineDrawing[b - 0x5f] : b);
    } else if (encoding_ != Encoding::utf8) {
      // From 0xA0 up, a Latin-1 byte equals its code point. The bytes 0x80 to 0x9F, and all 8-bit
      // bytes on an ASCII terminal, are reported and draw nothing.
      if (encoding_ == Encoding::latin1 && b >= 0xa0) {
        put_char(b);
      } else {
        note("8-bit byte", std::string_view(pending_).substr(i, 1));
      }
    } else {
      next = utf8_at(i);
    }
    if (next == kIncomplete) break;
    i = next;
  }
  // Only what was carried out is dropped. Were the unfinished tail dropped too, its remaining
  // bytes would be drawn as text at the next call.
  pending_.erase(0, i);
}

// Returns the index just after the sequence, or kIncomplete. An unfinished sequence must change
// nothing before that return, because feed reads it again from its ESC once more bytes come.
std::size_t ScreenEmulator::escape_at(std::size_t i) {
  const std::size_t n = pending_.size();
  if (i + 1 >= n) return kIncomplete;
  const char kind = pending_[i + 1];
  if (kind == '[') {
    std::size_t j = i + 2;
    while (j < n && !(pending_[j] >= 0x40 && pending_[j] <= 0x7e))
      ++j;
    if (j >= n) return kIncomplete;
    // The final byte is passed along with the parameters. For ESC [ 2 J at index 0, j is 3, csi
    // gets "2J" and reading goes on at 4.
    csi(std::string_view(pending_).substr(i + 2, j - i - 1));
    return j + 1;
  }
  if (kind == 'P' || kind == ']' || kind == '_' || kind == '^') {
    // A string (DCS, OSC, ...): queries of the console, skipped up to ST or BEL.
    std::size_t j = i + 2;
    // An ESC that is the last byte so far does not end the string: the scan runs to the end and
    // waits, since the byte that completes ST has yet to come.
    while (j < n && pending_[j] != '\a' && !(pending_[j] == 0x1b && j + 1 < n))
      ++j;
    if (j >= n) return kIncomplete;
    return pending_[j] == '\a' ? j + 1 : j + 2;
  }
  if (kind == '(') {
    if (i + 2 >= n) return kIncomplete;
    escape(kind, pending_[i + 2]);
    return i + 3;
  }
  escape(kind, 0);
  return i + 2;
}

// The lead byte gives the length; a continuation byte with no lead counts as 1 and is reported. A
// malformed character is reported and skipped at its full length.
std::size_t ScreenEmulator::utf8_at(std::size_t i) {
  const auto b = static_cast<unsigned char>(pending_[i]);
  const std::size_t length = b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : b >= 0xc0 ? 2 : 1;
  if (length == 1) {
    note("UTF-8", std::string_view(pending_).substr(i, 1));
    return i + 1;
  }
  if (i + length > pending_.size()) return kIncomplete;
  // The shift leaves the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
  // for four. E2 94 80 starts as 2, becomes 0x94 and then 0x2500.
  char32_t ch = b & (0x7f >> length);
  bool ok = true;
  for (std::size_t k = 1; k < length; ++k) {
    const auto cont = static_cast<unsigned char>(pending_[i + k]);
    if ((cont & 0xc0) != 0x80) ok = false;
    ch = (ch << 6) | (cont & 0x3f);
  }
  if (!ok) {
    note("UTF-8", std::string_view(pending_).substr(i, length));
  } else {
    put_char(ch);
  }
  return i + length;
}

void ScreenEmulator::escape(char kind, char next) {
  const std::string whole = std::string("\x1b") + kind + (next ? std::string(1, next) : "");
  if (kind == '(' && (next == '0' || next == 'B')) {
    graphics_ = next == '0';
  } else if (kind == '7') {
    saved_ = {row_, col_, wrap_pending_, graphics_, attr_};
  } else if (kind == '8') {
    row_ = saved_.row;
    col_ = saved_.col;
    wrap_pending_ = saved_.wrap_pending;
    graphics_ = saved_.graphics;
    attr_ = saved_.attr;
    // The saved attribute has bold and reverse already worked into it. It therefore becomes the
    // base colours and both flags are cleared, or the next SGR would apply them a second time.
    colours_attr_ = saved_.attr;
    bold_ = false;
    reverse_ = false;
  } else if (kind != '\\') {  // ST with no string open does nothing
    note("escape", whole);
  }
}

// Moves only the rows of the scrolling region and leaves the cursor alone. With 80 columns and a
// region of all 25 rows, a count of 1 copies cells 80 to 1999 to the start and blanks 1920 to
// 1999.
void ScreenEmulator::scroll_up(int count) {
  const auto w = static_cast<std::size_t>(columns_);
  const auto top = static_cast<std::size_t>(top_) * w;
  const auto end = static_cast<std::size_t>(bottom_ + 1) * w;
  // A count larger than the region is cut to its size, which leaves nothing to copy and blanks the
  // whole region.
  const std::size_t moved = std::min(static_cast<std::size_t>(count) * w, end - top);
  std::copy(cells_.begin() + static_cast<std::ptrdiff_t>(top + moved),
            cells_.begin() + static_cast<std::ptrdiff_t>(end),
            cells_.begin() + static_cast<std::ptrdiff_t>(top));
  std::copy(glyphs_.begin() + static_cast<std::ptrdiff_t>(top + moved),
            glyphs_.begin() + static_cast<std::ptrdiff_t>(end),
            glyphs_.begin() + static_cast<std::ptrdiff_t>(top));
  fill(end - moved, end);
}

// Scrolls only from the region's last row. Below the region the cursor goes down to the last row
// of the screen and stays there. The column is kept in either case.
void ScreenEmulator::line_feed() {
  if (row_ == bottom_) {
    scroll_up(1);
  } else if (row_ < rows_ - 1) {
    ++row_;
  }
}

void ScreenEmulator::put_char(char32_t ch) {
  append_utf8(printed_, ch);
  const auto& table = reverse_glyphs();
  std::uint8_t byte = '?';
  if (auto it = table.find(ch); it != table.end()) {
    byte = it->second;
  } else if (ch == U' ' || ch == 0xA0) {
    byte = 32;
  } else if (encoding_ == Encoding::utf8) {
    // Only a UTF-8 terminal reports this. On the others, a glyph that has no byte of its own is
    // stored as '?' without a note.
    std::string utf8;
    append_utf8(utf8, ch);
    note("character without a code page 437 byte", utf8);
  }
  // The wrap waits for the next character: on 80 columns the 80th leaves the cursor on its cell
  // and the 81st starts the next row. The last cell of the bottom row can thus be filled without
  // scrolling the screen.
  if (wrap_pending_) {
    wrap_pending_ = false;
    col_ = 0;
    line_feed();
  }
  cells_[row_ * columns_ + col_] = Cell{byte, attr_};
  glyphs_[row_ * columns_ + col_] = ch;
  if (col_ == columns_ - 1) {
    wrap_pending_ = true;
  } else {
    ++col_;
  }
}

void ScreenEmulator::control(char c) {
  switch (c) {
    case '\a':
      ++bells_;
      break;
    case '\r':
      col_ = 0;
      wrap_pending_ = false;
      break;
    case '\n':
      // xterm keeps a pending wrap across a line feed, other terminals do not.
      if (wrap_pending_) note("line feed after the last column", "\n");
      wrap_pending_ = false;
      line_feed();
      break;
    case '\x18':  // CAN: no sequence is in progress here, so it does nothing
      break;
    case '\b':
      // Terminals disagree on where a backspace from a pending wrap goes.
      if (wrap_pending_) note("backspace after the last column", "\b");
      wrap_pending_ = false;
      col_ = std::max(col_ - 1, 0);
      break;
    default:
      // DEL comes here as well, since feed sends 0x7F along with the bytes below 0x20.
      note("control", std::string_view(&c, 1));
  }
}

// seq must hold at least its final byte, which the loop stops short of. An omitted number is kept
// as -1, so ";5H" gives -1 and 5. A byte that fits no part, such as a colon, rejects the whole
// sequence.
std::optional<ScreenEmulator::Csi> ScreenEmulator::parse_csi(std::string_view seq) {
  Csi csi;
  std::size_t i = 0;
  if (!seq.empty() && std::string_view("<=>?").find(seq[0]) != std::string_view::npos) {
    csi.prefix = seq[0];
    ++i;
  }
  int value = -1;
  for (; i + 1 < seq.size(); ++i) {
    const char c = seq[i];
    if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value) * 10 + (c - '0');
    } else if (c == ';') {
      csi.params.push_back(value);
      value = -1;
    } else if (c >= 0x20 && c <= 0x2f) {
      csi.intermediates += c;
    } else {
      return std::nullopt;
    }
  }
  // A number still open is added here, and so is an empty one after a semicolon: "5;H" gives 5 and
  // -1, while a bare "m" gives no parameters at all.
  if (value >= 0 || !csi.params.empty()) csi.params.push_back(value);
  csi.final = seq.back();
  return csi;
}

// The fallback serves for a missing or an omitted parameter but not for an explicit 0, so the
// cursor moves raise a 0 to 1 themselves.
int ScreenEmulator::Csi::param(std::size_t k, int fallback) const {
  return k < params.size() && params[k] >= 0 ? params[k] : fallback;
}

void ScreenEmulator::csi(std::string_view seq) {
  const std::string whole = "\x1b[" + std::string(seq);
  const std::optional<Csi> parsed = parse_csi(seq);
  if (!parsed) {
    note("sequence", whole);
    return;
  }
  const Csi& c = *parsed;
  bool known = false;
  if (c.prefix == 0 && c.intermediates.empty()) {
    // The prefix and the intermediates choose the handler, since the same final byte means
    // different things with them: 'q' sets the cursor style after a space and protection after a
    // quotation mark.
    known = plain_csi(c, whole);
  } else if (c.prefix == '?' && c.intermediates.empty() && (c.final == 'h' || c.final == 'l')) {
    known = private_modes(c.final == 'h', c.params);
  } else if (c.prefix == 0 && c.intermediates == " " && c.final == 'q') {
    cursor_style_ = c.param(0, 0);
    known = true;
  } else if (c.prefix == 0 && c.intermediates == "\"" && c.final == 'q') {
    known = c.param(0, 0) == 0;  // DECSCA: nothing protected, as nothing ever is here
  } else if ((c.final == 'u' && c.intermediates.empty() && c.prefix != 0) ||
             (c.prefix == '?' && c.intermediates == "$" && c.final == 'p')) {
    known = true;  // kitty keyboard flags (query, push, set, pop), DECRQM query
  }
  if (!known) note("sequence", whole);
}

// True means the final byte is handled here, even when set_region, erase or sgr finds fault with
// the parameters. Those make their own note, and a false would add a second one.
bool ScreenEmulator::plain_csi(const Csi& c, std::string_view whole) {
  switch (c.final) {
    case 'H':
    case 'f':
      // Positions arrive counted from 1 and are held from 0. A bare H goes to the top left, and
      // row 99 on a screen of 25 rows goes to index 24.
      row_ = std::clamp(c.param(0, 1), 1, rows_) - 1;
      col_ = std::clamp(c.param(1, 1), 1, columns_) - 1;
      wrap_pending_ = false;
      return true;
    case 'C':
      // The move stops at the last column and does not wrap to the next row.
      col_ = std::min(col_ + std::max(c.param(0, 1), 1), columns_ - 1);
      wrap_pending_ = false;
      return true;
    case 'D':
      col_ = std::max(col_ - std::max(c.param(0, 1), 1), 0);
      wrap_pending_ = false;
      return true;
    case 'r':
      set_region(c.param(0, 1), c.param(1, rows_), whole);
      return true;
    case 'S':
      scroll_up(std::max(c.param(0, 1), 1));
      return true;
    case 'J':
    case 'K':
      erase(c.final, c.param(0, 0), whole);
      return true;
    case 'm':
      sgr(c.params);
      return true;
    case 'c':  // DA1 query
      return true;
    default:
      return false;
  }
}

// The bounds count from 1 and include both rows, so 2 and 24 are held as 1 and 23. A region needs
// at least two rows; a refused one leaves region and cursor as they were. A valid one sends the
// cursor to the top left.
void ScreenEmulator::set_region(int top, int bottom, std::string_view whole) {
  if (top >= bottom || bottom > rows_) {
    note("scrolling region", whole);
    return;
  }
  top_ = top - 1;
  bottom_ = bottom - 1;
  row_ = 0;
  col_ = 0;
  wrap_pending_ = false;
}

// The cursor stays where it is. While a wrap is pending, col_ is still the last column, so erasing
// to the end of the line blanks the character just written there.
void ScreenEmulator::erase(char final, int mode, std::string_view whole) {
  // Erased cells take the current colours (back colour erase).
  const auto here = static_cast<std::size_t>(row_ * columns_ + col_);
  if (final == 'J' && mode == 2) {
    fill(0, cells_.size());
  } else if (final == 'J' && mode == 0) {
    fill(here, cells_.size());
  } else if (final == 'K' && mode == 0) {
    fill(here, static_cast<std::size_t>((row_ + 1) * columns_));
  } else {
    note("erase", whole);
  }
}

// Known modes take effect even when an unknown one stands beside them; the false result then has
// the whole sequence noted. Turning autowrap off counts as unknown, because put_char wraps
// regardless.
bool ScreenEmulator::private_modes(bool set, const std::vector<int>& params) {
  bool known = !params.empty();
  for (int p : params) {
    if (p == 7 && set) {
      // autowrap, on as in every terminal's default
    } else if (p == 25) {
      cursor_visible_ = set;
    } else if (p == 2026) {
      synchronized_ = set;
    } else {
      known = false;
    }
  }
  return known;
}

void ScreenEmulator::sgr(const std::vector<int>& params_in) {
  std::vector<int> params = params_in;
  if (params.empty()) params.push_back(0);
  // An attribute holds the foreground in bits 0 to 3, the background in bits 4 to 6 and blink in
  // bit 7. The work starts from colours_attr_, which leaves out the current bold and reverse
  // flags, so that these can be switched off again.
  int fg = colours_attr_ & 15;
  int bg = (colours_attr_ >> 4) & 7;
  bool blink = (colours_attr_ & 128) != 0;
  for (std::size_t k = 0; k < params.size(); ++k) {
    // An omitted parameter, held as -1, counts as 0 and resets everything.
    const int p = std::max(params[k], 0);
    if ((p >= 30 && p <= 49) || (p >= 90 && p <= 107)) ++colour_parameters_;
    if (p == 0) {
      fg = 7;
      bg = 0;
      blink = false;
      bold_ = false;
      reverse_ = false;
    } else if (p == 1 || p == 22) {
      bold_ = p == 1;
    } else if (p == 7 || p == 27) {
      reverse_ = p == 7;
    } else if (p == 5) {
      blink = true;
    } else if (p == 25) {
      blink = false;
    } else if (p == 39) {  // the default colours: those of attribute 7
      fg = 7;
    } else if (p == 49) {
      bg = 0;
    } else if (p >= 30 && p <= 37) {
      fg = pc_colour(p - 30);
    } else if (p >= 90 && p <= 97) {
      fg = 8 + pc_colour(p - 90);
    } else if (p >= 40 && p <= 47) {
      bg = pc_colour(p - 40);
    } else if ((p == 38 || p == 48) && k + 4 < params.size() && params[k + 1] == 2) {
      // 38;2;170;85;0 makes 0xAA5500, which is entry 6. A background must be one of the first
      // eight entries, since bit 7 of the attribute belongs to blink.
      const std::uint32_t rgb = (static_cast<std::uint32_t>(params[k + 2]) << 16) |
                                (static_cast<std::uint32_t>(params[k + 3]) << 8) |
                                static_cast<std::uint32_t>(params[k + 4]);
      const auto it = std::find(kPalette.begin(), kPalette.end(), rgb);
      const int index = static_cast<int>(it - kPalette.begin());
      if (it == kPalette.end() || (p == 48 && index > 7)) {
        note("colour", "SGR " + std::to_string(p) + " " + std::to_string(rgb));
      } else if (p == 38) {
        fg = index;
      } else {
        bg = index;
      }
      // Skips the 2 and the three components for an unknown colour too; otherwise a component of 5
      // would be read as blink.
      k += 4;
    } else {
      note("SGR", std::to_string(p));
    }
  }
  colours_attr_ = static_cast<std::uint8_t>(fg | (bg << 4) | (blink ? 128 : 0));
  // Bold adds 8 to the foreground, so 0x17 becomes 0x1F. Reverse shows 0x70 whatever the colours
  // are, or 0x78 with bold, while colours_attr_ keeps the real ones for when reverse ends.
  const int bold = bold_ ? 8 : 0;
  attr_ = reverse_ ? static_cast<std::uint8_t>(0x70 | bold | (blink ? 128 : 0))
                   : static_cast<std::uint8_t>(colours_attr_ | bold);
}

// Counts with a terminal of its own and not by searching for the byte, because a BEL that closes
// an OSC string makes no sound.
int bells_in(std::string_view output) {
  ScreenEmulator terminal;
  terminal.feed(output);
  return terminal.bells();
}

}  // namespace quillbox::support
