// The merge of two versions of one diary file that grew apart from a common base, on their
// plain bytes. The diary's files only ever grow: typing, `write` and `import` add keys to a day,
// a new date adds a line to the index. So two sides can always be merged without losing a key:
//
// A day file: when one side is the other plus more, the longer one; otherwise the base, then
// ours' added keys, then theirs' added keys, with one Enter (byte 13) between when ours' added
// keys do not end with one, so that theirs' text starts on a line of its own and its Backspaces
// cannot reach ours' words; and where theirs' keys reach further back than the start of their
// line (Backspaces at its start, the cursor moves), as many more Enters as give them empty rows
// to reach into (at most a text view's rows). Each side is read as the reader reads it: up to
// its first byte 26.
//
// The index: when one side is the other plus more, the longer one; otherwise the base's lines,
// then ours' new lines, then theirs' new lines, each date once (where it first stands), each a
// whole CR LF line; a line that is no date is kept as it stands.
//
// The key file: the one side that changed it; both changed it differently is a conflict.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "basics/bytes.h"

namespace quillbox::diary_merge {

// Which merge a file of the diary takes, by its name (the last part of a path, in any case).
enum class FileKind { index, day, key_file, other };
FileKind kind_of(std::string_view path);

// The bytes of a diary file as its reader takes them: up to its first byte 26.
std::string_view as_read(std::string_view file);

// The longest common beginning of two byte strings.
std::string_view common_beginning(std::string_view a, std::string_view b);
// The common ancestor of two copies of a file whose history is unknown: their common beginning
// up to its last line end (a 13, with a 10 right after it), so that a word both began the same
// way is not cut in two.
std::string_view common_ancestor(std::string_view a, std::string_view b);

Bytes merge_day(std::string_view base, std::string_view ours, std::string_view theirs);
Bytes merge_index(std::string_view base, std::string_view ours, std::string_view theirs);
// Two copies without a known base: merged from their common ancestor; a day whose other copy's
// added keys stand already in ours after it (a copy merged in before) keeps ours.
Bytes merge_day_copies(std::string_view ours, std::string_view theirs);
Bytes merge_index_copies(std::string_view ours, std::string_view theirs);

// nullopt: both sides changed the key file, differently.
std::optional<Bytes> merge_key_file(std::string_view base, std::string_view ours,
                                    std::string_view theirs);

// The index's lines, read as the merge reads them: up to the first byte 26, each line without
// its line end (a CR, and an LF right after it), a last line without one included.
std::vector<std::string_view> index_lines(std::string_view index);
// The date a line names (its text without leading blanks and trailing spaces) when it has the
// form of a date; empty for a line that is no date.
std::string_view line_date(std::string_view line);
// The index of `lines` in their order, each date once (where it first stands), each line a whole
// CR LF line, a line that is no date kept as it stands. The one rule of "each date once" for
// every writer that gathers an index from several sources.
Bytes index_of_lines(std::span<const std::string_view> lines);

}  // namespace quillbox::diary_merge
