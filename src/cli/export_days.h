// `quillbox export`: days of a diary folder written out as text or JSON.
#pragma once

#include <string>
#include <vector>

#include "basics/bytes.h"
#include "cli/day_range.h"
#include "files/host_files.h"

namespace quillbox::cli {

struct ExportRequest {
  bool json = false;
  std::string dir;            // the diary's folder; empty: the current directory
  std::vector<Bytes> dates;   // the days in the order named; none: every date of the index
  HostFiles* host = nullptr;  // the file seam (a locked diary's); none: the host's own calls
  // A plain diary's: a sealed day file raises SealedDayFile (store/diary_days.h) as it is read.
  bool sealed_days_refused = false;
  DayRange range;              // --from, --to, --last
  std::string into;            // --into DIR: one Markdown file per day there instead
  bool show_progress = false;  // for --into: a progress line on the error descriptor
};

// The name of a day's file in a folder of daily notes: its ISO date and ".md" ("1993-12-25.md"),
// or for an item that is no calendar date, the item itself (in UTF-8) and ".md".
std::string daily_note_name(std::string_view date);

// The file beside the notes of export --into that names them in the order they were written
// (the index's), one to a line, so that import takes them back in that order.
inline constexpr const char* kNoteOrderName = ".quillbox-order";

// Writes the days to `out_fd` and says on `err_fd` what could not be read. Returns the exit
// status: 0, 1 when a day or the index could not be read, 2 when writing the output failed.
int export_days(const ExportRequest& request, int out_fd, int err_fd);

}  // namespace quillbox::cli
