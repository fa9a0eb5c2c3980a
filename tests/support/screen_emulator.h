// ScreenEmulator: a small terminal for the tests. It understands exactly the bytes that the
// renderer sends (UTF-8 or 8-bit text, the DEC Special Graphics set, CUP, CUF, CUB, CR, LF, BS,
// ED, EL, SGR, scrolling regions and SU, cursor save and restore, visibility and style, modes 7
// and 2026, BEL; CAN, ST and DECSCA 0, which end stray controls) and keeps a grid of code page
// 437 bytes and PC attributes, so that what a frame makes the terminal show can be compared with
// the TextScreen it came from. Anything else it notes as unexpected (terminal queries and the
// kitty keyboard flags are known and skipped), and so are the moves on which terminals disagree:
// BS or LF while a wrap is pending.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "basics/bytes.h"
#include "text/text_screen.h"

namespace quillbox::support {

class ScreenEmulator {
 public:
  // How the terminal reads bytes 128..255: UTF-8, Latin-1 (128..159 are C1 controls), or not at
  // all (an ASCII terminal).
  enum class Encoding { utf8, latin1, ascii };

  // A terminal of this size, blank in attribute 7, cursor shown at row 1 column 1.
  explicit ScreenEmulator(int rows = 25, int columns = 80);

  void set_encoding(Encoding encoding) { encoding_ = encoding; }
  // What a byte 0x5F..0x7E shows in the DEC Special Graphics set.
  static char32_t line_drawing(char byte);
  // Without back colour erase, erased and scrolled-in cells take the terminal's own background:
  // they show as byte 0, which no drawn cell has.
  void set_back_colour_erase(bool on) { back_colour_erase_ = on; }

  // Takes bytes as the terminal would; a sequence may be split across calls.
  void feed(std::string_view bytes);

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  // Row and column count from 1. A blank shows as byte 32.
  const Cell& cell(int row, int column) const {
    return cells_[(row - 1) * columns_ + (column - 1)];
  }
  // The character a cell shows, whether or not code page 437 has it (a blank is U+0020).
  char32_t glyph(int row, int column) const { return glyphs_[(row - 1) * columns_ + (column - 1)]; }
  // The code page 437 bytes of a row, all its columns.
  Bytes row_text(int row) const;
  // Every character put on the screen so far, in order, in UTF-8: the text of the output with
  // its sequences and control bytes taken out.
  const std::string& printed() const { return printed_; }

  int cursor_row() const { return row_ + 1; }
  int cursor_column() const { return col_ + 1; }
  bool cursor_visible() const { return cursor_visible_; }
  int cursor_style() const { return cursor_style_; }  // last DECSCUSR value, -1 none yet
  int bells() const { return bells_; }
  bool in_synchronized_update() const { return synchronized_; }
  std::uint8_t attribute() const { return attr_; }  // the SGR state as a PC attribute
  // How many SGR parameters so far set a colour (30..49, 90..107, 38 and 48 with theirs).
  int colour_parameters() const { return colour_parameters_; }
  bool line_drawing() const { return graphics_; }  // G0 holds the DEC Special Graphics set
  int region_top() const { return top_ + 1; }
  int region_bottom() const { return bottom_ + 1; }

  // Sequences and characters it did not understand, as readable text (empty when all was fine).
  const std::vector<std::string>& unexpected() const { return unexpected_; }

 private:
  void put_char(char32_t ch);
  void control(char c);
  // The escape sequence or UTF-8 character at pending_[i], handled: the index after it, or
  // kIncomplete when more bytes must come first.
  static constexpr std::size_t kIncomplete = static_cast<std::size_t>(-1);
  std::size_t escape_at(std::size_t i);
  std::size_t utf8_at(std::size_t i);
  // A CSI sequence taken apart: its private prefix (<=>?), numbers (-1 where left out),
  // intermediate bytes and final byte.
  struct Csi {
    char prefix = 0;
    std::vector<int> params;
    std::string intermediates;
    char final = 0;
    int param(std::size_t k, int fallback) const;  // number k, or the fallback if left out
  };
  static std::optional<Csi> parse_csi(std::string_view seq);  // nothing when malformed
  void csi(std::string_view seq);
  // The sequences without prefix or intermediates, DECSTBM, ED and EL, DECSET and DECRST:
  // whether they were known.
  bool plain_csi(const Csi& c, std::string_view whole);
  void set_region(int top, int bottom, std::string_view whole);
  void erase(char final, int mode, std::string_view whole);
  bool private_modes(bool set, const std::vector<int>& params);
  void sgr(const std::vector<int>& params);
  void note(std::string_view what, std::string_view bytes);
  void scroll_up(int count);
  void line_feed();
  void escape(char kind, char next);
  Cell erased() const;
  void fill(std::size_t from, std::size_t to);

  int rows_;
  int columns_;
  std::vector<Cell> cells_;
  std::vector<char32_t> glyphs_;
  Encoding encoding_ = Encoding::utf8;
  bool back_colour_erase_ = true;
  bool graphics_ = false;
  int top_ = 0;  // the scrolling region, 0-based rows
  int bottom_;
  struct Saved {
    int row = 0, col = 0;
    bool wrap_pending = false, graphics = false;
    std::uint8_t attr = 7;
  } saved_;
  int row_ = 0;  // 0-based
  int col_ = 0;
  bool wrap_pending_ = false;
  bool cursor_visible_ = true;
  int cursor_style_ = -1;
  int bells_ = 0;
  bool synchronized_ = false;
  std::uint8_t attr_ = 7;
  // The SGR state: the colours as a PC attribute, and bold and reverse, which a terminal without
  // colour shows: attr_ is then 0x70 in reverse, and bold adds 0x08 (bright) either way.
  std::uint8_t colours_attr_ = 7;
  bool bold_ = false;
  bool reverse_ = false;
  int colour_parameters_ = 0;
  std::string pending_;  // an incomplete escape sequence or UTF-8 character
  std::string printed_;
  std::vector<std::string> unexpected_;
};

// The bells a terminal rings for these bytes (the BEL that ends a string sequence is none).
int bells_in(std::string_view output);

}  // namespace quillbox::support
