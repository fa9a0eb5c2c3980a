// The git program on pipes: its output and its error read together until both end.
#include "cli/git_command.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace quillbox::cli {

namespace {

struct Pipe {
  int read_end = -1;
  int write_end = -1;

  bool open() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    read_end = fds[0];
    write_end = fds[1];
    return true;
  }
  void close_both() {
    if (read_end >= 0) ::close(read_end);
    if (write_end >= 0) ::close(write_end);
    read_end = write_end = -1;
  }
};

std::vector<std::string> words_of(const std::string& dir, const std::vector<std::string>& config,
                                  const std::vector<std::string>& args) {
  std::vector<std::string> words{"git", "-C", dir, "--literal-pathspecs"};
  for (const std::string& setting : config) {
    words.emplace_back("-c");
    words.push_back(setting);
  }
  words.insert(words.end(), args.begin(), args.end());
  return words;
}

// In the child: every descriptor above 2 closed at the exec but the kept ones. close_range
// where the kernel has it (Linux 5.11), else each descriptor up to the limit.
void close_at_exec_all_but(const std::vector<int>& keep_fds) {
  if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
    const long limit = ::sysconf(_SC_OPEN_MAX);
    const int top = limit > 0 && limit < 65536 ? static_cast<int>(limit) : 65536;
    for (int fd = 3; fd < top; ++fd)
      ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  for (int fd : keep_fds) {
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0) ::fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC);
  }
}

// In the child: the pipes as its output and error, /dev/null as its input, no descriptor of
// ours but the kept ones open across the exec; then git. Only async-signal-safe calls.
[[noreturn]] void become_git(char* const* argv, const Pipe& out, const Pipe& err,
                             const std::vector<int>& keep_fds, int report_fd) {
  const int null_fd = ::open("/dev/null", O_RDONLY);
  if (null_fd < 0 || ::dup2(null_fd, 0) < 0 || ::dup2(out.write_end, 1) < 0 ||
      ::dup2(err.write_end, 2) < 0) {
    _exit(127);
  }
  close_at_exec_all_but(keep_fds);
  ::execvp("git", argv);
  const int failure = errno;
  (void)!::write(report_fd, &failure, sizeof failure);
  _exit(127);
}

// Reads both pipes until both are at their end.
void read_both(int out_fd, int err_fd, std::string& out, std::string& err) {
  std::array<pollfd, 2> fds{pollfd{out_fd, POLLIN, 0}, pollfd{err_fd, POLLIN, 0}};
  std::array<std::string*, 2> into{&out, &err};
  std::array<char, 65536> buffer{};
  int open_count = 2;
  while (open_count > 0) {
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t got = ::read(fds[i].fd, buffer.data(), buffer.size());
      if (got > 0) {
        into[i]->append(buffer.data(), static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
}

}  // namespace

GitRun run_git(const std::string& dir, const std::vector<std::string>& config,
               const std::vector<std::string>& args, const std::vector<int>& keep_fds) {
  GitRun run;
  std::vector<std::string> words = words_of(dir, config, args);
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  Pipe out;
  Pipe err;
  Pipe report;  // the exec's failure, from the child
  if (!out.open() || !err.open() || !report.open()) {
    run.errno_value = errno;
    out.close_both();
    err.close_both();
    report.close_both();
    return run;
  }
  const pid_t child = ::fork();
  if (child == 0) become_git(argv.data(), out, err, keep_fds, report.write_end);
  ::close(out.write_end);
  ::close(err.write_end);
  ::close(report.write_end);
  out.write_end = err.write_end = report.write_end = -1;
  if (child < 0) {
    run.errno_value = errno;
  } else {
    read_both(out.read_end, err.read_end, run.out, run.err);
    int failure = 0;
    const bool exec_failed =
        ::read(report.read_end, &failure, sizeof failure) == static_cast<ssize_t>(sizeof failure);
    int wait_status = 0;
    while (::waitpid(child, &wait_status, 0) < 0 && errno == EINTR) {
    }
    run.started = !exec_failed;
    run.errno_value = exec_failed ? failure : 0;
    run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  }
  out.close_both();
  err.close_both();
  report.close_both();
  return run;
}

}  // namespace quillbox::cli
