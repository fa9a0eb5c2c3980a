// The 8-bit drawing: a stand-in for every code page 437 byte that a Latin-1 or an ASCII
// terminal shows as a character of its own, never as a control or a broken character.
#include "text/fallback_glyphs.h"

#include <gtest/gtest.h>

#include <string>

#include "support/eight_bit_drawing.h"
#include "support/screen_emulator.h"
#include "text/cp437.h"

namespace quillbox {
namespace {

using support::ScreenEmulator;

bool box_line(char32_t ch) {
  return ch >= 0x2500 && ch <= 0x257F;
}

TEST(FallbackGlyphs, EveryByteHasAStandInThatIsACharacterOfTheTerminal) {
  for (const bool latin1 : {false, true}) {
    for (int b = 0; b < 256; ++b) {
      SCOPED_TRACE("byte " + std::to_string(b) + (latin1 ? " Latin-1" : " ASCII"));
      const FallbackGlyph g = fallback_glyph(static_cast<std::uint8_t>(b), latin1);
      if (g.graphics) {
        EXPECT_GE(g.byte, 0x60);  // the DEC set's characters, not its blank
        EXPECT_LE(g.byte, 0x7E);
      } else if (latin1) {
        EXPECT_TRUE((g.byte >= 0x20 && g.byte <= 0x7E) || g.byte >= 0xA1) << int(g.byte);
      } else {
        EXPECT_TRUE(g.byte >= 0x20 && g.byte <= 0x7E) << int(g.byte);
      }
      if (b >= 32 && b <= 126) {
        EXPECT_EQ(g.byte, b);
        EXPECT_FALSE(g.graphics);
      }
    }
  }
  EXPECT_EQ(fallback_glyph(0, false).byte, ' ');
  EXPECT_EQ(fallback_glyph(255, true).byte, ' ');
}

// All 256 bytes on one screen, drawn for an 8-bit terminal.
struct Shown {
  ScreenEmulator term;
  TextScreen screen;
};

Shown every_byte_shown(bool latin1) {
  Shown s;
  for (int b = 0; b < 256; ++b) {
    s.screen.place_cursor(1 + b / 64, 1 + b % 64);
    s.screen.put_glyph(static_cast<std::uint8_t>(b));
  }
  s.term = support::drawn_on_eight_bit_terminal(s.screen, latin1);
  return s;
}

TEST(FallbackGlyphs, LinesStayLinesAndLatin1KeepsItsOwnCharacters) {
  for (const bool latin1 : {false, true}) {
    SCOPED_TRACE(latin1 ? "Latin-1" : "ASCII");
    const Shown s = every_byte_shown(latin1);
    ASSERT_TRUE(s.term.unexpected().empty()) << s.term.unexpected().front();
    EXPECT_FALSE(s.term.line_drawing());  // given back at the end
    for (int b = 0; b < 256; ++b) {
      SCOPED_TRACE("byte " + std::to_string(b));
      const char32_t want = cp437_to_unicode(static_cast<std::uint8_t>(b));
      const char32_t got = s.term.glyph(1 + b / 64, 1 + b % 64);
      EXPECT_GE(got, U' ');
      if (b >= 32 && b <= 126) {
        EXPECT_EQ(got, want);
      }
      // Box lines of any kind are lines; the single ones exactly themselves.
      if (box_line(want)) {
        EXPECT_TRUE(box_line(got));
      }
      if (want == U'─' || want == U'│' || want == U'┌' || want == U'┐' || want == U'└' ||
          want == U'┘' || want == U'├' || want == U'┤' || want == U'┬' || want == U'┴' ||
          want == U'┼' || want == U'▒' || want == U'≤' || want == U'≥' || want == U'π') {
        EXPECT_EQ(got, want);
      }
      if (latin1 && want >= 0xA1 && want <= 0xFF) {
        EXPECT_EQ(got, want);
      }
    }
    // The title's shaded letters keep a lighter shadow than their strokes.
    EXPECT_NE(s.term.glyph(1 + 0xB0 / 64, 1 + 0xB0 % 64),
              s.term.glyph(1 + 0xB2 / 64, 1 + 0xB2 % 64));
  }
}

TEST(FallbackGlyphs, Latin1IsToldFromTheLocalesCharacterSet) {
  struct Case {
    const char* codeset;
    bool latin1;
  };
  for (const Case c : {Case{"ISO-8859-1", true}, Case{"ISO8859-15", true}, Case{"iso88591", true},
                       Case{"CP1252", true}, Case{"ANSI_X3.4-1968", false}, Case{"UTF-8", false},
                       Case{"KOI8-R", false}, Case{"", false}}) {
    EXPECT_EQ(codeset_shows_latin1(c.codeset), c.latin1) << c.codeset;
  }
}

}  // namespace
}  // namespace quillbox
