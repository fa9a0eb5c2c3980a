// The case folding table, made from the glyphs of code page 437: a byte whose glyph is a
// capital of Latin-1 or Greek folds to the byte of the small letter, where there is one.
#include "cli/case_fold.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>
#include <string_view>

#include "text/cp437.h"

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
  std::uint8_t forms[2];
  if (!forms_of(static_cast<std::uint8_t>(folded_[key_at_]), forms)) return;  // Horspool's rule
  key_forms_[0] = kOnes * forms[0];
  key_forms_[1] = kOnes * forms[1];
  by_key_ = true;
  pair_at_ = key_at_;
  pair_forms_[0] = forms[0];
  pair_forms_[1] = forms[1];
  std::optional<std::size_t> pair;
  for (std::size_t k = 0; k < folded_.size(); ++k) {
    if (k == key_at_ || !forms_of(static_cast<std::uint8_t>(folded_[k]), forms)) continue;
    if (!pair || commonness(static_cast<std::uint8_t>(folded_[k])) <
                     commonness(static_cast<std::uint8_t>(folded_[*pair]))) {
      pair = k;
    }
  }
  if (!pair) return;
  pair_at_ = *pair;
  forms_of(static_cast<std::uint8_t>(folded_[pair_at_]), pair_forms_);
}

bool CaseFreeText::forms_of(std::uint8_t folded, std::uint8_t (&forms)[2]) const {
  int count = 0;
  for (int b = 0; b < 256; ++b) {
    if (fold_[static_cast<std::size_t>(b)] != folded) continue;
    if (count == 2) return false;
    forms[count++] = static_cast<std::uint8_t>(b);
  }
  if (count == 1) forms[1] = forms[0];
  return true;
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
  // A match may start anywhere from 0 to `last`.
  const std::size_t last = haystack.size() - folded_.size();
  const auto key_a = static_cast<std::uint8_t>(key_forms_[0]);
  const auto key_b = static_cast<std::uint8_t>(key_forms_[1]);
  if (last < 16) {
    for (std::size_t start = 0; start <= last; ++start) {
      const std::uint8_t key = bytes[start + key_at_];
      if ((key == key_a || key == key_b) && stands_at(bytes, start)) return true;
    }
    return false;
  }
  // Sixteen starts at a time, where the key and its pair both stand at their places (the
  // compiler's vectors); the last sixteen overlap those before them.
  using Bytes16 = std::uint8_t __attribute__((vector_size(16)));
  const Bytes16 keys_a = Bytes16{} + key_a;
  const Bytes16 keys_b = Bytes16{} + key_b;
  const Bytes16 pairs_a = Bytes16{} + pair_forms_[0];
  const Bytes16 pairs_b = Bytes16{} + pair_forms_[1];
  for (std::size_t start = 0;; start = std::min(start + 16, last - 15)) {
    Bytes16 keys;
    Bytes16 pairs;
    std::memcpy(&keys, bytes + start + key_at_, sizeof keys);
    std::memcpy(&pairs, bytes + start + pair_at_, sizeof pairs);
    const auto hits =
        ((keys == keys_a) | (keys == keys_b)) & ((pairs == pairs_a) | (pairs == pairs_b));
    std::uint64_t halves[2];
    std::memcpy(halves, &hits, sizeof halves);
    if ((halves[0] | halves[1]) != 0 && stands_at_one(bytes, start, halves)) return true;
    if (start == last - 15) return false;
  }
}

bool CaseFreeText::stands_at_one(const std::uint8_t* bytes, std::size_t start,
                                 const std::uint64_t (&hits)[2]) const {
  for (std::size_t half = 0; half < 2; ++half) {
    for (std::uint64_t h = hits[half]; h != 0; h &= h - 1) {
      if (stands_at(bytes, start + 8 * half + static_cast<std::size_t>(std::countr_zero(h) / 8))) {
        return true;
      }
    }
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
