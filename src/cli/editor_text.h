// `quillbox write` with an editor: the text typed in $VISUAL or $EDITOR on a private temporary
// file (0600, in $XDG_RUNTIME_DIR where it exists), written as piped text is; the file is then
// overwritten with zeros and removed. For a locked diary only a folder held in memory (tmpfs)
// may hold such a file; elsewhere the editor is refused.
#pragma once

#include <optional>
#include <string>

#include "cli/write_days.h"

namespace quillbox::cli {

// The editor the environment names ($VISUAL, else $EDITOR); nothing when neither is set.
std::optional<std::string> editor_of_environment();

// Runs `editor` (a shell command; the file's name is added as its last word) on a new private
// file, then writes what was saved there to the day of `request`. Returns the exit status of
// write_day, or 2 when the editor is refused or could not run (said on `err_fd`).
int write_with_editor(const WriteRequest& request, const std::string& editor, bool locked,
                      int err_fd);

}  // namespace quillbox::cli
