// Text from the command line into a day's keys: UTF-8 taken as typed in the editor, each
// character as its code page 437 byte, a line end as byte 13 (Enter), a tab as byte 9.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "basics/bytes.h"

namespace quillbox::cli {

// Why a text cannot be stored: the line (from 1) and what is wrong there.
struct TextRefusal {
  std::size_t line = 0;
  std::string what;
};

// Appends the keys of `utf8` to `keys`. A line end is LF, CR LF or CR. A character without a
// code page 437 form, or whose byte can only act as a control code (the ♪ of byte 13, the
// arrows of bytes 28..31) or would end the day's text (byte 26), is refused, as are other
// control characters and bytes that are not UTF-8; `keys` then holds part of the text.
// `first_line` is the number of the text's first line.
std::optional<TextRefusal> append_typed_keys(std::string_view utf8, Bytes& keys,
                                             std::size_t first_line = 1);

// A date named on the command line: UTF-8 turned into code page 437, as the search text is, so
// that a day typed as éé-01-93 is named the same way; a word that is not UTF-8, or holds a
// character code page 437 lacks, is taken as its bytes.
Bytes date_of_word(std::string_view word);

// How a character is shown in a message: itself when it is printable, else U+XXXX.
std::string shown_character(char32_t ch);

}  // namespace quillbox::cli
