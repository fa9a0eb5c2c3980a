// The terminal's modes: start-up queries, the kitty keyboard push and its pop, and the bytes
// that give the terminal back.
#include "console/terminal_modes.h"

#include <string_view>

namespace quillbox {

namespace {

constexpr std::string_view kQueryKitty = "\x1b[?u";
constexpr std::string_view kQuerySync = "\x1b[?2026$p";
constexpr std::string_view kQueryCursorStyle = "\x1bP$q q\x1b\\";
constexpr std::string_view kQueryPrimary = "\x1b[c";
// Kitty keyboard protocol, flag 1: keys disambiguated, Esc sent as CSI 27 u.
constexpr std::string_view kKittyPush = "\x1b[>1u";
constexpr std::string_view kKittyPop = "\x1b[<u";

}  // namespace

std::string TerminalModes::start_queries() {
  std::string queries;
  queries += kQueryKitty;
  queries += kQuerySync;
  queries += kQueryCursorStyle;
  queries += kQueryPrimary;
  return queries;
}

std::string TerminalModes::on_kitty_flags() {
  if (kitty_pushed_) return {};
  kitty_pushed_ = true;
  return std::string(kKittyPush);
}

std::string TerminalModes::enter_bytes() const {
  std::string bytes;
  if (kitty_pushed_) bytes += kKittyPush;
  return bytes;
}

std::string TerminalModes::leave_bytes() const {
  std::string bytes;
  if (kitty_pushed_) bytes += kKittyPop;
  return bytes;
}

std::string TerminalModes::cursor_position(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

}  // namespace quillbox
