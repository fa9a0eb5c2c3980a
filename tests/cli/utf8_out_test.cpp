// Code page 437 glyphs as UTF-8: known glyphs, and no byte of any value comes out as a control
// character that a terminal would act on.
#include "cli/utf8_out.h"

#include <gtest/gtest.h>

#include <string>

namespace quillbox::cli {
namespace {

TEST(Utf8Out, BytesBecomeTheirGlyphs) {
  EXPECT_EQ(glyphs_utf8("Dear diary"), "Dear diary");
  EXPECT_EQ(glyphs_utf8(std::string("\0\x01\x1b\x7f\x84\xb0\xe4\xff", 8)),
            " \u263a\u2190\u2302\u00e4\u2591\u03a3 ");
}

TEST(Utf8Out, NoByteComesOutAsAControlCharacter) {
  std::string every;
  for (int b = 0; b < 256; ++b)
    every.push_back(static_cast<char>(b));
  const std::string out = glyphs_utf8(every);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto byte = static_cast<unsigned char>(out[i]);
    EXPECT_GE(byte, 0x20) << "at " << i;
    EXPECT_NE(byte, 0x7f) << "at " << i;
    // The C1 controls U+0080..U+009F are C2 80..C2 9F in UTF-8.
    if (byte == 0xc2 && i + 1 < out.size()) {
      EXPECT_GE(static_cast<unsigned char>(out[i + 1]), 0xa0) << "at " << i;
    }
  }
}

// Every byte at every place of a longer line of letters, so that runs of ASCII end where it
// does whatever their length: the same as the byte's glyph alone between the letters.
TEST(Utf8Out, EveryByteAnywhereInALongLine) {
  for (int b = 0; b < 256; ++b) {
    const std::string glyph = glyphs_utf8(std::string(1, static_cast<char>(b)));
    for (std::size_t at = 0; at < 20; ++at) {
      std::string line(20, 'q');
      line[at] = static_cast<char>(b);
      EXPECT_EQ(glyphs_utf8(line), std::string(at, 'q') + glyph + std::string(19 - at, 'q'))
          << "byte " << b << " at " << at;
    }
  }
}

}  // namespace
}  // namespace quillbox::cli
