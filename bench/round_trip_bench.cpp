// quillbox export, import into an empty folder and export again, in the program's own
// functions: 10,000 days of 2 KB of typing (words, Enter, corrections), as text and as JSON. The
// times of each step, import beside export (its peer: the same days the other way), the size of
// the export, the peak memory, and whether the two exports are the same bytes. Reports; asserts
// nothing.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "cli/export_days.h"
#include "cli/write_days.h"
#include "day_text.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kDays = 10000;
constexpr std::size_t kDaySize = 2048;

std::string make_diary(const fs::path& dir) {
  fs::create_directories(dir);
  std::string index;
  for (int day = 0; day < kDays; ++day) {
    char date[32];
    std::snprintf(date, sizeof date, "%02d-%02d-%02d", day % 12 + 1, day / 12 % 28 + 1,
                  day / 336 % 100);  // 100 years of 336 days: every date once
    index += std::string(date) + "\r\n";
    std::ofstream(dir / date, std::ios::binary)
        << bench::typed_day(static_cast<std::uint32_t>(day), kDaySize, true);
  }
  std::ofstream(dir / "QLDATES.LST", std::ios::binary) << index;
  return dir.string();
}

// Runs `step` with a descriptor of a fresh file; returns the seconds and the file's bytes.
double timed(const std::function<void(int fd)>& step, std::string* bytes = nullptr) {
  std::FILE* file = std::tmpfile();
  const auto start = Clock::now();
  step(fileno(file));
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (bytes) {
    std::rewind(file);
    char buffer[65536];
    std::size_t n;
    bytes->clear();
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
      bytes->append(buffer, n);
  }
  std::fclose(file);
  return seconds;
}

std::string export_of(const std::string& dir, bool json, double& seconds) {
  quillbox::cli::ExportRequest request;
  request.dir = dir;
  request.json = json;
  std::string out;
  seconds = timed([&](int fd) { quillbox::cli::export_days(request, fd, 2); }, &out);
  return out;
}

}  // namespace

int main() {
  char pattern[] = "/tmp/quillbox-round-trip-XXXXXX";
  const fs::path work = ::mkdtemp(pattern);
  const std::string original = make_diary(work / "original");
  std::printf("%d days of %zu bytes\n", kDays, kDaySize);
  for (const bool json : {false, true}) {
    double first_seconds = 0;
    const std::string first = export_of(original, json, first_seconds);
    const fs::path copy = work / (json ? "copy-json" : "copy-text");
    fs::create_directories(copy);
    std::FILE* input = std::tmpfile();
    std::fwrite(first.data(), 1, first.size(), input);
    std::fflush(input);
    std::rewind(input);
    const double import_seconds = timed([&](int) {
      quillbox::cli::ImportRequest request;
      request.dir = copy.string();
      quillbox::cli::import_days(request, fileno(input), 2);
    });
    std::fclose(input);
    double second_seconds = 0;
    const std::string second = export_of(copy.string(), json, second_seconds);
    std::printf(
        "%-4s: export %.2f s (%zu bytes), import %.2f s (%.1fx the export), export again %.2f s: "
        "%s\n",
        json ? "JSON" : "text", first_seconds, first.size(), import_seconds,
        import_seconds / first_seconds, second_seconds,
        second == first ? "the same bytes" : "DIFFERENT BYTES");
  }
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("peak memory: %ld KiB\n", usage.ru_maxrss);
  fs::remove_all(work);
  return 0;
}
