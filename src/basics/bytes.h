// Byte strings of the console: every text on the screen and in the diary's files is a
// sequence of code page 437 bytes, held in a std::string.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quillbox {

using Bytes = std::string;

// What one key press yields: empty (no key), one byte 1..255, or byte 0 and a PC scan code.
using KeyText = std::string;

inline std::uint8_t byte_at(std::string_view text, std::size_t i) {
  return static_cast<std::uint8_t>(text[i]);
}

inline Bytes one_byte(int code) {
  return Bytes(1, static_cast<char>(code));
}

// An extended key: byte 0 followed by the scan code.
inline KeyText scan_key(int scan) {
  KeyText k(2, '\0');
  k[1] = static_cast<char>(scan);
  return k;
}

}  // namespace quillbox
