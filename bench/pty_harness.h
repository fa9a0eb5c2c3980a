// A program on a pseudo-terminal of 80x25, for the benchmarks: started with the pty's slave as its
// standard input, output and error, fed bytes through the master, its output read back without
// blocking and with its escape sequences stripped, so that a benchmark can wait for the text it
// expects. Times come from CLOCK_MONOTONIC; processor time and peak memory from the kernel.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/screen_emulator.h"
#include "support/temp_folder.h"

namespace bench {

// Seconds on the monotonic clock.
inline double now_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct ExitInfo {
  bool exited = false;  // false: it did not end in time and was killed
  int status = 0;
  double user_seconds = 0;
  double system_seconds = 0;
  long max_rss_kib = 0;
};

class PtyProcess {
 public:
  // Starts `argv` in `dir` on a new pty of 80x25 with TERM=xterm-256color.
  PtyProcess(const std::vector<std::string>& argv, const std::string& dir) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
      throw std::runtime_error("posix_openpt failed");
    }
    const char* slave_name = ptsname(master_);
    if (!slave_name) throw std::runtime_error("ptsname failed");
    const std::string slave_path = slave_name;
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ioctl(master_, TIOCSWINSZ, &size);

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv)
      args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    started_ = now_seconds();
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      setsid();
      const int slave = open(slave_path.c_str(), O_RDWR);
      if (slave < 0) _exit(126);
      ioctl(slave, TIOCSCTTY, 0);
      ioctl(slave, TIOCSWINSZ, &size);
      dup2(slave, 0);
      dup2(slave, 1);
      dup2(slave, 2);
      if (slave > 2) close(slave);
      close(master_);
      if (chdir(dir.c_str()) != 0) _exit(126);
      setenv("TERM", "xterm-256color", 1);
      setenv("LANG", "C.UTF-8", 1);
      unsetenv("COLORTERM");
      unsetenv("LC_ALL");
      execv(args[0], args.data());
      _exit(127);
    }
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }

  ~PtyProcess() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    if (master_ >= 0) close(master_);
  }

  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  pid_t pid() const { return pid_; }
  double started() const { return started_; }

  // Everything read so far: the raw bytes and the printed text without escape sequences.
  const std::string& raw() const { return raw_; }
  const std::string& text() const { return screen_.printed(); }
  // When the last output arrived.
  double last_output() const { return last_output_; }

  // Reads what the program sent, waiting at most `timeout` seconds for the first bytes.
  // Returns the number of bytes read.
  std::size_t pump(double timeout) {
    std::size_t total = 0;
    for (;;) {
      pollfd p{master_, POLLIN, 0};
      const int ms = total > 0 ? 0 : static_cast<int>(std::max(0.0, timeout) * 1000.0);
      const int ready = poll(&p, 1, ms);
      if (ready <= 0) return total;
      if (p.revents & (POLLHUP | POLLERR) && !(p.revents & POLLIN)) return total;
      const std::size_t got = read_some();
      if (got == 0) return total;
      total += got;
    }
  }

  // Writes all of `bytes`, reading the program's output meanwhile so that neither side blocks.
  void send(std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t k = ::write(master_, bytes.data() + done, bytes.size() - done);
      if (k > 0) {
        done += static_cast<std::size_t>(k);
        continue;
      }
      if (k < 0 && errno != EAGAIN && errno != EINTR) throw std::runtime_error("pty write failed");
      pollfd p{master_, POLLIN | POLLOUT, 0};
      poll(&p, 1, 100);
      if (p.revents & POLLIN) read_some();
    }
  }

  // Waits until the printed text from offset `from` on holds `wanted`; returns the time it was
  // seen, or a negative number after `timeout` seconds.
  double wait_for_text(std::string_view wanted, std::size_t from, double timeout) {
    const double deadline = now_seconds() + timeout;
    for (;;) {
      if (text().size() >= from && text().find(wanted, from) != std::string::npos) {
        return now_seconds();
      }
      const double left = deadline - now_seconds();
      if (left <= 0) return -1;
      pump(std::min(left, 0.05));
    }
  }

  // Reads until no output has come for `quiet` seconds (at most `timeout`).
  void wait_quiet(double quiet, double timeout) {
    const double deadline = now_seconds() + timeout;
    while (now_seconds() < deadline) {
      if (pump(quiet) == 0) return;
    }
  }

  // Reads output for `seconds`, so that the program never blocks on a full pty.
  void drain_for(double seconds) {
    const double end = now_seconds() + seconds;
    for (double left = seconds; left > 0; left = end - now_seconds())
      pump(std::min(left, 0.1));
  }

  // Processor time the program has used so far, in seconds: the scheduler's nanosecond count
  // where the kernel keeps it, else the clock ticks of /proc/<pid>/stat.
  double cpu_seconds() const {
    std::ifstream sched("/proc/" + std::to_string(pid_) + "/schedstat");
    unsigned long long run_ns = 0;
    if (sched >> run_ns) return static_cast<double>(run_ns) * 1e-9;
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t close_paren = line.rfind(')');
    if (close_paren == std::string::npos) return 0;
    std::istringstream rest(line.substr(close_paren + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
      if (i == 14) utime = std::stoull(field);
      if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }

  // Waits up to `timeout` seconds for the program to end (reading its output meanwhile); kills
  // it if it does not. The usage figures come from wait4.
  ExitInfo wait_exit(double timeout) {
    ExitInfo info;
    const double deadline = now_seconds() + timeout;
    int status = 0;
    rusage usage{};
    for (;;) {
      const pid_t got = wait4(pid_, &status, WNOHANG, &usage);
      if (got == pid_) {
        info.exited = true;
        break;
      }
      if (now_seconds() >= deadline) {
        kill(pid_, SIGKILL);
        wait4(pid_, &status, 0, &usage);
        break;
      }
      pump(0.02);
    }
    reaped_ = true;
    info.status = status;
    info.user_seconds = static_cast<double>(usage.ru_utime.tv_sec) +
                        static_cast<double>(usage.ru_utime.tv_usec) * 1e-6;
    info.system_seconds = static_cast<double>(usage.ru_stime.tv_sec) +
                          static_cast<double>(usage.ru_stime.tv_usec) * 1e-6;
    info.max_rss_kib = usage.ru_maxrss;
    return info;
  }

  // Sends a signal and waits for the end.
  ExitInfo stop(int signo, double timeout) {
    kill(pid_, signo);
    return wait_exit(timeout);
  }

 private:
  std::size_t read_some() {
    char buffer[65536];
    const ssize_t k = ::read(master_, buffer, sizeof buffer);
    if (k <= 0) return 0;
    const std::string_view chunk(buffer, static_cast<std::size_t>(k));
    raw_.append(chunk);
    screen_.feed(chunk);
    last_output_ = now_seconds();
    // Answered as a terminal would: a program may wait for its primary attributes (CSI c).
    if (chunk.find("\x1b[c") != std::string_view::npos) {
      constexpr std::string_view kAttributes = "\x1b[?62;22c";
      if (::write(master_, kAttributes.data(), kAttributes.size()) < 0) {
        // The program is gone; what it wrote is still read.
      }
    }
    return static_cast<std::size_t>(k);
  }

  int master_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  double started_ = 0;
  double last_output_ = 0;
  std::string raw_;
  quillbox::support::ScreenEmulator screen_{25, 80};  // the pty's size
};

// A fresh directory under /tmp, removed with its files at the end.
using TempDir = quillbox::support::TempFolder;

// Percentiles of a sample (sorted copy; p from 0 to 100, nearest rank).
inline double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const double rank = p / 100.0 * static_cast<double>(values.size());
  std::size_t index = static_cast<std::size_t>(rank + 0.999999);
  if (index == 0) index = 1;
  if (index > values.size()) index = values.size();
  return values[index - 1];
}

// The machine, for the report: processors and the CPU model.
inline std::string machine_description() {
  std::ifstream info("/proc/cpuinfo");
  std::string line, model = "unknown CPU";
  while (std::getline(info, line)) {
    if (line.rfind("model name", 0) == 0) {
      const std::size_t colon = line.find(':');
      if (colon != std::string::npos) model = line.substr(colon + 2);
      break;
    }
  }
  return std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " processors, " + model;
}

}  // namespace bench
