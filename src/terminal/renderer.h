// Renderer: the drawing. It keeps what the terminal shows and turns the difference between that
// and a TextScreen into bytes. Escape sequences are written here and, for the terminal's modes
// and queries, in terminal_modes.h; nowhere else.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "terminal/terminal.h"
#include "text/text_screen.h"

namespace quillbox {

struct RenderOptions {
  bool truecolor = false;     // VGA palette as 24-bit colour, else the 16 SGR colours
  bool synchronized = false;  // wrap each frame in mode 2026
  // The terminal shows UTF-8: every glyph goes as its own character. Off: the 8-bit drawing of
  // fallback_glyphs.h, box lines through the DEC Special Graphics set.
  bool utf8 = true;
  // In the 8-bit drawing: the terminal shows Latin-1 for bytes 160..255 (else only ASCII and
  // the DEC set are sent).
  bool latin1 = false;
  // The terminal fills erased and scrolled-in cells with the current background. Off: they
  // take the terminal's own background, so every cell is drawn with its colours.
  bool back_colour_erase = true;
  // The terminal's set of sequences: the Linux console has its own cursor shapes and no
  // synchronized output.
  TerminalProfile profile = TerminalProfile::standard;
  // Colour sequences may be sent. Off: bold for a bright foreground, reverse for a background
  // other than black, nothing else (mono_cell).
  bool colour = true;
  // For a screen reader: frames, shades, blocks and hearts drawn as blanks, and the cursor
  // always shown where input goes: the place the screen's input mark names, else the cursor's.
  bool screen_reader = false;
};

// Whether a terminal fills erased cells with the current background, from what the
// environment tells: GNU screen does not by default. It runs inside when STY is set (even
// inside tmux, for screen may run within), or when TERM starts with "screen" outside tmux
// (TMUX unset; tmux also calls itself "screen" and erases in the current background).
// Arguments are the variables' values, null when unset. (screen(1), the "bce" command.)
bool back_colour_erase_expected(const char* term, const char* sty, const char* tmux);

class Renderer {
 public:
  // A change of drawing (character set, erase) repaints everything.
  void set_options(const RenderOptions& options);
  const RenderOptions& options() const { return options_; }

  // The terminal's content is unknown: the next frame repaints every cell.
  void invalidate();
  // The terminal's size; a change repaints everything. Below 80x24 the terminal gets a notice
  // instead of the screen until it is large enough again. A terminal of 24 rows shows the
  // screen's rows 1 to 24 while row 25 is blank, else rows 2 to 25 (see shown_rows).
  void set_size(TerminalSize size);

  // The terminal's row (1-based) that shows the screen's row `row`, in the view of the frame
  // last drawn: the same row but on a terminal of 24 rows whose view starts at row 2.
  int terminal_row(int row) const { return std::max(row - view_top_, 1); }

  // Appends to `out` the bytes that make the terminal show `screen`: changed cells, cursor
  // position, visibility and shape, and the bells rung since the last frame (taken from screen),
  // one BEL each. Without `ring_bells` the bells stay rung for a later frame. Appends nothing
  // when nothing changed.
  void render(TextScreen& screen, std::string& out, bool ring_bells = true);

  // Bytes that end the program's use of the terminal: attributes reset, ASCII in G0, the whole
  // screen as scrolling region, any synchronized update ended, cursor shown with the
  // terminal's default style. The cursor stays where the program left it, below or inside the
  // screen's content.
  std::string restore_sequence() const;

  // How many bells the terminal was sent so far (one BEL each).
  std::uint64_t bells_rung() const { return bells_rung_; }

  // DECSCUSR: the cursor style `ps` (0 the terminal's default, 1 blinking block, ...).
  static std::string cursor_style_sequence(int ps);

  // The DECSCUSR style that stands for a PC cursor covering the cell lines start..stop.
  static int cursor_style_for(int start, int stop);

  // The Linux console's cursor: `CSI ? size c` (0 its default, 2 underline, 3 lower third,
  // 4 lower half, 5 two thirds, 8 full block), and the size that stands for a PC cursor.
  static std::string console_cursor_sequence(int size);
  static int console_cursor_size_for(int start, int stop);

 private:
  static constexpr int kCells = TextScreen::kRows * TextScreen::kColumns;
  // The height of the shortest terminal that shows the screen (xterm's and VTE's default).
  static constexpr int kShortRows = TextScreen::kRows - 1;

  bool too_small() const { return size_.rows < kShortRows || size_.columns < TextScreen::kColumns; }
  // The rows a terminal of 24 rows shows: the first 24 while row 25 is blank (its cells all
  // blanks of one background, the cursor elsewhere), else the last 24. A change of the view
  // repaints everything.
  void choose_view(const TextScreen& screen);
  void draw_notice();
  void clear_for_repaint(const TextScreen& screen);
  void draw_scrolls(const TextScreen& screen, const ScrollRecord& scrolls);
  // Whether a glyph about to be written at the start of the region's last row, from the pending
  // wrap there, can make the terminal's own wrap scroll the region (one glyph, no bytes more).
  bool scroll_by_wrap(const TextScreen& screen, const ScrollRecord::Range& range, int first,
                      int fill_attr) const;
  // Sets the terminal's scrolling region to rows top..bottom (1-based) unless it is already
  // that; setting it homes the cursor.
  void set_region(int top, int bottom);
  // The terminal's region goes back to the whole screen once the screen's text view is no
  // longer the region that was set for its scrolls.
  void give_back_region(const TextScreen& screen);
  void draw_cells(const TextScreen& screen);
  void draw_cursor(const TextScreen& screen);
  // The shape's value in the profile's form (DECSCUSR style, or the console's cursor size), and
  // its sequence.
  int cursor_shape_for(const DisplayCursor& cursor) const;
  std::string cursor_shape_sequence(int shape) const;
  // Puts the terminal's cursor on (row, column), 0-based, by the cheapest way. For a glyph
  // about to be written, the terminal's own wrap after the last column serves too.
  void move_to(int row, int column, bool for_glyph);
  // Appends the cheapest bytes along `row` from column `from` (-1: a wrap is pending) to `to`.
  void horizontal(std::string& s, int row, int from, int to);
  // Appends bytes that move right from `from` to `to` on `row`: CUF, or the cells' own text.
  void forward(std::string& s, int row, int from, int to);
  void put_cup(int row, int column);
  static void append_cup(std::string& s, int row, int column);
  void set_attr(int attr);
  // The cell as the terminal is to show it: bytes 0 and 255 as blanks, and without colour its
  // look in bold and reverse.
  Cell shown_cell(Cell c) const;
  // The glyph of a code page 437 byte, in UTF-8 or as its 8-bit stand-in.
  void put_glyph(std::string& s, std::uint8_t ch);
  // Bytes of a glyph rewritten in place, or -1 when it would need a change of character set.
  int rewrite_cost(std::uint8_t ch) const;
  void select_charset(std::string& s, int set);

  RenderOptions options_;
  TerminalSize size_;
  bool valid_ = false;         // `shown_` matches the terminal
  bool notice_shown_ = false;  // the "too small" notice stands on the terminal
  // The view: the screen's rows from view_top_ + 1, view_rows_ of them, on the terminal's rows
  // from 1. `shown_` and the cursor's place are in the terminal's rows.
  int view_top_ = 0;
  int view_rows_ = TextScreen::kRows;
  std::array<Cell, kCells> shown_{};
  std::string* buf_ = nullptr;  // where the frame being built goes, during render()
  std::string move_a_, move_b_, step_a_, step_b_;  // candidate moves, kept for their room

  // What the terminal's cursor does, as far as the bytes sent so far tell; -1 unknown.
  int term_row_ = -1;          // 0-based
  int term_col_ = -1;          // 0-based; 80 on a wider terminal after the last column was written
  bool wrap_pending_ = false;  // on the last column, after a glyph written there
  // The next glyph, written at the start of the region's last row from the pending wrap there,
  // scrolls the region by the terminal's own wrap: the frame counts that scroll as made.
  bool wrap_scrolls_ = false;
  // The terminal's scrolling region, 1-based rows; 0 unknown. It stays set between frames
  // while it is the screen's text view (the editor's rows 1 to 21), so that each new line at
  // its foot costs a line feed; it goes back to the whole screen when the view changes, at
  // every repaint and in the bytes that end the program's use of the terminal.
  int region_top_ = 0;
  int region_bottom_ = 0;
  int charset_shown_ = -1;         // G0: 0 ASCII, 1 DEC Special Graphics, -1 unknown
  bool graphics_sent_ = false;     // the DEC set was ever selected
  int cursor_visible_shown_ = -1;  // 0 hidden, 1 shown
  int cursor_style_shown_ = -1;    // cursor shape last sent (cursor_shape_for)
  int attr_shown_ = -1;            // SGR state last sent; above 255 the terminal's defaults
  std::uint64_t bells_rung_ = 0;
};

}  // namespace quillbox
