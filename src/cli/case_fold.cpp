// The case folding table, made from the glyphs of code page 437: a byte whose glyph is a
// capital of Latin-1 or Greek folds to the byte of the small letter, where there is one.
#include "cli/case_fold.h"

#include <array>
#include <bit>
#include <cstring>
#include <string_view>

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

// How common a folded byte is in written text: the small letters by their frequency in
// English, most common first; a blank is commoner still, every other byte rarer.
int commonness(std::uint8_t folded) {
  constexpr std::string_view kByFrequency = " etaoinsrhldcumfpgwybvkxjqz";
  const std::size_t at = kByFrequency.find(static_cast<char>(folded));
  return at == std::string_view::npos ? -1 : static_cast<int>(kByFrequency.size() - at);
}

constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fu;
constexpr std::uint64_t kHighs = 0x8080808080808080u;

// The high bit of each byte of `word` that is 0, and no other bit.
std::uint64_t zero_bytes(std::uint64_t word) {
  return ~(((word & kLow7) + kLow7) | word) & kHighs;
}

}  // namespace

CaseFreeText::CaseFreeText(std::string_view text) : fold_(table()) {
  fold_case(text, folded_);
  skip_.fill(folded_.size());
  for (std::size_t k = 0; k + 1 < folded_.size(); ++k)
    skip_[static_cast<std::uint8_t>(folded_[k])] = folded_.size() - 1 - k;
  for (std::size_t k = 1; k < folded_.size(); ++k) {
    if (commonness(static_cast<std::uint8_t>(folded_[k])) <
        commonness(static_cast<std::uint8_t>(folded_[key_at_]))) {
      key_at_ = k;
    }
  }
  if (folded_.empty() || std::endian::native != std::endian::little) return;
  int forms = 0;
  for (int b = 0; b < 256; ++b) {
    if (fold_[static_cast<std::size_t>(b)] != static_cast<std::uint8_t>(folded_[key_at_])) continue;
    if (forms == 2) return;  // more forms than two: Horspool's rule serves
    key_forms_[forms++] = kOnes * static_cast<std::uint64_t>(b);
  }
  if (forms == 1) key_forms_[1] = key_forms_[0];
  by_key_ = true;
}

bool CaseFreeText::found_in(std::string_view haystack) const {
  if (folded_.empty()) return true;
  if (haystack.size() < folded_.size()) return false;
  return by_key_ ? found_by_key(haystack) : found_by_skips(haystack);
}

bool CaseFreeText::stands_at(const std::uint8_t* haystack, std::size_t start) const {
  const auto* text = reinterpret_cast<const std::uint8_t*>(folded_.data());
  for (std::size_t k = 0; k < folded_.size(); ++k) {
    if (fold_[haystack[start + k]] != text[k]) return false;
  }
  return true;
}

std::size_t CaseFreeText::next_key(const std::uint8_t* bytes, std::size_t from,
                                   std::size_t end) const {
  const auto form_a = static_cast<std::uint8_t>(key_forms_[0]);
  const auto form_b = static_cast<std::uint8_t>(key_forms_[1]);
  std::size_t i = from;
  // Sixteen bytes at a time, compared with both forms at once (the compiler's vectors).
  using Bytes16 = std::uint8_t __attribute__((vector_size(16)));
  const Bytes16 forms_a = Bytes16{} + form_a;
  const Bytes16 forms_b = Bytes16{} + form_b;
  for (; i + 16 <= end; i += 16) {
    Bytes16 chunk;
    std::memcpy(&chunk, bytes + i, sizeof chunk);
    const auto hits = (chunk == forms_a) | (chunk == forms_b);
    std::uint64_t halves[2];
    std::memcpy(halves, &hits, sizeof halves);
    if (halves[0] != 0) return i + static_cast<std::size_t>(std::countr_zero(halves[0]) / 8);
    if (halves[1] != 0) return i + 8 + static_cast<std::size_t>(std::countr_zero(halves[1]) / 8);
  }
  for (; i + 8 <= end; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + i, sizeof word);
    const std::uint64_t found = zero_bytes(word ^ key_forms_[0]) | zero_bytes(word ^ key_forms_[1]);
    if (found != 0) return i + static_cast<std::size_t>(std::countr_zero(found) / 8);
  }
  for (; i < end; ++i) {
    if (bytes[i] == form_a || bytes[i] == form_b) return i;
  }
  return end;
}

bool CaseFreeText::found_by_key(std::string_view haystack) const {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(haystack.data());
  // The key byte of a match stands at key_at_ up to `end` (exclusive).
  const std::size_t end = haystack.size() - folded_.size() + key_at_ + 1;
  for (std::size_t at = next_key(bytes, key_at_, end); at < end;
       at = next_key(bytes, at + 1, end)) {
    if (stands_at(bytes, at - key_at_)) return true;
  }
  return false;
}

bool CaseFreeText::may_be_made_of(std::string_view bytes) const {
  if (!by_key_ || folded_[key_at_] == ' ') return true;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  return next_key(data, 0, bytes.size()) < bytes.size();
}

bool CaseFreeText::found_by_skips(std::string_view haystack) const {
  const std::size_t length = folded_.size();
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
