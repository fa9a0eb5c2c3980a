// The program's one UTF-8 decoder: the edges of every form, and what is no character.
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quillbox {
namespace {

// Each case hands one byte string to next_code_point from index 0 and checks two results: the
// character, or nothing, and where the index ends up. Accepted cases sit mostly on the limits of a
// form; refused ones are overlong, out of range or incomplete.
TEST(Utf8, CharactersAndWhatIsNone) {
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<char32_t> ch;  // nothing: no UTF-8
  };
  // E0 A0 80 carries 0x20 in its middle byte, and 0x20 << 6 is 0x800. E0 80 AF would come to 0x2F,
  // a slash that fits in one byte, so it is refused.
  const Case cases[] = {
      {"ASCII", "A", U'A'},
      {"the least of two bytes", "\xC2\x80", 0x80},
      {"the most of two bytes", "\xDF\xBF", 0x7FF},
      {"no-break space", "\xC2\xA0", 0xA0},
      {"the least of three bytes", "\xE0\xA0\x80", 0x800},
      {"the last before the surrogates", "\xED\x9F\xBF", 0xD7FF},
      {"the least of four bytes", "\xF0\x90\x80\x80", 0x10000},
      {"the last code point", "\xF4\x8F\xBF\xBF", 0x10FFFF},
      {"overlong slash in two bytes", "\xC0\xAF", std::nullopt},
      {"overlong in two bytes, C1", "\xC1\xBF", std::nullopt},
      {"overlong in three bytes", "\xE0\x80\xAF", std::nullopt},
      {"overlong in four bytes", "\xF0\x80\x80\xAF", std::nullopt},
      {"a surrogate", "\xED\xA0\x80", std::nullopt},
      {"past U+10FFFF", "\xF4\x90\x80\x80", std::nullopt},
      {"a lead byte past F4", "\xF5\x80\x80\x80", std::nullopt},
      {"a continuation byte alone", "\x80", std::nullopt},
      {"cut short", "\xE2\x99", std::nullopt},
      {"a broken continuation", "\xE2\x41\x80", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t i = 0;
    const std::optional<char32_t> ch = next_code_point(c.bytes, i);
    EXPECT_EQ(ch, c.ch);
    // A refusal must leave the index at 0, so a caller that goes on has to step over the bad byte
    // itself.
    EXPECT_EQ(i, ch ? c.bytes.size() : 0u);
  }
}

}  // namespace
}  // namespace quillbox
