// JSON strings: what RFC 8259 requires escaped is escaped, everything else passes unchanged.
#include "cli/json_string.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillbox::cli {
namespace {

// Checks json_string, which returns a text quoted and escaped, against a table, and
// append_json_chars, which adds the escaped characters without quotes, for each code below 0x20.
struct JsonCase {
  std::string text;
  std::string json;
};

TEST(JsonString, EscapesQuotesReverseSolidusAndControlCharacters) {
  // The length passed with the zero byte is needed: built from the literal alone, the string would
  // be empty.
  const std::vector<JsonCase> cases = {
      {"", R"("")"},
      {"plain words", R"("plain words")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"C:\\DIARY", R"("C:\\DIARY")"},
      {"a\nb", R"("a\u000Ab")"},
      {std::string("\0", 1), R"("\u0000")"},
      {"\x01\x1f\t\r\x1b", R"("\u0001\u001F\u0009\u000D\u001B")"},
      {"/ and \x7f stay", "\"/ and \x7f stay\""},
      {"\u263a \u00e4 \u2591", "\"\u263a \u00e4 \u2591\""},
  };
  for (const JsonCase& c : cases)
    EXPECT_EQ(json_string(c.text), c.json) << c.text;
}

TEST(JsonString, EveryControlCharacterHasItsSixCharacterForm) {
  for (int code = 0; code < 0x20; ++code) {
    char expected[8];
    // The digits are capitals: code 31 gives 001F after the reverse solidus and the u.
    std::snprintf(expected, sizeof expected, "\\u%04X", code);
    std::string out;
    append_json_chars(out, std::string(1, static_cast<char>(code)));
    EXPECT_EQ(out, expected) << code;
  }
}

}  // namespace
}  // namespace quillbox::cli
