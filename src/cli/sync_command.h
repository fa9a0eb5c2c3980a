// `quillbox sync`: the diary's folder in its git work tree committed, merged with the remote's
// side by the diary's own merge (git's merge driver `quillbox merge-file`) and pushed.
#pragma once

#include "cli/command_line.h"

namespace quillbox::cli {

// 0 synced or nothing to do; 1 the diary is open, a conflict the merge cannot resolve or an
// exchange that failed; 2 refused (no git work tree, no git).
int run_sync(const CommandLine& line);

}  // namespace quillbox::cli
