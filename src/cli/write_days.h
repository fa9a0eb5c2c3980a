// `quillbox write` and `quillbox import`: words into the diary from the command line, each day
// through the store's rules of writing (store/day_writing.h), as W writes it; an import adds to
// a day by the store's import rule (store/import_rule.h).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "cli/day_import.h"
#include "files/host_files.h"

namespace quillbox::cli {

// The largest input `write` and `import` take: past it the input is refused before anything is
// written.
inline constexpr std::size_t kLargestInput = std::size_t{256} << 20;

struct WriteRequest {
  std::string dir;               // the diary's folder; empty: the current directory
  std::string date;              // as named on the command line; empty: today
  HostFiles* host = nullptr;     // the file seam (a locked diary's); none: the host's own calls
  bool replace_unknown = false;  // --replace-unknown: '?' for a character that cannot be stored
  bool date_named = false;       // a DATE was named (an empty one is refused, not taken as today)
  std::size_t largest_input = kLargestInput;
};

// Whether the date of a write is one it can write to; says why not on `err_fd`.
bool check_write_date(const WriteRequest& request, int err_fd);

// The text on `in_fd` (UTF-8) added to the day as keystrokes. Returns the exit status: 0, 1
// when the day could not be written (open in another diary, a full disk), 2 when the date or
// the text is refused (nothing is written then).
int write_day(const WriteRequest& request, int in_fd, int err_fd);

struct ImportRequest {
  std::string dir;
  std::string file;              // empty: standard input
  HostFiles* host = nullptr;     // the file seam (a locked diary's); none: the host's own calls
  bool dry_run = false;          // --dry-run: what would be added, on `out_fd`; nothing written
  bool replace_unknown = false;  // --replace-unknown
  bool show_progress = false;    // a progress line on the error descriptor (a terminal)
  std::size_t largest_input = kLargestInput;
};

// What `export` wrote, text or JSON, from the file or `in_fd`, written day by day. Returns the
// exit status: 0, 1 when a day could not be written (the others still are), 2 when the input
// is refused (nothing is written then).
int import_days(const ImportRequest& request, int in_fd, int err_fd, int out_fd = 1);

}  // namespace quillbox::cli
