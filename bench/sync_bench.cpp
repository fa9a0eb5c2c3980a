// quillbox sync over a diary of 10,000 days of 2 KB kept in git: a bare remote and two clones,
// each with 100 new days written and one shared day written on both, synced in turn (the first
// sends, the second merges and sends, the first takes the merge). Beside it, the same exchange
// done by git alone (add, commit, fetch, merge, push) on a copy of the same repositories, with
// git's own merge: the floor that sync's own work (its checks, the merge driver, the modes)
// adds to. And what the repository grows by per day written, before and after `git gc`.
// Reports; asserts nothing.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kDays = 10000;
constexpr int kNewDays = 100;
constexpr std::size_t kDaySize = 2048;

std::string typed_day(std::uint32_t seed) {
  static const char* const words[] = {"snow", "walked", "the",  "dog", "Letter", "from",
                                      "Anna", "today",  "rain", "and", "work",   "caf\x82"};
  std::string text;
  std::uint32_t state = seed * 2654435761u + 1;
  const auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  while (text.size() < kDaySize) {
    text += words[next() % 12];
    text += next() % 10 == 0 ? '\r' : ' ';
  }
  text.resize(kDaySize);
  return text;
}

std::string date_of(int day) {
  char date[32];
  std::snprintf(date, sizeof date, "%02d-%02d-%02d", day % 12 + 1, day / 12 % 28 + 1,
                day / 336 % 100);
  return date;
}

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
    index << date_of(day) << "\r\n";
    std::ofstream(dir / date_of(day), std::ios::binary)
        << typed_day(static_cast<std::uint32_t>(day));
  }
  std::ofstream(dir / date_of(0), std::ios::binary | std::ios::app) << shared;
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

}  // namespace

int main() {
  const fs::path root =
      fs::temp_directory_path() / ("quillbox-sync-bench-" + std::to_string(::getpid()));
  fs::create_directories(root);
  const std::string r = root.string();
  const std::string q = QUILLBOX_BINARY;
  // No identity and no global configuration: a home of the benchmark's own.
  ::setenv("HOME", r.c_str(), 1);
  ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
  run("git init -q --bare '" + r + "/remote.git' && git init -q '" + r + "/a'");
  write_days(root / "a", 0, kDays, "");
  run("cd '" + r + "/a' && git remote add origin '" + r + "/remote.git' && '" + q +
      "' sync >/dev/null");
  run("git clone -q '" + r + "/remote.git' '" + r + "/b' && cd '" + r + "/b' && '" + q +
      "' sync >/dev/null");
  // The floor's copies, taken before either side writes.
  run("cp -a '" + r + "/remote.git' '" + r + "/remote-git.git' && cp -a '" + r + "/a' '" + r +
      "/ga' && cp -a '" + r + "/b' '" + r + "/gb'");
  run("cd '" + r + "/ga' && git remote set-url origin '" + r + "/remote-git.git'");
  run("cd '" + r + "/gb' && git remote set-url origin '" + r + "/remote-git.git'");
  const std::uintmax_t before = objects_size(root / "remote.git");
  for (const char* side : {"a", "ga"})
    write_days(root / side, kDays, kDays + kNewDays, "\rWritten on a.");
  for (const char* side : {"b", "gb"})
    write_days(root / side, kDays + kNewDays, kDays + 2 * kNewDays, "\rWritten on b.");

  const std::string sync = "' && '" + q + "' sync >/dev/null";
  const double a_sends = seconds("cd '" + r + "/a" + sync);
  const double b_merges = seconds("cd '" + r + "/b" + sync);
  const double a_takes = seconds("cd '" + r + "/a" + sync);
  const std::uintmax_t after = objects_size(root / "remote.git");
  run("git -C '" + r + "/remote.git' gc -q");
  const std::uintmax_t packed_after = objects_size(root / "remote.git");

  const std::string by_hand =
      "' && git add -A . && git -c user.name=x -c user.email=x@x commit -qm d >/dev/null && git "
      "fetch -q "
      "origin && git -c user.name=x -c user.email=x@x merge -q --no-edit origin/master "
      ">/dev/null 2>&1; git push -q origin HEAD >/dev/null 2>&1";
  const double ga = seconds("cd '" + r + "/ga" + by_hand + "; true");
  const double gb = seconds("cd '" + r + "/gb" + by_hand + "; true");
  const double ga2 = seconds("cd '" + r + "/ga" + by_hand + "; true");

  std::printf("sync of %d days, %d new on each side and one day written on both:\n", kDays,
              kNewDays);
  std::printf("  the first side sends:                  %.2f s   (git alone: %.2f s)\n", a_sends,
              ga);
  std::printf(
      "  the second merges and sends:           %.2f s   (git alone, conflicting: %.2f s)\n",
      b_merges, gb);
  std::printf("  the first takes the merge:             %.2f s   (git alone: %.2f s)\n", a_takes,
              ga2);
  std::printf(
      "  the remote grew by %.0f KB in all, %.1f KB per day written (the whole remote "
      "after git gc: %.2f KB a day, for %d days)\n",
      static_cast<double>(after - before) / 1024.0,
      static_cast<double>(after - before) / 1024.0 / (2 * kNewDays),
      static_cast<double>(packed_after) / 1024.0 / (kDays + 2 * kNewDays), kDays + 2 * kNewDays);
  const bool same =
      std::system(("cmp -s '" + r + "/a/QLDATES.LST' '" + r + "/b/QLDATES.LST'").c_str()) == 0;
  std::printf("  the two indexes the same after the sync: %s\n", same ? "yes" : "NO");
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return 0;
}
