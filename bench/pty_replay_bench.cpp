// The replay of day files on the real terminal: R for day files of 1 and 10 MiB that stay on one
// page and that turn page after page, from the date's Enter to the end message, with the bytes
// the terminal got meanwhile. Page by page, each page is turned by a key sent as soon as the
// page's output arrives (the diary reads its next key only after it has sent the page), or
// with keys held: every page's key sent at once with the Enter, as a held key queues them. Beside
// each, in the same run, `wc -l` of the same file: the speed of reading it (its start included).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "day_text.h"
#include "pty_diary.h"
#include "pty_harness.h"

namespace {

constexpr int kRounds = 3;
constexpr const char* kDate = "12-25-93";

struct Replay {
  std::vector<double> ms;
  std::size_t bytes = 0;  // of the last round
  std::string note;
};

// From the start of the diary to the date prompt of R, with the day's date typed.
bool to_date_typed(bench::PtyProcess& p) {
  if (p.wait_for_text(bench::kTitleDone, 0, 10.0) < 0) return false;
  p.wait_quiet(0.2, 5.0);
  std::size_t from = p.text().size();
  p.send("R");
  if (p.wait_for_text("Is this correct", from, 5.0) < 0) return false;
  from = p.text().size();
  p.send("n");
  if (p.wait_for_text("Enter new date", from, 5.0) < 0) return false;
  from = p.text().size();
  p.send(kDate);
  if (p.wait_for_text(kDate, from, 5.0) < 0) return false;
  p.wait_quiet(0.2, 3.0);
  return true;
}

// One replay: Enter, a key for every page, the end message. Milliseconds, or NAN.
double replay_once(const std::string& binary, const std::string& day, int turns, bool held,
                   Replay& r) {
  bench::TempDir dir("quillbox-bench-replay");
  quillbox::support::write_file(dir.path() + "/" + kDate, day);
  bench::PtyProcess p({binary}, dir.path());
  if (!to_date_typed(p)) {
    r.note = "the date prompt never appeared";
    return NAN;
  }
  const std::size_t from = p.text().size();
  const std::size_t raw_before = p.raw().size();
  const double t0 = bench::now_seconds();
  p.send(held ? "\r" + std::string(static_cast<std::size_t>(turns), 'x') : "\r");
  for (int i = 0; i < turns && !held; ++i) {
    if (p.pump(10.0) == 0) {
      r.note = "a page never came";
      return NAN;
    }
    p.send("x");
  }
  const double seen = p.wait_for_text("End Of File", from, 60.0);
  if (seen < 0) {
    r.note = "no end message within 60 s";
    return NAN;
  }
  p.wait_quiet(0.2, 3.0);
  r.bytes = p.raw().size() - raw_before;
  bench::quit_after_a_key(p);
  p.wait_exit(5.0);
  return (seen - t0) * 1000.0;
}

// `wc -l` of the file, its output to /dev/null: milliseconds from its start to its end, or NAN.
double wc_once(const std::string& path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::string wc = "wc", lines = "-l", file = path;
  char* argv[] = {wc.data(), lines.data(), file.data(), nullptr};
  const double t0 = bench::now_seconds();
  pid_t pid;
  const int failed = posix_spawnp(&pid, "wc", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return NAN;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return (bench::now_seconds() - t0) * 1000.0;
}

// What starting wc costs: the median of `wc -l` of an empty file.
double wc_start_ms() {
  bench::TempDir dir("quillbox-bench-wc-empty");
  const std::string path = dir.path() + "/empty";
  quillbox::support::write_file(path, "");
  std::vector<double> ms(5);
  for (double& one : ms)
    one = wc_once(path);
  return bench::percentile(ms, 50);
}

Replay replay(const std::string& binary, std::size_t size, bool paged, bool held, double& wc_ms) {
  const std::string day = bench::day_text(size, paged);
  const int turns = bench::page_turns(size, paged);
  Replay r;
  bench::TempDir dir("quillbox-bench-wc");
  const std::string path = dir.path() + "/" + kDate;
  quillbox::support::write_file(path, day);
  std::vector<double> wc;
  for (int round = 0; round < kRounds; ++round) {
    const double ms = replay_once(binary, day, turns, held, r);
    if (!std::isnan(ms)) r.ms.push_back(ms);
    wc.push_back(wc_once(path));
  }
  wc_ms = bench::percentile(wc, 50);
  return r;
}

}  // namespace

int main() {
  const std::string binary = QUILLBOX_BINARY;
  std::printf(
      "pseudo-terminal 80x25: R for a day file, from the date's Enter to \"End Of File\" (median "
      "of %d rounds)\n",
      kRounds);
  std::printf("  %-22s %6s %10s %9s %12s %14s %9s %9s\n", "day file", "pages", "ms", "ms/MiB",
              "bytes sent", "10 MiB / 1 MiB", "wc -l ms", "/ wc -l");
  double median_ms[3][2] = {{NAN, NAN}, {NAN, NAN}, {NAN, NAN}};
  double wc_10_mib[3] = {NAN, NAN, NAN};
  const char* kModes[3] = {"one page", "page by page", "keys held"};
  for (int mode = 0; mode < 3; ++mode) {
    const bool paged = mode > 0;
    for (std::size_t mib : {1u, 10u}) {
      double wc_ms = NAN;
      const Replay r = replay(binary, mib << 20, paged, mode == 2, wc_ms);
      const double ms = r.ms.size() == kRounds ? bench::percentile(r.ms, 50) : NAN;
      median_ms[mode][mib == 10] = ms;
      if (mib == 10) wc_10_mib[mode] = wc_ms;
      char name[40];
      std::snprintf(name, sizeof name, "%zu MiB %s", mib, kModes[mode]);
      const std::string scaling =
          mib == 10 ? bench::ratio_text(ms, median_ms[mode][0] * 10.0) + " per MiB" : "";
      std::printf("  %-22s %6d %10.1f %9.2f %12zu %14s %9.1f %9s%s%s\n", name,
                  bench::page_turns(mib << 20, paged) + 1, ms, ms / static_cast<double>(mib),
                  r.bytes, scaling.c_str(), wc_ms, bench::ratio_text(ms, wc_ms).c_str(),
                  r.note.empty() ? "" : "  ", r.note.c_str());
    }
  }
  std::printf("  (wc -l: from its start to its end; its start alone, of an empty file: %.1f ms)\n",
              wc_start_ms());
  for (int mode : {0, 2}) {
    const double ratio = median_ms[mode][1] / wc_10_mib[mode];
    std::printf("  target for 10 MiB %s: within 10x of wc -l: %s\n", kModes[mode],
                ratio <= 10.0 ? "met" : "MISSED");
  }
  std::printf("  target for 1 MiB on one page: < 100 ms: %s\n",
              median_ms[0][0] < 100.0 ? "met" : "MISSED");
  std::printf("  page by page against one page, per MiB: 1 MiB %s, 10 MiB %s\n",
              bench::ratio_text(median_ms[1][0], median_ms[0][0]).c_str(),
              bench::ratio_text(median_ms[1][1], median_ms[0][1]).c_str());
  return 0;
}
