// `quillbox search`: the lines of a diary's days that hold a text, whatever its letters' case.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "basics/bytes.h"
#include "cli/day_range.h"
#include "files/host_files.h"

namespace quillbox::cli {

struct SearchRequest {
  std::string dir;            // the diary's folder; empty: the current directory
  std::string text;           // UTF-8, as typed on the command line
  HostFiles* host = nullptr;  // the file seam (a locked diary's); none: the host's own calls
  // A plain diary's: a sealed day file raises SealedDayFile (store/diary_days.h) as it is read.
  bool sealed_days_refused = false;
  bool whole_words = false;    // -w: the text as a whole word only
  DayRange range;              // --from, --to, --last
  bool show_progress = false;  // a progress line on the error descriptor past half a second
  // Days searched at once, each on a thread of its own: more than one only through calls that
  // can be made from several threads at once (the host's own).
  std::size_t threads = 1;
};

// The code page 437 bytes of a UTF-8 text; nothing when it is no UTF-8 at all. `in_cp437` is
// cleared when a character has no byte there (so no day's text can hold it).
std::optional<Bytes> search_bytes(std::string_view utf8, bool& in_cp437);

// Writes "DATE: line" to `out_fd` for every line of every day, in index order and then line
// order, that holds the text; a line is what the reader shows as one (search_match.h). Returns
// the exit status as grep does: 0 when a line was found, 1 when none was, 2 when something could
// not be read or written.
int search_days(const SearchRequest& request, int out_fd, int err_fd);

}  // namespace quillbox::cli
