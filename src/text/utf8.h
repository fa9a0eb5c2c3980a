// UTF-8, decoded strictly and by one rule for the whole program: the keyboard's characters as
// they arrive, pastes, the program's own screen texts and the command line's words and input.
// No overlong form, no surrogate and nothing beyond U+10FFFF is a character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quillbox {

// What a lead byte starts: how many continuation bytes follow, the bits of the code point it
// holds, and the range of the first continuation byte (which shuts out the overlong forms, the
// surrogates and what lies past U+10FFFF; every later one lies in 0x80..0xBF).
struct Utf8Lead {
  int continuation = 0;
  char32_t bits = 0;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
};

// Nothing for a byte that starts no character of more than one byte (ASCII included).
inline std::optional<Utf8Lead> utf8_lead(std::uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return Utf8Lead{1, lead & 0x1Fu, 0x80, 0xBF};
  if (lead >= 0xE0 && lead <= 0xEF) {
    return Utf8Lead{2, lead & 0x0Fu, static_cast<std::uint8_t>(lead == 0xE0 ? 0xA0 : 0x80),
                    static_cast<std::uint8_t>(lead == 0xED ? 0x9F : 0xBF)};
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    return Utf8Lead{3, lead & 0x07u, static_cast<std::uint8_t>(lead == 0xF0 ? 0x90 : 0x80),
                    static_cast<std::uint8_t>(lead == 0xF4 ? 0x8F : 0xBF)};
  }
  return std::nullopt;
}

// The code point that starts at `i`, with `i` moved past it; nothing when the bytes there are no
// UTF-8 (`i` then stays).
inline std::optional<char32_t> next_code_point(std::string_view text, std::size_t& i) {
  const auto first = static_cast<std::uint8_t>(text[i]);
  if (first < 0x80) {
    ++i;
    return first;
  }
  const std::optional<Utf8Lead> lead = utf8_lead(first);
  if (!lead) return std::nullopt;
  const auto length = static_cast<std::size_t>(lead->continuation) + 1;
  if (text.size() - i < length) return std::nullopt;
  char32_t ch = lead->bits;
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<std::uint8_t>(text[i + k]);
    const std::uint8_t low = k == 1 ? lead->low : 0x80;
    const std::uint8_t high = k == 1 ? lead->high : 0xBF;
    if (next < low || next > high) return std::nullopt;
    ch = (ch << 6) | (next & 0x3Fu);
  }
  i += length;
  return ch;
}

}  // namespace quillbox
