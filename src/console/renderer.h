// Renderer: the drawing. It keeps what the terminal shows and turns the difference between that
// and a TextScreen into bytes. Escape sequences are written here and, for the terminal's modes
// and queries, in terminal_modes.h; nowhere else.
#pragma once

#include <array>
#include <string>

#include "console/terminal.h"
#include "console/text_screen.h"

namespace quillbox {

struct RenderOptions {
  bool truecolor = false;     // VGA palette as 24-bit colour, else the 16 SGR colours
  bool synchronized = false;  // wrap each frame in mode 2026
  bool utf8 = true;           // the terminal shows UTF-8, else an 8-bit character set
};

class Renderer {
 public:
  void set_options(const RenderOptions& options) { options_ = options; }
  const RenderOptions& options() const { return options_; }

  // The terminal's content is unknown: the next frame repaints every cell.
  void invalidate();
  // The terminal's size; a change repaints everything. Below 80x25 the terminal gets a notice
  // instead of the screen until it is large enough again.
  void set_size(TerminalSize size);

  // Appends to `out` the bytes that make the terminal show `screen`: changed cells, cursor
  // position, visibility and shape, and the bells rung since the last frame (taken from screen).
  // Appends nothing when nothing changed.
  void render(TextScreen& screen, std::string& out);

  // Bytes that end the program's use of the terminal: attributes reset, any synchronized update
  // ended, cursor shown with the terminal's default style. The cursor stays where the program
  // left it, below or inside the screen's content.
  std::string restore_sequence() const;

  // DECSCUSR: the cursor style `ps` (0 the terminal's default, 1 blinking block, ...).
  static std::string cursor_style_sequence(int ps);

  // The DECSCUSR style that stands for a PC cursor covering the cell lines start..stop.
  static int cursor_style_for(int start, int stop);

 private:
  static constexpr int kCells = TextScreen::kRows * TextScreen::kColumns;

  bool too_small() const {
    return size_.rows < TextScreen::kRows || size_.columns < TextScreen::kColumns;
  }
  void draw_notice();
  void clear_for_repaint(const TextScreen& screen);
  void draw_cells(const TextScreen& screen);
  void draw_cursor(const DisplayCursor& cursor);
  // Puts the terminal's cursor on (row, column), 0-based, by the cheapest way.
  void move_to(int row, int column);
  void put_cup(int row, int column);
  void set_attr(int attr);

  RenderOptions options_;
  TerminalSize size_;
  bool valid_ = false;         // `shown_` matches the terminal
  bool notice_shown_ = false;  // the "too small" notice stands on the terminal
  std::array<Cell, kCells> shown_{};
  std::string* buf_ = nullptr;  // where the frame being built goes, during render()

  // What the terminal's cursor does, as far as the bytes sent so far tell; -1 unknown.
  int term_row_ = -1;  // 0-based; -1 also while a wrap is pending after the last column
  int term_col_ = -1;
  int cursor_visible_shown_ = -1;  // 0 hidden, 1 shown
  int cursor_style_shown_ = -1;    // DECSCUSR value last sent
  int attr_shown_ = -1;            // SGR state last sent; above 255 the terminal's defaults
};

}  // namespace quillbox
