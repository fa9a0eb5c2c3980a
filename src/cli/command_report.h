// What the command line's commands say on standard error, and the checks they share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "basics/run_error.h"
#include "cli/output_stream.h"
#include "files/host_files.h"

namespace quillbox::cli {

// One line on `fd`: "quillbox: " and the text.
void report(int fd, std::string_view text);

// A day that could not be read: "no day file for DATE", or the date and the failure's message.
void report_day_failure(int fd, std::string_view date, const RunError& failure);

// An item of the index too long to name a day file, of `length` bytes starting with `start`.
void report_long_item(int fd, std::string_view start, std::uint64_t length);

// An index line that a crash cut short, passed over: a note, no failure.
void report_cut_short_date(int fd, std::string_view item);
// The index could not be read: "no dates on file" when there is none.
void report_index_failure(int fd, const RunError& failure);

// Says once that the locked day `date` was read with the end of its last save cut short by a
// crash (dropped), when `host` is a locked diary's seam that read it so; the output before it
// goes out first.
void report_torn_save(int fd, HostFiles* host, std::string_view date, OutputStream& out);

// After the output is written: says so once when writing it failed (the reader having gone is
// no failure) and returns whether it failed.
bool report_output_failure(int fd, OutputStream& out);

// Whether `dir` (empty: the current directory) is a folder the diary can be read from; says
// why not when it is not.
bool check_diary_folder(int fd, const std::string& dir);

}  // namespace quillbox::cli
