// UTF-8 source texts to code page 437 bytes.
#include "screens/cp437_text.h"

#include "console/cp437.h"

namespace quillbox {

Bytes cp437_text(std::string_view utf8) {
  Bytes out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    unsigned char lead = static_cast<unsigned char>(utf8[i]);
    char32_t ch = lead;
    std::size_t length = 1;
    if (lead >= 0xF0) {
      ch = lead & 0x07u;
      length = 4;
    } else if (lead >= 0xE0) {
      ch = lead & 0x0Fu;
      length = 3;
    } else if (lead >= 0xC0) {
      ch = lead & 0x1Fu;
      length = 2;
    }
    for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k) {
      ch = (ch << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
    }
    i += length;
    if (ch < 0x80) {
      out.push_back(static_cast<char>(ch));
    } else if (auto byte = unicode_to_cp437(ch)) {
      out.push_back(static_cast<char>(*byte));
    } else {
      out.push_back('?');
    }
  }
  return out;
}

}  // namespace quillbox
