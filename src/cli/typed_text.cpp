// UTF-8 into a day's keys, and the command line's dates.
#include "cli/typed_text.h"

#include <cstdint>

#include "basics/key_codes.h"
#include "store/key_replay.h"
#include "text/cp437.h"
#include "text/utf8.h"

namespace quillbox::cli {

std::string shown_character(char32_t ch) {
  // U+0080 to U+009F are control characters too, so U+0085 is shown as its code.
  if (ch >= 0x20 && ch != 0x7F && (ch < 0x80 || ch >= 0xA0)) {
    std::string text = "'";
    append_utf8(text, ch);
    return text + "'";
  }
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(ch));
  return code;
}

namespace {

// Where the run of printable ASCII characters that starts at `i` ends.
std::size_t plain_ascii_end(std::string_view text, std::size_t i) {
  while (i < text.size() && text[i] >= 0x20 && text[i] < 0x7F)
    ++i;
  return i;
}

}  // namespace

std::optional<TextRefusal> append_typed_keys(std::string_view utf8, Bytes& keys,
                                             std::size_t first_line) {
  std::size_t line = first_line;
  std::size_t i = 0;
  while (i < utf8.size()) {
    // Printable ASCII is its own code page 437 byte, and every such byte can stand in text: a
    // run of it is taken at once.
    const std::size_t run_end = plain_ascii_end(utf8, i);
    keys.append(utf8.substr(i, run_end - i));
    i = run_end;
    if (i == utf8.size()) break;
    const char c = utf8[i];
    if (c == '\r' || c == '\n') {
      i += c == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n' ? 2 : 1;
      keys.push_back(key::kEnter);
      ++line;
      continue;
    }
    if (c == '\t') {
      keys.push_back(key::kTab);
      ++i;
      continue;
    }
    const std::optional<char32_t> ch = next_code_point(utf8, i);
    if (!ch) return TextRefusal{line, "the text is not UTF-8"};
    const std::optional<std::uint8_t> byte =
        *ch < 0x20 || *ch == 0x7F ? std::nullopt : unicode_to_cp437(*ch);
    if (!byte || !can_stand_in_text(*byte)) {
      return TextRefusal{line, shown_character(*ch) + " cannot be stored"};
    }
    keys.push_back(static_cast<char>(*byte));
  }
  return std::nullopt;
}

Bytes date_of_word(std::string_view word) {
  Bytes date;
  std::size_t i = 0;
  while (i < word.size()) {
    const std::optional<char32_t> ch = next_code_point(word, i);
    const std::optional<std::uint8_t> byte = ch ? unicode_to_cp437(*ch) : std::nullopt;
    // One failure discards the bytes converted so far, so the result never mixes the two
    // encodings.
    if (!byte) return Bytes(word);
    date.push_back(static_cast<char>(*byte));
  }
  return date;
}

}  // namespace quillbox::cli
