// What `quillbox export` writes, read back into days to write: the text form (a heading
// "# DATE" per day, an empty line, the day's lines, an empty line between days) or the JSON form
// (one array of {"date", "text"} objects), told apart by the first character that is not a blank
// ("[", or the "{" of an object that should have stood in an array, is JSON). A byte-order mark
// at the start is passed over. In the text form a line that begins with "\#" or "\\" is the line
// without its first backslash: export escapes so a day's line that begins with "#" or "\".
// Every text is taken as a pasted one (cli/pasted_text.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "basics/bytes.h"

namespace quillbox::cli {

// A day to write: its date and the keys that give its lines back when replayed.
struct ImportedDay {
  Bytes date;
  Bytes keys;
};

struct ImportResult {
  std::vector<ImportedDay> days;
  // Empty when the input was read: else each "line 3: ..." or "position 9: ...".
  std::vector<std::string> refusals;
  // What was stored for characters code page 437 lacks, one line per kind.
  std::vector<std::string> notes;
  std::size_t replaced = 0;  // characters taken as '?' (with replace_unknown)
};

// With `replace_unknown` a character that cannot be stored is taken as '?' (a note says how
// many) instead of refusing the input.
ImportResult read_export(std::string_view input, bool replace_unknown = false);

// The form in which export writes a day's line in the text form, and the line that import reads
// back from it: a line that begins with "#" or "\" gets a backslash before it.
bool needs_escape(std::string_view line);
std::string_view unescaped(std::string_view line);

// The keys of a day's lines as the export shows them: each line's characters, and byte 13
// between lines, except after a line of a multiple of 80 characters, which wraps by itself.
// Nothing when a line holds a character that cannot be stored (`refusal` then says which, with
// `first_line`, the line number of the first line, to count from).
std::optional<Bytes> keys_of_lines(const std::vector<std::string_view>& lines,
                                   std::size_t first_line, std::string& refusal);

}  // namespace quillbox::cli
