// The report of a run-time error that no handler takes, and the program's end after it.
#pragma once

#include "basics/bytes.h"
#include "basics/run_error.h"

namespace quillbox {

class Console;

// The report's one line: the message, the place texts, the module name and the address.
Bytes untrapped_report_text(const RunError& error, unsigned segment, unsigned offset);

// Writes the report at the cursor and ends the program through fatal_end.
[[noreturn]] void report_untrapped(Console& console, const RunError& error, unsigned segment,
                                   unsigned offset);

}  // namespace quillbox
