// The property the output fuzzers check: the terminal gets only the sequences the renderer, the
// console's start (modes, queries, the character set check) and its ends really send, control
// bytes only as BEL, CR, LF and BS (and CAN at the start of the end of stray controls), and text
// only in the encoding the terminal reads (never a C1 control, raw or written as UTF-8, nor DEL).
#pragma once

#include <cstdlib>
#include <string_view>

enum class OutputText { utf8, latin1, ascii };

namespace terminal_output_check {

// Numbers separated by ';', each at most 5 digits; `count` gets how many there are.
inline bool numbers(std::string_view p, int& count) {
  count = 0;
  if (p.empty()) return true;
  std::size_t digits = 0;
  for (char c : p) {
    if (c == ';') {
      if (digits == 0) return false;
      digits = 0;
      ++count;
    } else if (c >= '0' && c <= '9') {
      if (++digits > 5) return false;
    } else {
      return false;
    }
  }
  if (digits == 0) return false;
  ++count;
  return true;
}

// The DEC private modes the program sets and resets: autowrap, the cursor, bracketed paste,
// synchronized output, and Alt sending Esc (1036 and 1039 together, which alone are also saved
// and restored).
inline bool known_mode(std::string_view p) {
  for (std::string_view mode : {"7", "25", "2004", "2026", "1036;1039"}) {
    if (p == mode) return true;
  }
  return false;
}

// One CSI sequence: prefix, parameters, intermediate and final byte.
inline bool known_csi(char prefix, std::string_view p, char intermediate, char final) {
  int n = 0;
  if (!numbers(p, n)) return false;
  if (prefix == 0 && intermediate == 0) {
    switch (final) {
      case 'H':
        return n <= 2;  // CUP
      case 'C':
      case 'D':
        return n <= 1;  // CUF, CUB
      case 'J':
        return p.empty() || p == "2";
      case 'K':
        return p.empty();
      case 'm':
        return true;  // SGR
      case 'r':
        return n == 0 || n == 2;  // the scrolling region, or the whole screen again
      case 'n':
        return p == "6";  // cursor position report, the character set check
      case 'c':
        return p.empty();  // primary device attributes
    }
    return false;
  }
  if (prefix == 0 && intermediate == ' ') return final == 'q' && n <= 1;         // DECSCUSR
  if (prefix == '?' && intermediate == '$') return final == 'p' && p == "2026";  // DECRQM
  if (intermediate != 0) return false;
  if (prefix == '?') {
    if (final == 'h' || final == 'l') return known_mode(p);
    if (final == 's' || final == 'r') return p == "1036;1039";  // XTSAVE, XTRESTORE
    return final == 'u' && p.empty();                           // kitty keyboard query
  }
  if (prefix == '<') return final == 'u' && p.empty();  // kitty keyboard pop
  if (prefix == '>') {
    if (final == 'u') return p == "1";                // kitty keyboard push
    if (final == 'm') return p == "4;2" || p == "4";  // modifyOtherKeys 2, and back
  }
  return false;
}

// Sequences that are not one CSI: the cursor style request (DECRQSS) and the character set
// check's no-break space, concealed, which an 8-bit terminal shows as two Latin-1 characters.
constexpr std::string_view kCursorStyleRequest = "\x1bP$q q\x1b\\";
constexpr std::string_view kConcealedCheck = "\x1b[8m\xc2\xa0\x1b[0m";
// What ends the strings and sequences that UTF-8 bytes taken for C1 controls began in an 8-bit
// terminal, and their guarded area: CAN, ST and DECSCA 0, in this order only.
constexpr std::string_view kStrayControlsEnd = "\x18\x1b\\\x1b[0\"q";

// Length of the escape sequence at out[i] (an ESC), or 0 when it is not one of ours.
inline std::size_t escape_length(std::string_view out, std::size_t i) {
  for (std::string_view whole : {kCursorStyleRequest, kConcealedCheck}) {
    if (out.substr(i, whole.size()) == whole) return whole.size();
  }
  if (i + 1 >= out.size()) return 0;
  const char kind = out[i + 1];
  if (kind == '7' || kind == '8') return 2;  // DECSC, DECRC
  if (kind == '(') {
    return i + 2 < out.size() && (out[i + 2] == '0' || out[i + 2] == 'B') ? 3 : 0;
  }
  if (kind != '[') return 0;
  std::size_t j = i + 2;
  char prefix = 0;
  if (j < out.size() && (out[j] == '?' || out[j] == '<' || out[j] == '>')) prefix = out[j++];
  const std::size_t params = j;
  while (j < out.size() && ((out[j] >= '0' && out[j] <= '9') || out[j] == ';'))
    ++j;
  const std::string_view p = out.substr(params, j - params);
  char intermediate = 0;
  if (j < out.size() && (out[j] == ' ' || out[j] == '$')) intermediate = out[j++];
  if (j >= out.size()) return 0;
  return known_csi(prefix, p, intermediate, out[j]) ? j + 1 - i : 0;
}

// Length of the UTF-8 character at out[i], or 0 when it is malformed, a C1 control or not a
// character at all.
inline std::size_t utf8_length(std::string_view out, std::size_t i) {
  const auto b = static_cast<unsigned char>(out[i]);
  std::size_t length = 0;
  char32_t ch = 0;
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
    ch = b & 0x1Fu;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    ch = b & 0x0Fu;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    ch = b & 0x07u;
  } else {
    return 0;
  }
  if (i + length > out.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto c = static_cast<unsigned char>(out[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    ch = (ch << 6) | (c & 0x3Fu);
  }
  const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (ch < least[length] || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return 0;
  if (ch <= 0x9F) return 0;  // C1 controls
  return length;
}

}  // namespace terminal_output_check

inline void check_terminal_output(std::string_view out, OutputText text = OutputText::utf8) {
  using namespace terminal_output_check;
  std::size_t i = 0;
  while (i < out.size()) {
    const auto b = static_cast<unsigned char>(out[i]);
    std::size_t length = 1;
    if (b == 0x1b) {
      length = escape_length(out, i);
    } else if (b == 0x18) {
      length = out.substr(i, kStrayControlsEnd.size()) == kStrayControlsEnd
                   ? kStrayControlsEnd.size()
                   : 0;
    } else if (b < 0x20) {
      if (b != '\a' && b != '\r' && b != '\n' && b != '\b') length = 0;
    } else if (b == 0x7f) {
      length = 0;
    } else if (b >= 0x80) {
      if (text == OutputText::utf8) {
        length = utf8_length(out, i);
      } else if (text == OutputText::ascii || b < 0xA0) {
        length = 0;
      }
    }
    if (length == 0) std::abort();
    i += length;
  }
}
