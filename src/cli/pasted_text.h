// Text as people paste it, made into text the diary can store: Unicode NFC for the letters code
// page 437 holds (a decomposed é is the é of byte 130), typographic punctuation in its plain form
// (’ as ', “ as ", – as -, … as ..., a no-break space as a blank; see kPlainForms), a byte-order
// mark at the start passed over. Every other character that cannot be stored is listed with its
// line and column, or taken as '?' when asked.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillbox::cli {

// A character that cannot be stored: where it stands (line and column from 1, the column
// counted in characters) and what it is (nothing for bytes that are no UTF-8).
struct UnstorableCharacter {
  std::size_t line = 0;
  std::size_t column = 0;
  char32_t ch = 0;
  bool utf8 = true;
};

// A character stored in a plain form, once per kind: the character and what was stored.
struct PlainFormUsed {
  char32_t ch = 0;
  std::string_view stored;
};

struct PastedText {
  std::string text;  // UTF-8: every character one that code page 437 holds, tab and line ends
  std::vector<PlainFormUsed> plain_forms;       // in the order first met
  std::vector<UnstorableCharacter> unstorable;  // in order, at most kListedUnstorable
  std::size_t unstorable_count = 0;             // all of them, listed or not
};

// How many characters that cannot be stored are listed at most.
inline constexpr std::size_t kListedUnstorable = 20;

// The text made storable. With `replace_unknown` each character that cannot be stored is '?'
// in `text` (and still counted); without, such characters are left out of `text`.
PastedText take_pasted(std::string_view utf8, bool replace_unknown);

// The plain form of a search text or a date: NFC and the plain forms, the byte-order mark
// passed over; characters that cannot be stored are kept as they are (bytes that are no UTF-8
// too).
std::string plain_text(std::string_view utf8);

// The messages for a taken text: one line per plain form used ("’ is stored as '"), and for the
// characters that cannot be stored, one line each ("line 3, column 7: '€' cannot be stored"),
// then "... and N more" past the listed ones. `where` comes before each line ("position 9: ").
std::vector<std::string> plain_form_lines(const PastedText& taken);
std::vector<std::string> unstorable_lines(const PastedText& taken, std::string_view where = {});

}  // namespace quillbox::cli
