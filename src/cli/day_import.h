// What `quillbox export` writes, read back into days to write: the text form (a heading
// "# DATE" per day, an empty line, the day's lines, an empty line between days) or the JSON form
// (one array of {"date", "text"} objects), told apart by the first character that is not a blank
// ("[", or the "{" of an object that should have stood in an array, is JSON).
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
  std::string refusal;  // empty when the input was read: else "line 3: ..." or "position 9: ..."
};

ImportResult read_export(std::string_view input);

// The keys of a day's lines as the export shows them: each line's characters, and byte 13
// between lines, except after a line of a multiple of 80 characters, which wraps by itself.
// Nothing when a line holds a character that cannot be stored (`refusal` then says which, with
// `first_line`, the line number of the first line, to count from).
std::optional<Bytes> keys_of_lines(const std::vector<std::string_view>& lines,
                                   std::size_t first_line, std::string& refusal);

}  // namespace quillbox::cli
