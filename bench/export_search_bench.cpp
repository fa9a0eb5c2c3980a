// quillbox export and search beside cat, grep -ri and rg -i on the same diary in the same run:
// 10,000 days of 2 KB each, every output drained through a pipe; then the memory that an export
// takes for one huge day file and for huge indexes (one date over and over, ten million that
// differ, one line of 1 GB). Reports times and ratios; asserts nothing.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "cli/export_days.h"
#include "day_text.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kDays = 10000;
constexpr std::size_t kDaySize = 2048;
constexpr int kRounds = 5;

// A day's typing from a fixed seed: words, Enter now and then, a few corrections.
std::string typed_day(std::uint32_t seed) {
  static const char* const words[] = {"snow", "walked", "the",  "dog", "Letter", "from",
                                      "Anna", "today",  "rain", "and", "work",   "late"};
  std::string text;
  std::uint32_t state = seed * 2654435761u + 1;
  const auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  std::size_t column = 0;
  while (text.size() < kDaySize) {
    const std::string word = words[next() % 12];
    text += word;
    column += word.size() + 1;
    if (next() % 20 == 0) text += "x\x1d";  // a typing error, erased
    if (column > 60) {
      text += '\r';
      column = 0;
    } else {
      text += ' ';
    }
  }
  text.resize(kDaySize);
  return text;
}

// Reads a pipe to its end on a thread of its own; the count of bytes is the output's size.
class Drain {
 public:
  Drain() {
    if (::pipe(ends_) != 0) std::abort();
    reader_ = std::thread([this] {
      char buffer[1 << 16];
      ssize_t n;
      while ((n = ::read(ends_[0], buffer, sizeof buffer)) > 0)
        bytes_ += static_cast<std::uint64_t>(n);
    });
  }
  int write_end() const { return ends_[1]; }
  std::uint64_t finish() {
    ::close(ends_[1]);
    reader_.join();
    ::close(ends_[0]);
    return bytes_;
  }

 private:
  int ends_[2];
  std::thread reader_;
  std::uint64_t bytes_ = 0;
};

struct Timed {
  double seconds;
  std::uint64_t bytes;
};

Timed time_in_process(const std::function<int(int out_fd)>& run) {
  Drain drain;
  const auto start = Clock::now();
  run(drain.write_end());
  const std::uint64_t bytes = drain.finish();
  return {std::chrono::duration<double>(Clock::now() - start).count(), bytes};
}

// The peak resident memory of a running process's own image (VmHWM), in KB; 0 once it is gone.
long peak_of(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

// Runs a program found on PATH with its output drained. With `peak_kb` its memory is looked at
// every few milliseconds while it runs (the peak of its own image after exec: the rusage of a
// spawned child would also count the memory of the process that spawned it). With `quiet` its
// messages go to /dev/null.
Timed time_program(const std::vector<std::string>& argv, long* peak_kb = nullptr,
                   bool quiet = false) {
  Drain drain;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, drain.write_end(), 1);
  if (quiet) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const auto start = Clock::now();
  pid_t pid;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", args[0]);
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  int status;
  if (peak_kb) {
    *peak_kb = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      *peak_kb = std::max(*peak_kb, peak_of(pid));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  } else {
    ::waitpid(pid, &status, 0);
  }
  const std::uint64_t bytes = drain.finish();
  return {std::chrono::duration<double>(Clock::now() - start).count(), bytes};
}

Timed best(int rounds, const std::function<Timed()>& run) {
  Timed fastest{1e9, 0};
  for (int i = 0; i < rounds; ++i) {
    const Timed t = run();
    if (t.seconds < fastest.seconds) fastest = t;
  }
  return fastest;
}

void line(const char* what, const Timed& t, double base) {
  std::printf("%-34s %8.1f ms %10.2f MB out   %5.2fx\n", what, t.seconds * 1000,
              static_cast<double>(t.bytes) / 1e6, t.seconds / base);
}

// The search beside ripgrep, which searches on every processor as the diary's search of a plain
// diary does: the same two words over the same folder.
void search_beside_rg(const std::string& folder, const Timed& search_time,
                      const Timed& search_none) {
  const Timed rg_time = best(kRounds, [&] { return time_program({"rg", "-i", "letter", folder}); });
  const Timed rg_none = best(kRounds, [&] { return time_program({"rg", "-i", "zebra", folder}); });
  line("rg -i letter", rg_time, rg_time.seconds);
  line("search letter", search_time, rg_time.seconds);
  line("rg -i zebra (no match)", rg_none, rg_none.seconds);
  line("search zebra (no match)", search_none, rg_none.seconds);
  const double worst =
      std::max(search_time.seconds / rg_time.seconds, search_none.seconds / rg_none.seconds);
  std::printf("target: search within 1.0x of rg -i, matching or not: %s\n",
              worst <= 1.0 ? "met" : "MISSED");
}

void small_days(const fs::path& dir) {
  fs::create_directories(dir);
  std::string index;
  std::vector<std::string> paths;
  for (int n = 0; n < kDays; ++n) {
    const std::string date = bench::date_of(n);
    index += date + "\r\n";
    std::ofstream(dir / date, std::ios::binary) << typed_day(static_cast<std::uint32_t>(n));
    paths.push_back((dir / date).string());
  }
  std::ofstream(dir / "QLDATES.LST", std::ios::binary) << index;

  std::vector<std::string> cat = {"cat"};
  cat.insert(cat.end(), paths.begin(), paths.end());
  const std::string binary = QUILLBOX_BINARY;
  const std::string folder = dir.string();

  std::printf("%d days of %zu bytes, best of %d rounds, outputs drained through a pipe\n", kDays,
              kDaySize, kRounds);
  const Timed cat_time = best(kRounds, [&] { return time_program(cat); });
  const Timed grep_time = best(kRounds, [&] {
    return time_program({"grep", "-ri", "letter", folder});
  });
  const Timed export_time = best(kRounds, [&] {
    return time_program({binary, "export", "-C", folder});
  });
  const Timed json_time = best(kRounds, [&] {
    return time_program({binary, "export", "--json", "-C", folder});
  });
  const Timed search_time = best(kRounds, [&] {
    return time_program({binary, "search", "-C", folder, "letter"});
  });
  // A word that no day holds: the whole work of the search with nothing to write.
  const Timed grep_none = best(kRounds, [&] {
    return time_program({"grep", "-ri", "zebra", folder});
  });
  const Timed search_none = best(kRounds, [&] {
    return time_program({binary, "search", "-C", folder, "zebra"});
  });
  quillbox::cli::ExportRequest text;
  text.dir = folder;
  const Timed in_process = best(kRounds, [&] {
    return time_in_process([&](int fd) { return quillbox::cli::export_days(text, fd, 2); });
  });
  line("cat of the day files", cat_time, cat_time.seconds);
  line("export (text)", export_time, cat_time.seconds);
  line("export --json", json_time, cat_time.seconds);
  line("export (text), in this process", in_process, cat_time.seconds);
  line("grep -ri letter", grep_time, grep_time.seconds);
  line("search letter", search_time, grep_time.seconds);
  line("grep -ri zebra (no match)", grep_none, grep_none.seconds);
  line("search zebra (no match)", search_none, grep_none.seconds);
  const double worst =
      std::max(search_time.seconds / grep_time.seconds, search_none.seconds / grep_none.seconds);
  std::printf("target: search within 1.3x of grep -ri, matching or not: %s\n",
              worst <= 1.3 ? "met" : "MISSED");
  search_beside_rg(folder, search_time, search_none);
}

// Indexes that would grow the memory of a reader that holds what it reads: ten million items
// that differ, each said on standard error (no file name, so that the opens cost no time), and
// one item of 1 GB with no line end.
void hostile_indexes(const fs::path& dir) {
  const std::string binary = QUILLBOX_BINARY;
  const std::string folder = dir.string();
  constexpr int kDistinct = 10000000;
  {
    std::ofstream index(dir / "QLDATES.LST", std::ios::binary | std::ios::trunc);
    std::string lines;
    char line[16];
    for (int i = 0; i < kDistinct; ++i) {
      std::snprintf(line, sizeof line, "%07d*\r\n", i);
      lines += line;
      if (lines.size() >= (1u << 20)) {
        index << lines;
        lines.clear();
      }
    }
    index << lines;
  }
  long distinct_rss = 0;
  const Timed distinct = time_program({binary, "export", "-C", folder}, &distinct_rss, true);
  constexpr std::size_t kLine = std::size_t{1} << 30;
  {
    std::ofstream index(dir / "QLDATES.LST", std::ios::binary | std::ios::trunc);
    const std::string piece(1u << 20, 'x');
    for (std::size_t written = 0; written < kLine; written += piece.size())
      index << piece;
  }
  long line_rss = 0;
  const Timed line = time_program({binary, "export", "-C", folder}, &line_rss, true);
  long search_rss = 0;
  const Timed found = time_program({binary, "search", "-C", folder, "x"}, &search_rss, true);
  std::printf("export over an index of %d distinct lines, none a file name: peak %ld KB, %.2f s\n",
              kDistinct, distinct_rss, distinct.seconds);
  std::printf(
      "export over an index of one line of %zu MB without a line end: peak %ld KB, %.2f s\n",
      kLine >> 20, line_rss, line.seconds);
  std::printf("search over the same index: peak %ld KB, %.2f s\n", search_rss, found.seconds);
}

void huge_files(const fs::path& dir) {
  fs::create_directories(dir);
  constexpr std::size_t kHugeDay = 512u << 20;
  {
    std::ofstream day(dir / "01-01-94", std::ios::binary);
    const std::string piece = typed_day(7);
    for (std::size_t written = 0; written < kHugeDay; written += piece.size())
      day << piece;
  }
  // An index of 100 MB: one date over and over, each a line.
  {
    std::ofstream index(dir / "QLDATES.LST", std::ios::binary);
    const std::string lines = [] {
      std::string text;
      for (int i = 0; i < 1000; ++i)
        text += "01-01-94\r\n";
      return text;
    }();
    for (int i = 0; i < 10000; ++i)
      index << lines;
  }
  const std::string binary = QUILLBOX_BINARY;
  const std::string folder = dir.string();
  long day_rss = 0;
  const Timed day = time_program({binary, "export", "-C", folder, "01-01-94"}, &day_rss);
  const Timed cat_day = time_program({"cat", (dir / "01-01-94").string()});
  long search_rss = 0;
  const Timed found = time_program({binary, "search", "-C", folder, "letter"}, &search_rss);
  // The same index with a day file of one byte: the index alone is measured.
  fs::rename(dir / "01-01-94", dir / "01-01-94.big");
  std::ofstream(dir / "01-01-94") << "x";
  long index_rss = 0;
  const Timed index = time_program({binary, "export", "-C", folder}, &index_rss);
  std::printf("\n");
  std::printf("export of one day file of %zu MB: peak %ld KB, %.2f s (%.0f MB/s), %.1f MB out\n",
              kHugeDay >> 20, day_rss, day.seconds,
              static_cast<double>(kHugeDay) / 1e6 / day.seconds,
              static_cast<double>(day.bytes) / 1e6);
  std::printf("cat of the same day file: %.2f s\n", cat_day.seconds);
  std::printf("search of the same day: peak %ld KB, %.2f s\n", search_rss, found.seconds);
  std::printf(
      "export over an index of 100 MB (10,000,000 lines of one date): peak %ld KB, %.2f s\n",
      index_rss, index.seconds);
  hostile_indexes(dir);
}

}  // namespace

// With the argument "days", only the 10,000 days.
int main(int argc, char** argv) {
  char pattern[] = "/tmp/quillbox-export-bench-XXXXXX";
  const char* made = ::mkdtemp(pattern);
  if (!made) return 1;
  const fs::path root = made;
  small_days(root / "days");
  if (argc < 2 || std::string(argv[1]) != "days") huge_files(root / "huge");
  fs::remove_all(root);
  return 0;
}
