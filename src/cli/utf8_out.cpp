// The UTF-8 form of code page 437 glyphs, from a table made once.
#include "cli/utf8_out.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "text/cp437.h"

namespace quillbox::cli {

namespace {

// The UTF-8 bytes of one glyph: at most three, since every glyph lies below U+10000.
struct Utf8Glyph {
  std::array<char, 3> bytes{};
  std::uint8_t length = 0;
};

std::array<Utf8Glyph, 256> make_table() {
  std::array<Utf8Glyph, 256> table{};
  for (int b = 0; b < 256; ++b) {
    std::string text;
    append_utf8(text, cp437_to_unicode(static_cast<std::uint8_t>(b)));
    Utf8Glyph& glyph = table[static_cast<std::size_t>(b)];
    glyph.length = static_cast<std::uint8_t>(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
      glyph.bytes[i] = text[i];
  }
  return table;
}

// The end of the run of printable ASCII (32 to 126) that starts at `i`: sixteen bytes at a time
// (the compiler's vectors) while none of them lies outside it.
std::size_t ascii_run_end(std::string_view text, std::size_t i) {
  using Bytes16 = std::uint8_t __attribute__((vector_size(16)));
  const auto all_inside = [&text](std::size_t at) {
    Bytes16 chunk;
    std::memcpy(&chunk, text.data() + at, sizeof chunk);
    const auto outside = (chunk - 32) > 94;  // below 32 wraps round to the top
    std::uint64_t halves[2];
    std::memcpy(halves, &outside, sizeof halves);
    return (halves[0] | halves[1]) == 0;
  };
  while (i + 16 <= text.size() && all_inside(i))
    i += 16;
  // The last sixteen bytes at once, when they lie beyond the run so far.
  if (i < text.size() && i + 16 > text.size() && text.size() >= 16 && all_inside(text.size() - 16))
    return text.size();
  while (i < text.size() && text[i] >= 0x20 && text[i] < 0x7F)
    ++i;
  return i;
}

}  // namespace

void append_glyphs_utf8(std::string& out, std::string_view cp437) {
  static const std::array<Utf8Glyph, 256> table = make_table();
  std::size_t i = 0;
  while (i < cp437.size()) {
    // Printable ASCII is its own UTF-8: a run of it is copied at once.
    const std::size_t run = ascii_run_end(cp437, i);
    out.append(cp437.data() + i, run - i);
    if (run == cp437.size()) break;
    const Utf8Glyph& glyph = table[static_cast<std::uint8_t>(cp437[run])];
    out.append(glyph.bytes.data(), glyph.length);
    i = run + 1;
  }
}

std::string glyphs_utf8(std::string_view cp437) {
  std::string out;
  append_glyphs_utf8(out, cp437);
  return out;
}

}  // namespace quillbox::cli
