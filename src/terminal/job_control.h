// Job control: whether a stop of the program would ever be continued. The kernel discards a
// stop signal sent to an orphaned process group (POSIX "orphaned process group": no member has
// a parent in another group of the same session, so no job-control shell can continue it), as
// for the command of a tmux pane or of ssh, which is a session of its own. The program then
// stays, and need not give the terminal back for a stop that never comes.
#pragma once

#include <sys/types.h>

#include <optional>
#include <vector>

namespace quillbox {

struct ProcessEntry {
  pid_t pid = 0;
  pid_t parent = 0;
  pid_t group = 0;
  pid_t session = 0;
  bool exited = false;  // a zombie: it has no say in its group any more
};

// Whether `group` is orphaned among `processes`: no living member has a parent that lies in
// another process group of the member's session. A parent that is not listed does not count.
bool group_orphaned(const std::vector<ProcessEntry>& processes, pid_t group);

// The entry of one process from /proc/PID/stat, or nothing when it cannot be read.
std::optional<ProcessEntry> read_process(pid_t pid);

// Whether this process's group is orphaned, from /proc: its members and their parents; nothing
// when /proc cannot tell.
std::optional<bool> own_group_orphaned();

}  // namespace quillbox
