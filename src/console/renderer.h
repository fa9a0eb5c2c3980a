// Renderer: the only place that writes escape sequences. It keeps what the terminal shows and
// turns the difference between that and a TextScreen into bytes.
#pragma once

#include <array>
#include <string>

#include "console/text_screen.h"
#include "console/terminal.h"

namespace quillbox {

struct RenderOptions {
  bool truecolor = false;     // VGA palette as 24-bit colour, else the 16 SGR colours
  bool synchronized = false;  // wrap each frame in mode 2026
};

class Renderer {
 public:
  void set_options(const RenderOptions& options) { options_ = options; }
  const RenderOptions& options() const { return options_; }

  // The terminal's content is unknown: the next frame repaints every cell.
  void invalidate();
  void set_size(TerminalSize size);

  // Appends to `out` the bytes that make the terminal show `screen`: changed cells, cursor
  // position, visibility and shape, and the bells rung since the last frame (taken from screen).
  // Appends nothing when nothing changed.
  void render(TextScreen& screen, std::string& out);

  // Bytes that end the program's use of the terminal: attributes reset, cursor shown with the
  // terminal's own style, and the cursor below the screen's content.
  std::string restore_sequence() const;

 private:
  RenderOptions options_;
  TerminalSize size_;
  bool valid_ = false;           // `shown_` matches the terminal
  bool notice_shown_ = false;    // the "too small" notice stands on the terminal
  std::array<Cell, TextScreen::kRows * TextScreen::kColumns> shown_{};
  DisplayCursor cursor_shown_{};
  int cursor_style_shown_ = -1;  // DECSCUSR value last sent, -1 unknown
  bool cursor_visible_shown_ = true;
  int attr_shown_ = -1;          // SGR state last sent, -1 unknown
};

}  // namespace quillbox
