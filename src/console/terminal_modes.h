// TerminalModes: what the console negotiates with the terminal besides drawing: the queries sent
// at start, the keyboard modes asked for when the answers come, and the bytes that give every
// mode back at the end, at a stop and at a crash.
#pragma once

#include <string>

namespace quillbox {

class TerminalModes {
 public:
  // The queries for an interactive terminal at start (kitty keyboard flags, synchronized
  // output, cursor style, then DA1, which every terminal answers last). Nothing waits for them:
  // the answers arrive among the keys.
  static std::string start_queries();

  // The terminal answered the kitty keyboard query: the bytes that push flag 1 (keys
  // disambiguated, Esc sent as CSI 27 u), or nothing when that was done already.
  std::string on_kitty_flags();
  // The terminal answered the cursor style query with DECSCUSR `ps`.
  void on_cursor_style(int ps) { cursor_style_at_start_ = ps; }

  bool kitty_pushed() const { return kitty_pushed_; }
  // The cursor style the terminal had at start, or -1 when it did not say.
  int cursor_style_at_start() const { return cursor_style_at_start_; }

  // Bytes that put the modes asked for on again (after a stop).
  std::string enter_bytes() const;
  // Bytes that give the modes asked for back, newest first.
  std::string leave_bytes() const;

  // CUP to a 1-based row and column: where the terminal's cursor is left at the end.
  static std::string cursor_position(int row, int column);

 private:
  bool kitty_pushed_ = false;
  int cursor_style_at_start_ = -1;
};

}  // namespace quillbox
