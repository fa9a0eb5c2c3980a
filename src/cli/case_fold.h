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
// each text searched is folded byte by byte as it is compared, with no copy of it made. The
// search first looks for the text's two least common letters at their distance, each in its
// one or two forms, sixteen places at a time, and compares the rest only where both stand; a
// text with a byte that more forms fold to is skipped along by how far the folded byte under
// the text's end lies from the text's last byte (Horspool's rule).
class CaseFreeText {
 public:
  explicit CaseFreeText(std::string_view text);

  // Whether `haystack` holds the text; an empty text is in every one.
  bool found_in(std::string_view haystack) const;
  // False when `bytes` hold no form of the byte that found_in looks for first (a blank aside):
  // then no text made of those bytes and of blanks holds the text.
  bool may_be_made_of(std::string_view bytes) const;

 private:
  bool found_by_key(std::string_view haystack) const;
  // Whether the text stands at one of the sixteen starts from `start` on that `hits` marks (the
  // high bit of byte k of the two words: start + k).
  bool stands_at_one(const std::uint8_t* bytes, std::size_t start,
                     const std::uint64_t (&hits)[2]) const;
  // Where the key byte's first form stands in `bytes` from `from` on, up to `end`; `end` when
  // it stands nowhere there.
  std::size_t next_key(const std::uint8_t* bytes, std::size_t from, std::size_t end) const;
  bool found_by_skips(std::string_view haystack) const;
  // The one or two bytes that fold to `folded` (twice the same when one); false when more do.
  bool forms_of(std::uint8_t folded, std::uint8_t (&forms)[2]) const;
  // Whether the folded text stands in `haystack` at `start`.
  bool stands_at(const std::uint8_t* haystack, std::size_t start) const;

  std::string folded_;
  const std::array<std::uint8_t, 256>& fold_;
  // By folded byte: how far the text may move on when that byte stands under its end.
  std::array<std::size_t, 256> skip_{};
  // The byte looked for first: its place in the text and its forms (one or two), each repeated
  // in all eight bytes of a word; none when more forms fold to it.
  std::size_t key_at_ = 0;
  std::uint64_t key_forms_[2] = {0, 0};
  // The byte looked for beside it, the next least common one (the key itself in a text of one
  // byte, or where more than two forms fold to the next one): its place and its two forms.
  std::size_t pair_at_ = 0;
  std::uint8_t pair_forms_[2] = {0, 0};
  bool by_key_ = false;
};

}  // namespace quillbox::cli
