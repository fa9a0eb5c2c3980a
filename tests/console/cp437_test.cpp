// Code page 437: the glyph table, its way back from Unicode, and UTF-8 output.
#include "text/cp437.h"

#include <gtest/gtest.h>

namespace quillbox {
namespace {

TEST(Cp437, EveryByteButTheBlanksRoundTrips) {
  // No two bytes share a glyph, so each of 1..254 comes back from its own character.
  for (int b = 1; b <= 254; ++b) {
    auto byte = static_cast<std::uint8_t>(b);
    EXPECT_EQ(unicode_to_cp437(cp437_to_unicode(byte)), byte) << "byte " << b;
  }
}

// Bytes 0 and 255 both look blank, but a space goes back to 32 and a no-break space to 255, so
// neither byte survives a round trip through its glyph. This is why the loop above leaves them
// out.
TEST(Cp437, ZeroAnd255ShowAsBlank) {
  EXPECT_EQ(cp437_to_unicode(0), U' ');
  EXPECT_EQ(cp437_to_unicode(255), U' ');
  EXPECT_EQ(unicode_to_cp437(U'\u00A0'), 255);
  EXPECT_EQ(unicode_to_cp437(U' '), 32);
}

TEST(Cp437, KnownGlyphs) {
  struct Glyph {
    int byte;
    char32_t ch;
  };
  // The low bytes are pictures here, not controls, and look-alikes are pinned to one code point:
  // 225 is the sharp s, not beta, and 230 is the micro sign, not mu.
  const Glyph glyphs[] = {
      {1, U'\u263A'},   {8, U'\u25D8'},   {13, U'\u266A'},  {27, U'\u2190'},  {31, U'\u25BC'},
      {65, U'A'},       {127, U'\u2302'}, {128, U'\u00C7'}, {156, U'\u00A3'}, {158, U'\u20A7'},
      {176, U'\u2591'}, {205, U'\u2550'}, {219, U'\u2588'}, {224, U'\u03B1'}, {225, U'\u00DF'},
      {227, U'\u03C0'}, {230, U'\u00B5'}, {249, U'\u2219'}, {250, U'\u00B7'}, {254, U'\u25A0'},
  };
  for (const Glyph& g : glyphs) {
    EXPECT_EQ(cp437_to_unicode(static_cast<std::uint8_t>(g.byte)), g.ch) << "byte " << g.byte;
  }
}

TEST(Cp437, ControlAndUnmappedCharactersHaveNoByte) {
  // A control character must not be taken for the byte of the same number: byte 27 shows a left
  // arrow, yet U+001B has no byte, and byte 127 has a glyph while U+007F has none.
  for (char32_t ch : {U'\0', U'\t', U'\r', U'\x1b', U'\x1f', U'\x7f', U'\u0080', U'\u009c',
                      U'\u20AC', U'\u00C0', U'\U0001F600', U'\uFFFD'}) {
    EXPECT_EQ(unicode_to_cp437(ch), std::nullopt) << "U+" << std::hex << static_cast<int>(ch);
  }
}

TEST(Cp437, AppendUtf8) {
  struct Case {
    char32_t ch;
    std::string utf8;
  };
  // The rows sit at the edges of the encoded lengths: U+07FF is the last character of two bytes,
  // U+0800 the first of three and U+10FFFF the last of four.
  const Case cases[] = {
      {U'A', "A"},
      {U'\u00E9', "\xC3\xA9"},
      {U'\u07FF', "\xDF\xBF"},
      {U'\u0800', "\xE0\xA0\x80"},
      {U'\u263A', "\xE2\x98\xBA"},
      {U'\U0001F600', "\xF0\x9F\x98\x80"},
      {U'\U0010FFFF', "\xF4\x8F\xBF\xBF"},
      {static_cast<char32_t>(0xD800), "\xEF\xBF\xBD"},    // a surrogate: U+FFFD
      {static_cast<char32_t>(0x110000), "\xEF\xBF\xBD"},  // beyond Unicode: U+FFFD
  };
  for (const Case& c : cases) {
    // Starting with a character in the string shows that the function appends and does not
    // overwrite.
    std::string out = "x";
    append_utf8(out, c.ch);
    EXPECT_EQ(out, "x" + c.utf8) << "U+" << std::hex << static_cast<std::uint32_t>(c.ch);
  }
}

}  // namespace
}  // namespace quillbox
