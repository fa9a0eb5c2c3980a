// Code page 437 <-> Unicode, for the screen's output and the keyboard's typed characters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quillbox {

// The character that the PC display shows for a byte; 0 and 255 show as a blank (U+0020),
// bytes 1..31 and 127 as their pictorial characters (U+263A, ..., U+2302).
char32_t cp437_to_unicode(std::uint8_t byte);

// The byte of a typed character, or nothing when code page 437 has no such character.
// Printable ASCII maps to itself; control characters are not handled here.
std::optional<std::uint8_t> unicode_to_cp437(char32_t ch);

// Appends the UTF-8 form of a code point.
void append_utf8(std::string& out, char32_t ch);

}  // namespace quillbox
