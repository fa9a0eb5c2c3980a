// Letters without regard to case, for searching a diary's text: the ASCII letters and the
// code page 437 letters whose other case code page 437 also holds (Ä and ä, Σ and σ, ...).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillbox::cli {

// The byte that stands for `byte` when case does not count: a capital letter becomes its small
// letter; every other byte stays itself.
std::uint8_t fold_case(std::uint8_t byte);

// `text` with every byte folded into `out` (which is overwritten).
void fold_case(std::string_view text, std::string& out);

// A text looked for in other texts whatever the case of their letters. The text is folded once;
// each text searched is folded byte by byte as it is compared, with no copy of it made, and
// skipped along by how far its folded byte under the text's end lies from the text's last
// byte (Horspool's rule), so that most of its bytes are never looked at.
class CaseFreeText {
 public:
  explicit CaseFreeText(std::string_view text);

  // Whether `haystack` holds the text; an empty text is in every one.
  bool found_in(std::string_view haystack) const;

 private:
  std::string folded_;
  const std::array<std::uint8_t, 256>& fold_;
  // By folded byte: how far the text may move on when that byte stands under its end.
  std::array<std::size_t, 256> skip_{};
};

}  // namespace quillbox::cli
