// The full-screen diary on the process's own terminal, as a run with no command line has it.
#pragma once

#include <string>

namespace quillbox::cli {

// Runs the diary in `dir` (empty: the current directory) and gives the exit status. A hang-up
// or termination signal that ended it is raised again once the terminal is given back. A `dir`
// that is no folder is said on standard error, with status 2, before the terminal is taken.
// `screen_reader`: drawn for a screen reader (Console::set_screen_reader). `lock_after`: a locked
// diary's idle lock in seconds (0 off, -1 the default, -2 a value that is no time, refused on
// standard error with status 2).
int run_diary(const std::string& dir, bool screen_reader = false, long lock_after = -1);

// Whether QUILLBOX_SCREEN_READER (its value, null when unset) asks for the screen reader's
// drawing: "1", as --screen-reader does.
bool screen_reader_asked(const char* value);

}  // namespace quillbox::cli
