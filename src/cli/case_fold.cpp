// The case folding table, made from the glyphs of code page 437: a byte whose glyph is a
// capital of Latin-1 or Greek folds to the byte of the small letter, where there is one.
#include "cli/case_fold.h"

#include <array>

#include "console/cp437.h"

namespace quillbox::cli {

namespace {

// The capitals whose small letter lies 32 code points above them: A to Z, the Latin-1 capitals
// À to Þ but for the multiplication sign, and the Greek capitals Α to Ω.
bool simple_capital(char32_t ch) {
  return (ch >= U'A' && ch <= U'Z') || (ch >= 0x00C0 && ch <= 0x00DE && ch != 0x00D7) ||
         (ch >= 0x0391 && ch <= 0x03A9);
}

std::array<std::uint8_t, 256> make_table() {
  std::array<std::uint8_t, 256> table{};
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    table[byte] = byte;
    const char32_t glyph = cp437_to_unicode(byte);
    if (!simple_capital(glyph)) continue;
    if (auto small = unicode_to_cp437(glyph + 32)) table[byte] = *small;
  }
  return table;
}

const std::array<std::uint8_t, 256>& table() {
  static const std::array<std::uint8_t, 256> folded = make_table();
  return folded;
}

}  // namespace

CaseFreeText::CaseFreeText(std::string_view text) : fold_(table()) {
  fold_case(text, folded_);
  skip_.fill(folded_.size());
  for (std::size_t k = 0; k + 1 < folded_.size(); ++k)
    skip_[static_cast<std::uint8_t>(folded_[k])] = folded_.size() - 1 - k;
}

bool CaseFreeText::found_in(std::string_view haystack) const {
  const std::size_t length = folded_.size();
  if (length == 0) return true;
  if (haystack.size() < length) return false;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(haystack.data());
  const auto* text = reinterpret_cast<const std::uint8_t*>(folded_.data());
  const std::size_t last = length - 1;
  for (std::size_t start = 0; start + last < haystack.size();) {
    const std::uint8_t end = fold_[bytes[start + last]];
    if (end == text[last]) {
      std::size_t k = 0;
      while (k < last && fold_[bytes[start + k]] == text[k])
        ++k;
      if (k == last) return true;
    }
    start += skip_[end];
  }
  return false;
}

std::uint8_t fold_case(std::uint8_t byte) {
  return table()[byte];
}

void fold_case(std::string_view text, std::string& out) {
  const std::array<std::uint8_t, 256>& folded = table();
  out.resize(text.size());
  for (std::size_t i = 0; i < text.size(); ++i)
    out[i] = static_cast<char>(folded[static_cast<std::uint8_t>(text[i])]);
}

}  // namespace quillbox::cli
