// Job control from /proc: the members of the program's process group and their parents.
#include "terminal/job_control.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace quillbox {

bool group_orphaned(const std::vector<ProcessEntry>& processes, pid_t group) {
  auto entry_of = [&](pid_t pid) {
    return std::find_if(processes.begin(), processes.end(),
                        [pid](const ProcessEntry& p) { return p.pid == pid; });
  };
  for (const ProcessEntry& member : processes) {
    if (member.group != group || member.exited) continue;
    const auto parent = entry_of(member.parent);
    if (parent == processes.end()) continue;
    if (parent->group != group && parent->session == member.session) return false;
  }
  return true;
}

std::optional<ProcessEntry> read_process(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  std::FILE* file = std::fopen(path.c_str(), "re");
  if (file == nullptr) return std::nullopt;
  char line[1024];
  const std::size_t length = std::fread(line, 1, sizeof line - 1, file);
  std::fclose(file);
  line[length] = 0;
  // "pid (name) state ppid pgrp session ...": the name may hold spaces and parentheses, so the
  // fields are read after its last ')'.
  const std::string text(line, length);
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  char state = 0;
  long parent = 0;
  long group = 0;
  long session = 0;
  if (std::sscanf(text.c_str() + close + 1, " %c %ld %ld %ld", &state, &parent, &group, &session) !=
      4) {
    return std::nullopt;
  }
  return ProcessEntry{pid, static_cast<pid_t>(parent), static_cast<pid_t>(group),
                      static_cast<pid_t>(session), state == 'Z' || state == 'X'};
}

std::optional<bool> own_group_orphaned() {
  const pid_t group = ::getpgrp();
  std::vector<ProcessEntry> processes;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return std::nullopt;
  std::vector<pid_t> parents;
  while (const dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || end == entry->d_name || *end != 0) continue;
    const auto process = read_process(static_cast<pid_t>(pid));
    if (!process || process->group != group) continue;
    processes.push_back(*process);
    parents.push_back(process->parent);
  }
  ::closedir(proc);
  // This process is a member, so an empty list means that /proc showed nothing.
  if (processes.empty()) return std::nullopt;
  for (const pid_t parent : parents) {
    if (const auto process = read_process(parent); process && process->group != group)
      processes.push_back(*process);
  }
  return group_orphaned(processes, group);
}

}  // namespace quillbox
