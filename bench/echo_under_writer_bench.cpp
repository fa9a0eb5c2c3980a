// The echo of keys typed in the diary's editor while another program writes to the same disk
// past its cache (four dd with oflag=direct): 10 s of typing at 15 keys a second, in blocks that
// alternate with the pseudo-terminal's floor (a raw-mode program that writes back what it
// reads), so that both meet the same disk. The diary syncs the typed bytes once a second;
// its slowest echo beside the floor's is the figure. Optional argument: the diary's binary.
// Reports; asserts nothing.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "pty_diary.h"

extern char** environ;

namespace {

constexpr int kKeysPerSecond = 15;
constexpr double kSeconds = 10.0;
constexpr int kBlock = 5;  // keys typed on one side before the other's turn

// Four dd writing 64 MiB each with O_DIRECT into files beside `path` over and over, until they
// are ended (their process group).
pid_t start_writer(const std::string& path) {
  const std::string script = "for i in 1 2 3 4; do (while :; do dd if=/dev/zero of='" + path +
                             "'$i bs=4M count=16 oflag=direct conv=fsync 2>/dev/null; done) & "
                             "done; wait";
  const char* argv[] = {"sh", "-c", script.c_str(), nullptr};
  pid_t pid = -1;
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  if (posix_spawn(&pid, "/bin/sh", nullptr, &attr, const_cast<char**>(argv), environ) != 0) {
    pid = -1;
  }
  posix_spawnattr_destroy(&attr);
  return pid;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double slowest(const std::vector<double>& v) {
  return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

}  // namespace

int main(int argc, char** argv) {
  const std::string binary = argc > 1 ? argv[1] : QUILLBOX_BINARY;
  bench::TempDir qdir("quillbox-bench-writer");
  bench::TempDir fdir("quillbox-bench-writer-floor");
  bench::TempDir wdir("quillbox-bench-writer-dd");
  bench::PtyProcess qp({binary}, qdir.path());
  bench::PtyProcess fp({QUILLBOX_ECHO}, fdir.path());
  if (!bench::diary_to_editor(qp).empty()) {
    std::printf("the diary's editor never appeared\n");
    return 1;
  }
  fp.wait_quiet(0.2, 1.0);
  const pid_t writer = start_writer(wdir.path() + "/big");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  std::vector<double> qs, fs;
  int q_line = 0, f_line = 0, q_missed = 0, f_missed = 0;
  const int keys = static_cast<int>(kSeconds * kKeysPerSecond);
  const double gap = 1.0 / kKeysPerSecond;
  for (int done = 0; done < keys; done += kBlock) {
    for (int side = 0; side < 2; ++side) {
      for (int k = 0; k < kBlock; ++k) {
        const double t0 = bench::now_seconds();
        if (side == 0) {
          bench::echo_samples(qp, 1, q_line, qs, q_missed);
        } else {
          bench::echo_samples(fp, 1, f_line, fs, f_missed);
        }
        const double rest = gap / 2 - (bench::now_seconds() - t0);
        if (rest > 0) std::this_thread::sleep_for(std::chrono::duration<double>(rest));
      }
    }
  }
  if (writer > 0) {
    ::kill(-writer, SIGTERM);
    ::waitpid(writer, nullptr, 0);
  }
  bench::diary_save_and_quit(qp);
  std::printf("echo under a parallel O_DIRECT writer, %d keys each at %d a second\n",
              static_cast<int>(qs.size()), kKeysPerSecond);
  std::printf("  diary: median %.2f ms, slowest %.2f ms (%d missed)\n", median(qs), slowest(qs),
              q_missed);
  std::printf("  floor: median %.2f ms, slowest %.2f ms (%d missed)\n", median(fs), slowest(fs),
              f_missed);
  std::printf("  slowest diary / slowest floor: %s\n",
              bench::ratio_text(slowest(qs), slowest(fs)).c_str());
  return 0;
}
