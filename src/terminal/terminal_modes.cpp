// The terminal's modes: start-up queries and modes, the kitty keyboard push and its pop, the
// character set check, and the bytes that give the terminal back.
#include "terminal/terminal_modes.h"

#include <string_view>

namespace quillbox {

namespace {

// Documented: kitty's "Progressive enhancement"; xterm's control sequences: DECRQM, DECRQSS, DA1.
constexpr std::string_view kQueryKitty = "\x1b[?u";
constexpr std::string_view kQuerySync = "\x1b[?2026$p";
constexpr std::string_view kQueryCursorStyle = "\x1bP$q q\x1b\\";
constexpr std::string_view kQueryPrimary = "\x1b[c";
// Kitty keyboard protocol, flag 1: keys disambiguated, Esc sent as CSI 27 u.
constexpr std::string_view kKittyPush = "\x1b[>1u";
constexpr std::string_view kKittyPop = "\x1b[<u";
// xterm's modifyOtherKeys 2: Ctrl+Enter, Ctrl+Backspace, Ctrl+2 and the like as CSI 27 ; m ; k ~.
// The reset form without a value gives the resource back its value from before.
constexpr std::string_view kModifyOtherKeysOn = "\x1b[>4;2m";
constexpr std::string_view kModifyOtherKeysOff = "\x1b[>4m";
// Alt sends Esc (1036 metaSendsEscape, 1039 altSendsEscape): the user's setting saved first
// (XTSAVE) and restored at the end (XTRESTORE), as xterm offers.
constexpr std::string_view kAltSendsEscOn = "\x1b[?1036;1039s\x1b[?1036;1039h";
constexpr std::string_view kAltSendsEscOff = "\x1b[?1036;1039r";
// GNU screen keeps these modes to itself, and the terminal outside goes on sending Alt+A as á
// (the eighth bit set). Its DCS passes a string on to that terminal unread (screen(1), "THE
// VIRTUAL TERMINAL": "ESC P (A) Device Control String. Outputs a string directly to the host
// terminal without interpretation"), so the same modes go that way too.
constexpr std::string_view kScreenPassOn = "\x1bP";
constexpr std::string_view kScreenPassOff = "\x1b\\";
// Keypad transmit, as terminfo's smkx and rmkx for xterm and the terminals that follow it: the
// cursor keys in application mode (DECCKM) and the keypad in application mode (DECKPAM), and
// back to normal (DECKPNM).
constexpr std::string_view kKeypadTransmitOn = "\x1b[?1h\x1b=";
constexpr std::string_view kKeypadTransmitOff = "\x1b[?1l\x1b>";
// Bracketed paste: a paste comes as CSI 200 ~ ... CSI 201 ~.
constexpr std::string_view kBracketedPasteOn = "\x1b[?2004h";
constexpr std::string_view kBracketedPasteOff = "\x1b[?2004l";
// The alternate screen, the cursor saved and restored around it (xterm's mode 1049); the main
// screen comes back as it was before the diary. ED 2 and ED 3: the screen and its saved lines
// (the scroll-back) erased, which xterm, tmux, VTE and the Linux console (since 3.0) do.
constexpr std::string_view kAltScreenOn = "\x1b[?1049h";
constexpr std::string_view kAltScreenOff = "\x1b[?1049l";
constexpr std::string_view kWipe = "\x1b[0m\x1b[H\x1b[2J\x1b[3J";
// The character set check: on row 2, column 1, a no-break space in UTF-8 (C2 A0: one column in
// a UTF-8 terminal, two printable characters in an 8-bit one, neither a C1 control), concealed,
// then a cursor position report. The first frame repaints the whole screen over it.
constexpr std::string_view kCharsetCheck = "\x1b[2;1H\x1b[8m\xc2\xa0\x1b[0m\x1b[6n";
// The same check for the Linux console, which has no concealed text (console_codes(4), "BUGS":
// the SGR for invisible text is ignored): black on black instead, from the colours of its SGR list,
// and the cursor position report of its "ECMA-48 Status Report Commands".
constexpr std::string_view kConsoleCharsetCheck = "\x1b[2;1H\x1b[30;40m\xc2\xa0\x1b[0m\x1b[6n";
// Without colour, the check's character stands unhidden until the first frame covers it.
constexpr std::string_view kConsoleMonoCharsetCheck = "\x1b[2;1H\xc2\xa0\x1b[6n";

// What an 8-bit terminal needs after frames of UTF-8, whose bytes 0x80..0x9F it took for C1
// controls. The glyphs' UTF-8 forms hold these C1 controls that xterm acts on:
//   IND 84 (U+25C4 U+00C4 U+2584 U+03C4), NEL 85 (U+00C5), HTS 88 (U+2588 U+221E U+2229 U+2248
//   U+2219 U+221A U+221F), DCS 90 (U+2190 U+2310 U+2510 U+2550 U+2590), SPA 96 (the blocks and
//   shades U+2580..U+2593, U+25A0 U+25AC U+25B2 U+25BA U+25BC U+00D6 U+2556), EPA 97 (U+25CB
//   U+25D8 U+25D9 U+25C4 U+2557), SOS 98 (U+263A U+263B U+263C U+25D8 U+2558 U+2518 U+0398),
//   DECID 9A (U+255A U+221A), CSI 9B (U+255B), ST 9C (U+00DC U+255C U+251C), OSC 9D (U+255D),
//   PM 9E (U+255E U+221E), APC 9F (U+221F U+255F U+00DF).
// CAN ends a control sequence in progress and ST a string (DCS, OSC, SOS, PM, APC) that would
// swallow the repaint. SPA makes what follows a guarded area that ED does not erase; DECSCA 0
// makes the DEC protection the latest kind, which ED ignores, so the repaint's clear takes the
// guarded cells too, and writes after it are unprotected. The repaint itself undoes the rest:
// the moves and scrolls of IND and NEL, and what a stray CSI's parameters could reach in SGR,
// the scrolling region, autowrap and G0. DECID's answer is read as the terminal's attributes,
// and HTS may leave a tab stop, which the diary never uses.
constexpr std::string_view kStrayControlsEnd = "\x18\x1b\\\x1b[0\"q";
// The Linux console in its 8-bit mode takes only 0x9B of these, as CSI (console_codes(4),
// "Control characters"); it has no strings and no guarded cells. CAN ends the sequence, and
// RM 4 ends the insert mode that a stray CSI's parameters could have set ("ECMA-48 Mode
// Switches"); the repaint undoes the rest, as above.
constexpr std::string_view kConsoleStrayControlsEnd = "\x18\x1b[4l";

}  // namespace

std::string TerminalModes::alt_sends_esc(bool on) const {
  const std::string_view modes = on ? kAltSendsEscOn : kAltSendsEscOff;
  std::string bytes(modes);
  if (profile_ == TerminalProfile::gnu_screen) {
    bytes += kScreenPassOn;
    bytes += modes;
    bytes += kScreenPassOff;
  }
  return bytes;
}

std::string TerminalModes::start_bytes() {
  started_ = true;
  check_pending_ = true;
  if (profile_ == TerminalProfile::linux_console)
    return std::string(colour_ ? kConsoleCharsetCheck : kConsoleMonoCharsetCheck);
  modify_other_keys_ = true;
  std::string bytes;
  bytes += kBracketedPasteOn;
  bytes += alt_sends_esc(true);
  if (keypad_transmit_) bytes += kKeypadTransmitOn;
  bytes += kModifyOtherKeysOn;
  bytes += kCharsetCheck;
  bytes += kQueryKitty;
  bytes += kQuerySync;
  bytes += kQueryCursorStyle;
  bytes += kQueryPrimary;
  return bytes;
}

std::string TerminalModes::on_kitty_flags() {
  if (kitty_pushed_) return {};
  kitty_pushed_ = true;
  std::string bytes;
  if (modify_other_keys_) bytes += kModifyOtherKeysOff;
  modify_other_keys_ = false;
  bytes += kKittyPush;
  return bytes;
}

std::optional<bool> TerminalModes::on_cursor_position(int row, int column) {
  if (!check_pending_ || row != kCheckRow || (column != 2 && column != 3)) return std::nullopt;
  check_pending_ = false;
  utf8_ = column == 2;
  return utf8_;
}

std::string TerminalModes::keep_private(bool wipe_first) {
  if (private_) return {};
  private_ = true;
  std::string bytes(wipe_first ? kWipe : "");
  // The Linux console has no alternate screen: its screen is wiped at the end alone.
  if (started_ && profile_ != TerminalProfile::linux_console) bytes += kAltScreenOn;
  return bytes;
}

std::string TerminalModes::wipe_bytes() {
  return std::string(kWipe);
}

std::string TerminalModes::enter_bytes() const {
  std::string bytes;
  if (!started_ || profile_ == TerminalProfile::linux_console) return bytes;
  bytes += kBracketedPasteOn;
  bytes += alt_sends_esc(true);
  if (keypad_transmit_) bytes += kKeypadTransmitOn;
  if (modify_other_keys_) bytes += kModifyOtherKeysOn;
  if (kitty_pushed_) bytes += kKittyPush;
  if (private_) bytes += kAltScreenOn;
  return bytes;
}

std::string TerminalModes::leave_bytes() const {
  std::string bytes;
  if (private_) bytes += kWipe;
  if (!started_ || profile_ == TerminalProfile::linux_console) return bytes;
  if (private_) bytes += kAltScreenOff;
  if (kitty_pushed_) bytes += kKittyPop;
  if (modify_other_keys_) bytes += kModifyOtherKeysOff;
  if (keypad_transmit_) bytes += kKeypadTransmitOff;
  bytes += alt_sends_esc(false);
  bytes += kBracketedPasteOff;
  return bytes;
}

std::string TerminalModes::stray_controls_end() const {
  return std::string(profile_ == TerminalProfile::linux_console ? kConsoleStrayControlsEnd
                                                                : kStrayControlsEnd);
}

std::string TerminalModes::cursor_position(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

}  // namespace quillbox
