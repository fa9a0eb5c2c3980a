// UTF-8 source texts to code page 437 bytes.
#include "screens/cp437_text.h"

#include "text/cp437.h"
#include "text/utf8.h"

namespace quillbox {

// Takes one code point at a time and writes one byte for it, ASCII unchanged; a broken sequence
// gives "?" and moves on one byte, so the loop cannot stall there.
Bytes cp437_text(std::string_view utf8) {
  Bytes out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const std::optional<char32_t> ch = next_code_point(utf8, i);
    if (!ch) {
      ++i;
      out.push_back('?');
    } else if (*ch < 0x80) {
      out.push_back(static_cast<char>(*ch));
    } else if (auto byte = unicode_to_cp437(*ch)) {
      out.push_back(static_cast<char>(*byte));
    } else {
      out.push_back('?');
    }
  }
  return out;
}

}  // namespace quillbox
