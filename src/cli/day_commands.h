// The commands of the command line that read a diary (export, search) and write into one
// (write, import), on the standard streams.
#pragma once

#include "cli/command_line.h"

namespace quillbox::cli {

// `quillbox export`: the days to standard output; the exit status of export_days.
int run_export(const CommandLine& line);

// `quillbox search`: the lines found to standard output; grep's exit status.
int run_search(const CommandLine& line);

// `quillbox write`: standard input added to a day; the exit status of write_day.
int run_write(const CommandLine& line);

// `quillbox import`: an export read back from a file or standard input; the status of
// import_days.
int run_import(const CommandLine& line);

}  // namespace quillbox::cli
