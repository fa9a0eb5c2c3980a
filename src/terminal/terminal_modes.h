// TerminalModes: what the console negotiates with the terminal besides drawing: the queries sent
// at start, the keyboard and paste modes asked for, the check of the character set the terminal
// shows, and the bytes that give every mode back at the end, at a stop and at a crash.
#pragma once

#include <optional>
#include <string>

#include "terminal/terminal.h"

namespace quillbox {

class TerminalModes {
 public:
  // `utf8_guess`: whether the locale says the terminal shows UTF-8; it stands until the
  // terminal's answer to the character set check says otherwise.
  explicit TerminalModes(bool utf8_guess = true,
                         TerminalProfile profile = TerminalProfile::standard)
      : utf8_(utf8_guess), profile_(profile) {}

  // Whether the terminal's description has a keypad-transmit mode: then it is on for the run
  // (the cursor keys and the keypad send their application forms, st its VT220 editing keys).
  void set_keypad_transmit(bool on) { keypad_transmit_ = on; }
  // Whether colour may be sent: the Linux console's character set check hides its character in
  // black on black only then.
  void set_colour(bool on) { colour_ = on; }

  // What an interactive terminal is sent at start: the modes (bracketed paste, Alt sends Esc,
  // keypad transmit where the terminal has it, xterm's modifyOtherKeys 2), the character set check
  // and the queries (kitty keyboard flags, synchronized output, cursor style, then DA1, which every
  // terminal answers last). Nothing waits for the answers: they arrive among the keys. The Linux
  // console gets the character set check alone: it has none of these modes, and its keyboard sends
  // Alt as Esc already.
  std::string start_bytes();

  // The terminal answered the kitty keyboard query: the bytes that push flag 1 (keys
  // disambiguated, Esc sent as CSI 27 u) in place of modifyOtherKeys, or nothing when that was
  // done already.
  std::string on_kitty_flags();
  // The terminal answered the cursor style query with DECSCUSR `ps`. A 0 is DEC's blinking
  // block, as 1 is; it is kept as 1, since kitty and foot take CSI 0 q for "the configured
  // style" (kitty answers 0 for a blinking block that a program set, 1 where none was set).
  void on_cursor_style(int ps) { cursor_style_at_start_ = ps == 0 ? 1 : ps; }
  // A cursor position report: when it answers the character set check, whether the terminal
  // shows UTF-8 (the check's character took one column) or an 8-bit set (two columns).
  std::optional<bool> on_cursor_position(int row, int column);

  bool utf8() const { return utf8_; }
  bool kitty_pushed() const { return kitty_pushed_; }
  // The cursor style the terminal had at start, or -1 when it did not say.
  int cursor_style_at_start() const { return cursor_style_at_start_; }

  // A locked diary's screen is kept private from here on: it is drawn on the terminal's
  // alternate screen (where the terminal has one), and every end clears the screen and the
  // scroll-back before the main screen comes back. The bytes that take it there now; with
  // `wipe_first` (a diary locked while it runs) the main screen and the scroll-back, which
  // showed its plain days, are cleared before.
  std::string keep_private(bool wipe_first = false);
  bool is_private() const { return private_; }
  // Clears the screen and the scroll-back (ED 2, ED 3), in the default colours.
  static std::string wipe_bytes();

  // Bytes that put the modes asked for on again (after a stop).
  std::string enter_bytes() const;
  // Bytes that give the modes asked for back, newest first.
  std::string leave_bytes() const;

  // What ends the strings and sequences that UTF-8 bytes taken for C1 controls may have begun in
  // an 8-bit terminal; sent before the repaint in the 8-bit drawing.
  std::string stray_controls_end() const;

  // CUP to a 1-based row and column: where the terminal's cursor is left at the end.
  static std::string cursor_position(int row, int column);

  // The row of the character set check; a cursor position report names it. Not row 1, whose
  // report has the form of a modified F3 (CSI 1 ; mods R).
  static constexpr int kCheckRow = 2;

 private:
  // The Alt sends Esc modes on (saved first) or back, passed on through GNU screen too.
  std::string alt_sends_esc(bool on) const;

  bool utf8_;
  TerminalProfile profile_;
  bool started_ = false;
  bool check_pending_ = false;
  bool kitty_pushed_ = false;
  bool modify_other_keys_ = false;
  bool keypad_transmit_ = false;
  bool colour_ = true;
  bool private_ = false;
  int cursor_style_at_start_ = -1;
};

}  // namespace quillbox
