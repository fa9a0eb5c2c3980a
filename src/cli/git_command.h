// The git program, run for the diary's sync: started by fork and exec with an argument vector
// (never through a shell), its standard input empty, its output and error kept.
#pragma once

#include <string>
#include <vector>

namespace quillbox::cli {

struct GitRun {
  bool started = false;  // false: no git program could be started (errno_value says why)
  int errno_value = 0;
  int status = -1;  // its exit status; -1 when it ended by a signal
  std::string out;
  std::string err;

  bool ok() const { return started && status == 0; }
};

// Runs `git -C dir --literal-pathspecs [config...] args...`: each of `config` one "-c" setting
// ("name=value"). `keep_fds` stay open in git and what it starts (for a merge driver's
// --password-fd); every other descriptor but 0, 1 and 2 is closed there.
GitRun run_git(const std::string& dir, const std::vector<std::string>& config,
               const std::vector<std::string>& args, const std::vector<int>& keep_fds = {});

}  // namespace quillbox::cli
