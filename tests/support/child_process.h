// The tests' one way to run a child process: a function of the test in a fork of it, or the
// built program with its words, its folder, its three standard streams (descriptors of the
// parent's, duplicated in the child) and what else the child does before it starts the program
// (a session of its own, the environment); and its exit status once it ends, as a shell shows
// it (128 + the signal for one that killed it).
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace quillbox::support {

// Runs `body` in a child process, a fork of the test (its memory and its descriptors), that
// ends with the number `body` returns; with 126 when `body` throws or returns a number outside
// 0 to 127 (a status above that reads as a signal's). The child never returns from here, so
// nothing of the test runs on in it. -1 when there is no child.
inline pid_t start_in_child(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child != 0) return child;
  int status = 126;
  try {
    const int number = body();
    if (number >= 0 && number <= 127) status = number;
  } catch (...) {
  }
  ::_exit(status);
}

struct ChildProgram {
  ChildProgram(std::string program, std::vector<std::string> program_words, std::string folder)
      : binary(std::move(program)), words(std::move(program_words)), cwd(std::move(folder)) {}

  std::string binary;
  std::vector<std::string> words;  // after the program's name
  std::string cwd;                 // empty: the test's own
  int in = -1;                     // -1: /dev/null
  int out = -1;                    // -1: left as the test's own
  int err = -1;
  std::vector<int> close_in_child;     // the parent's ends of pipes
  std::function<void()> before_start;  // in the child, after the streams are set
};

// Starts the program; the child ends with 126 when it cannot set up, 127 when the program
// cannot start.
inline pid_t start_child(const ChildProgram& program) {
  return start_in_child([&program] {
    const int in = program.in >= 0 ? program.in : ::open("/dev/null", O_RDONLY);
    if (in < 0 || (!program.cwd.empty() && ::chdir(program.cwd.c_str()) != 0)) return 126;
    ::dup2(in, 0);
    if (program.out >= 0) ::dup2(program.out, 1);
    if (program.err >= 0) ::dup2(program.err, 2);
    for (const int fd : program.close_in_child)
      ::close(fd);
    if (program.before_start) program.before_start();
    std::vector<char*> argv{const_cast<char*>(program.binary.c_str())};
    for (const std::string& word : program.words)
      argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    ::execv(program.binary.c_str(), argv.data());
    return 127;
  });
}

// Waits for the child's end: its exit status, or 128 + the signal that ended it; -1 when there
// is no such child. With `on_stop`, it waits as a shell waits for a job, and `on_stop` runs each
// time the child stops.
inline int wait_for_child(pid_t child, const std::function<void()>& on_stop = {}) {
  if (child <= 0) return -1;
  int status = 0;
  for (;;) {
    if (::waitpid(child, &status, on_stop ? WUNTRACED : 0) < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (!WIFSTOPPED(status)) break;
    on_stop();
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs `body` in a child process (as start_in_child) and waits for its end.
inline int run_in_child(const std::function<int()>& body) {
  return wait_for_child(start_in_child(body));
}

}  // namespace quillbox::support
