// The drawing for a terminal that does not take UTF-8: for every code page 437 character the
// byte that stands in for it, in Latin-1 or in ASCII, with the box lines, the medium shade and
// a few signs from the DEC Special Graphics set.
#pragma once

#include <cstdint>
#include <string_view>

namespace quillbox {

// One stand-in: a byte to send, and whether it is read in the DEC Special Graphics set (G0
// designated by ESC ( 0) rather than in ASCII (ESC ( B) or Latin-1 (bytes 160..255).
struct FallbackGlyph {
  std::uint8_t byte = ' ';
  bool graphics = false;
};

// The stand-in for a code page 437 byte. With `latin1` the terminal shows Latin-1 for bytes
// 160..255, so accented letters and signs such as £, ° and ½ stay themselves; without it only
// ASCII and the DEC set are sent. Bytes 32..126 stand for themselves; bytes 0 and 255 for a
// blank. A stand-in is never a control byte and never a byte of 128..159.
FallbackGlyph fallback_glyph(std::uint8_t cp437, bool latin1);

// Whether a locale's character set (nl_langinfo(CODESET), e.g. "ISO-8859-1") shows Latin-1
// for bytes 160..255: ISO 8859-1 and -15 and Windows-1252, in their usual spellings.
bool codeset_shows_latin1(std::string_view codeset);

}  // namespace quillbox
