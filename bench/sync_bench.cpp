// quillbox sync over a diary of 10,000 days of 2 KB kept in git: a bare remote and two clones,
// each with 100 new days written and one shared day written on both, synced in turn (the first
// sends, the second merges and sends, the first takes the merge). Beside it, the same exchange
// done by git alone (add, commit, fetch, merge, push) on a copy of the same repositories, with
// git's own merge: the floor that sync's own work (its checks, the merge driver, the modes)
// adds to. And what the repository grows by per day written and per sync, and what it holds
// after `git gc`.
// Reports; asserts nothing.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "day_text.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kDays = 10000;
constexpr int kNewDays = 100;
constexpr std::size_t kDaySize = 2048;

void run(const std::string& command) {
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
}

// Adds days `from` to `to` (exclusive) to the diary in `dir`, as the diary writes them: each a
// day file and an index line; and one more paragraph to day 0, shared by both sides.
void write_days(const fs::path& dir, int from, int to, const std::string& shared) {
  std::ofstream index(dir / "QLDATES.LST", std::ios::binary | std::ios::app);
  for (int day = from; day < to; ++day) {
    index << bench::calendar_date_of(day) << "\r\n";
    std::ofstream(dir / bench::calendar_date_of(day), std::ios::binary)
        << bench::typed_day(static_cast<std::uint32_t>(day), kDaySize, false);
  }
  std::ofstream(dir / bench::calendar_date_of(0), std::ios::binary | std::ios::app) << shared;
}

double seconds(const std::string& command) {
  const auto start = Clock::now();
  run(command);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::uintmax_t objects_size(const fs::path& repo) {
  std::uintmax_t total = 0;
  for (const auto& entry : fs::recursive_directory_iterator(repo / "objects")) {
    if (entry.is_regular_file()) total += entry.file_size();
  }
  return total;
}

std::string quoted(const fs::path& path) {
  return "'" + path.string() + "'";
}

// A diary of kDays days in git: a bare remote and two clones a and b, synced; and the same
// again as ga, gb and remote-git.git, for git alone.
void set_up(const fs::path& root, const std::string& q) {
  run("git init -q --bare " + quoted(root / "remote.git") + " && git init -q " +
      quoted(root / "a"));
  write_days(root / "a", 0, kDays, "");
  run("cd " + quoted(root / "a") + " && git remote add origin " + quoted(root / "remote.git") +
      " && " + q + " sync >/dev/null");
  run("git clone -q " + quoted(root / "remote.git") + " " + quoted(root / "b") + " && cd " +
      quoted(root / "b") + " && " + q + " sync >/dev/null");
  run("cp -a " + quoted(root / "remote.git") + " " + quoted(root / "remote-git.git") +
      " && cp -a " + quoted(root / "a") + " " + quoted(root / "ga") + " && cp -a " +
      quoted(root / "b") + " " + quoted(root / "gb"));
  for (const char* side : {"ga", "gb"}) {
    run("cd " + quoted(root / side) + " && git remote set-url origin " +
        quoted(root / "remote-git.git"));
  }
}

// The times of one exchange: a sends, b merges and sends, a takes the merge.
struct Exchange {
  double a_sends = 0;
  double b_merges = 0;
  double a_takes = 0;
};

Exchange exchange(const fs::path& root, const std::string& a, const std::string& b,
                  const std::string& step) {
  Exchange times;
  times.a_sends = seconds("cd " + quoted(root / a) + step);
  times.b_merges = seconds("cd " + quoted(root / b) + step);
  times.a_takes = seconds("cd " + quoted(root / a) + step);
  return times;
}

// Each side writes `count` new days (from `first`) and a paragraph to the shared day.
void write_on_both(const fs::path& root, int first, int count, bool by_git_too) {
  for (const char* side : {"a", "ga"}) {
    if (by_git_too || side[0] == 'a') write_days(root / side, first, first + count, "\rOn a.");
  }
  for (const char* side : {"b", "gb"}) {
    if (by_git_too || side[0] == 'b')
      write_days(root / side, first + count, first + 2 * count, "\rOn b.");
  }
}

}  // namespace

int main() {
  const fs::path root =
      fs::temp_directory_path() / ("quillbox-sync-bench-" + std::to_string(::getpid()));
  fs::create_directories(root);
  const std::string q = "'" + std::string(QUILLBOX_BINARY) + "'";
  // No identity and no global configuration: a home of the benchmark's own.
  ::setenv("HOME", root.c_str(), 1);
  ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
  set_up(root, q);
  const std::string sync = " && " + q + " sync >/dev/null";
  const std::string by_hand =
      " && git add -A . && git -c user.name=x -c user.email=x@x commit -qm d >/dev/null && git "
      "fetch -q origin && git -c user.name=x -c user.email=x@x merge -q --no-edit origin/master "
      ">/dev/null 2>&1; git push -q origin HEAD >/dev/null 2>&1; true";

  const std::uintmax_t before = objects_size(root / "remote.git");
  write_on_both(root, kDays, kNewDays, true);
  const Exchange synced = exchange(root, "a", "b", sync);
  const Exchange git_alone = exchange(root, "ga", "gb", by_hand);
  const std::uintmax_t after = objects_size(root / "remote.git");
  // One new day on each side: what a sync costs the repository beyond the days it carries.
  write_on_both(root, kDays + 2 * kNewDays, 1, false);
  const Exchange one_day = exchange(root, "a", "b", sync);
  const std::uintmax_t after_one = objects_size(root / "remote.git");
  run("git -C " + quoted(root / "remote.git") + " gc -q");
  const std::uintmax_t packed = objects_size(root / "remote.git");

  std::printf("sync of %d days, %d new on each side and one day written on both:\n", kDays,
              kNewDays);
  std::printf("  the first side sends:          %.2f s   (git alone: %.2f s)\n", synced.a_sends,
              git_alone.a_sends);
  std::printf("  the second merges and sends:   %.2f s   (git alone, conflicting: %.2f s)\n",
              synced.b_merges, git_alone.b_merges);
  std::printf("  the first takes the merge:     %.2f s   (git alone: %.2f s)\n", synced.a_takes,
              git_alone.a_takes);
  std::printf("  one new day on each side:      %.2f s, %.2f s, %.2f s\n", one_day.a_sends,
              one_day.b_merges, one_day.a_takes);
  const double kb = 1024.0;
  std::printf(
      "  the remote grew by %.0f KB for the 200 days (%.1f KB per day written), by %.0f KB "
      "for the exchange of one day each; after git gc it holds %.2f KB a day\n",
      static_cast<double>(after - before) / kb,
      static_cast<double>(after - before) / kb / (2 * kNewDays),
      static_cast<double>(after_one - after) / kb,
      static_cast<double>(packed) / kb / (kDays + 2 * kNewDays + 2));
  const bool same = std::system(("cmp -s " + quoted(root / "a" / "QLDATES.LST") + " " +
                                 quoted(root / "b" / "QLDATES.LST"))
                                    .c_str()) == 0;
  std::printf("  the two indexes the same after the sync: %s\n", same ? "yes" : "NO");
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return 0;
}
