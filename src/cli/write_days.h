// `quillbox write` and `quillbox import`: words into the diary from the command line, each day
// through the store's rules of writing (store/day_writing.h), as W writes it.
#pragma once

#include <string>
#include <vector>

#include "cli/day_import.h"
#include "files/host_files.h"

namespace quillbox::cli {

struct WriteRequest {
  std::string dir;            // the diary's folder; empty: the current directory
  std::string date;           // as named on the command line; empty: today
  HostFiles* host = nullptr;  // the file seam (a locked diary's); none: the host's own calls
};

// The text on `in_fd` (UTF-8) added to the day as keystrokes. Returns the exit status: 0, 1
// when the day could not be written (open in another diary, a full disk), 2 when the date or
// the text is refused (nothing is written then).
int write_day(const WriteRequest& request, int in_fd, int err_fd);

struct ImportRequest {
  std::string dir;
  std::string file;           // empty: standard input
  HostFiles* host = nullptr;  // the file seam (a locked diary's); none: the host's own calls
};

// What `export` wrote, text or JSON, from the file or `in_fd`, written day by day. Returns the
// exit status: 0, 1 when a day could not be written (the others still are), 2 when the input
// is refused (nothing is written then).
int import_days(const ImportRequest& request, int in_fd, int err_fd);

// Writes the days in order into the diary in `dir`; says on `err_fd` which could not be
// written. Returns 0, or 1 when one could not.
int write_days(const std::string& dir, const std::vector<ImportedDay>& days, int err_fd,
               HostFiles* host = nullptr);

}  // namespace quillbox::cli
