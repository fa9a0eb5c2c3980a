// The full-screen diary on the process's own terminal, as a run with no command line has it.
#pragma once

namespace quillbox::cli {

// Runs the diary in the current directory and gives the exit status. A hang-up or termination
// signal that ended it is raised again once the terminal is given back.
int run_diary();

}  // namespace quillbox::cli
