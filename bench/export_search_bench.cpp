// quillbox export and search beside cat and grep -ri on the same diary in the same run: 10,000
// days of 2 KB each, every output drained through a pipe; then the memory that an export takes
// for one huge day file and for a huge index. Reports times and ratios; asserts nothing.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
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
#include "cli/search_days.h"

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

std::string date_of(int n) {
  char date[16];
  std::snprintf(date, sizeof date, "%02d-%02d-%02d", n / 10000 % 100, n / 100 % 100, n % 100);
  return date;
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

// Runs a program found on PATH with its output drained; `max_rss_kb` gets the child's peak.
Timed time_program(const std::vector<std::string>& argv, long* max_rss_kb = nullptr) {
  Drain drain;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, drain.write_end(), 1);
  std::vector<char*> args;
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
  struct rusage usage;
  ::wait4(pid, &status, 0, &usage);
  const std::uint64_t bytes = drain.finish();
  if (max_rss_kb) *max_rss_kb = usage.ru_maxrss;
  return {std::chrono::duration<double>(Clock::now() - start).count(), bytes};
}

// The peak memory of a child that runs `run` in-process.
long child_max_rss_kb(const std::function<void()>& run) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    run();
    ::_exit(0);
  }
  int status;
  struct rusage usage;
  ::wait4(pid, &status, 0, &usage);
  return usage.ru_maxrss;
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

void small_days(const fs::path& dir) {
  fs::create_directories(dir);
  std::string index;
  std::vector<std::string> paths;
  for (int n = 0; n < kDays; ++n) {
    const std::string date = date_of(n);
    index += date + "\r\n";
    std::ofstream(dir / date, std::ios::binary) << typed_day(static_cast<std::uint32_t>(n));
    paths.push_back((dir / date).string());
  }
  std::ofstream(dir / "QLDATES.LST", std::ios::binary) << index;

  std::vector<std::string> cat = {"cat"};
  cat.insert(cat.end(), paths.begin(), paths.end());
  quillbox::ExportRequest text{false, dir.string(), {}};
  quillbox::ExportRequest json{true, dir.string(), {}};
  quillbox::SearchRequest search{dir.string(), "letter"};

  std::printf("%d days of %zu bytes, best of %d rounds, outputs drained through a pipe\n", kDays,
              kDaySize, kRounds);
  const Timed cat_time = best(kRounds, [&] { return time_program(cat); });
  const Timed grep_time = best(kRounds, [&] {
    return time_program({"grep", "-ri", "letter", dir.string()});
  });
  const Timed export_time = best(kRounds, [&] {
    return time_in_process([&](int fd) { return quillbox::export_days(text, fd, 2); });
  });
  const Timed json_time = best(kRounds, [&] {
    return time_in_process([&](int fd) { return quillbox::export_days(json, fd, 2); });
  });
  const Timed search_time = best(kRounds, [&] {
    return time_in_process([&](int fd) { return quillbox::search_days(search, fd, 2); });
  });
  line("cat of the day files", cat_time, cat_time.seconds);
  line("export (text)", export_time, cat_time.seconds);
  line("export --json", json_time, cat_time.seconds);
  line("grep -ri letter", grep_time, grep_time.seconds);
  line("search letter", search_time, grep_time.seconds);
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
  quillbox::ExportRequest day_request{false, dir.string(), {"01-01-94"}};
  const int null_fd = ::open("/dev/null", O_WRONLY);
  long idle = child_max_rss_kb([] {});
  const auto start = Clock::now();
  long day_rss = child_max_rss_kb([&] { quillbox::export_days(day_request, null_fd, 2); });
  const double day_seconds = std::chrono::duration<double>(Clock::now() - start).count();
  quillbox::ExportRequest index_request{false, dir.string(), {}};
  const auto index_start = Clock::now();
  long index_rss = child_max_rss_kb([&] {
    quillbox::ExportRequest none_day{false, dir.string(), {}};
    fs::rename(dir / "01-01-94", dir / "01-01-94.big");
    std::ofstream(dir / "01-01-94") << "x";
    quillbox::export_days(index_request, null_fd, 2);
  });
  const double index_seconds = std::chrono::duration<double>(Clock::now() - index_start).count();
  ::close(null_fd);
  std::printf("\nmemory: the benchmark's own peak before %ld KB (a fork of it)\n", idle);
  std::printf("export of one day file of %zu MB: peak %ld KB, %.2f s (%.0f MB/s)\n", kHugeDay >> 20,
              day_rss, day_seconds, static_cast<double>(kHugeDay) / 1e6 / day_seconds);
  std::printf(
      "export over an index of 100 MB (10,000,000 lines of one date): peak %ld KB, %.2f s\n",
      index_rss, index_seconds);
}

}  // namespace

int main() {
  char pattern[] = "/tmp/quillbox-export-bench-XXXXXX";
  const char* made = ::mkdtemp(pattern);
  if (!made) return 1;
  const fs::path root = made;
  small_days(root / "days");
  if (!std::getenv("QUILLBOX_BENCH_SMALL_ONLY")) huge_files(root / "huge");
  fs::remove_all(root);
  return 0;
}
