// Idle wake-ups: how often the diary wakes while it waits for a key with nothing timed pending
// (the main menu, the "Is this correct (Y/N) ?" question, the date line, the editor before and
// after keys typed there were saved, a "Press a key" notice), beside GNU nano idle in its
// editor. Counted as the context switches of /proc/<pid>/status over a quiet stretch
// (QUILLBOX_IDLE_SECONDS, 10 by default) in each state.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "pty_harness.h"

namespace {

double idle_seconds() {
  const char* value = std::getenv("QUILLBOX_IDLE_SECONDS");
  const double seconds = value ? std::atof(value) : 10.0;
  return seconds > 0 ? seconds : 10.0;
}

// Voluntary plus involuntary context switches of the process so far.
long context_switches(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  long total = 0;
  while (std::getline(status, line)) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
        line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
      total += std::atol(line.c_str() + line.find(':') + 1);
    }
  }
  return total;
}

// Wake-ups per second while nothing is sent, the program's output still read.
double wakeups_per_second(bench::PtyProcess& p, double seconds) {
  p.wait_quiet(0.3, 3.0);
  const long before = context_switches(p.pid());
  const double t0 = bench::now_seconds();
  p.drain_for(seconds);
  const long after = context_switches(p.pid());
  return static_cast<double>(after - before) / (bench::now_seconds() - t0);
}

struct State {
  const char* name;
  const char* keys;      // what brings the diary from the state before to this one
  const char* expected;  // the text that shows it is there
  double settle = 0;     // seconds let pass before the count (the typed keys' save)
  double wakeups = NAN;
};

std::string find_nano() {
  for (const char* path : {"/usr/bin/nano", "/bin/nano", "/usr/local/bin/nano"}) {
    if (access(path, X_OK) == 0) return path;
  }
  return {};
}

void run_diary(std::vector<State>& states, double seconds) {
  bench::TempDir dir("quillbox-bench-idle");
  bench::PtyProcess p({QUILLBOX_BINARY}, dir.path());
  p.wait_for_text("Version", 0, 10.0);
  p.wait_quiet(0.2, 5.0);
  for (State& state : states) {
    const std::size_t from = p.text().size();
    p.send(state.keys);
    if (p.wait_for_text(state.expected, from, 5.0) < 0) {
      std::printf("  %s never appeared\n", state.name);
      return;
    }
    p.drain_for(state.settle);
    state.wakeups = wakeups_per_second(p, seconds);
  }
  p.send("\x1bq");
}

double run_nano(const std::string& nano, double seconds) {
  bench::TempDir dir("quillbox-bench-idle-nano");
  bench::PtyProcess p({nano, "--ignorercfile", "note.txt"}, dir.path());
  if (p.wait_for_text("^X", 0, 10.0) < 0) return NAN;
  return wakeups_per_second(p, seconds);
}

}  // namespace

int main() {
  const double seconds = idle_seconds();
  std::vector<State> states = {
      {"main menu", " ", "Press FIRST LETTER"},
      {"Y/N question", "w", "Is this correct"},
      {"date line", "n", "Enter new date"},
      {"editor", "12-25-93\r", "Enter Text Now"},
      // Keys typed: one wake-up saves them a second later; the wait after it costs nothing.
      {"editor, keys saved", "typed", "typed", 1.2},
      {"\"Press a key\" notice", "x\x1b", "File saved."},
  };
  run_diary(states, seconds);
  const std::string nano = find_nano();
  const double nano_wakeups = nano.empty() ? NAN : run_nano(nano, seconds);
  std::printf("idle wake-ups per second over %.0f s (context switches, /proc/<pid>/status)\n",
              seconds);
  for (const State& state : states)
    std::printf("  quillbox %-24s %8.2f\n", state.name, state.wakeups);
  std::printf("  nano     %-24s %8.2f%s\n", "editor", nano_wakeups,
              nano.empty() ? "  (GNU nano not found)" : "");
  return 0;
}
