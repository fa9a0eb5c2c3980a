// quillbox export, import into an empty folder and export again, in the program's own
// functions: 10,000 days of 2 KB of typing (words, Enter, corrections), as text and as JSON. The
// times of each step, import beside export (its peer: the same days the other way), the size of
// the export, the peak memory, and whether the two exports are the same bytes. Of the import's
// time, the reading of the input alone (the same reader run by itself) and the time its syncs
// waited (the syncs of the file system wait for whatever else is unsaved on the disk, which on
// a shared machine moves a lot; what the benchmark wrote itself is synced before the import).
// Reports; asserts nothing.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "cli/day_import.h"
#include "cli/export_days.h"
#include "cli/write_days.h"
#include "day_text.h"
#include "files/host_files.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kDays = 10000;
constexpr std::size_t kDaySize = 2048;

std::string make_diary(const fs::path& dir) {
  fs::create_directories(dir);
  std::string index;
  for (int day = 0; day < kDays; ++day) {
    const std::string date = bench::calendar_date_of(day);
    index += date + "\r\n";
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

// The host's own file calls, with the time spent in the syncs counted.
class TimedSyncs final : public quillbox::HostFiles {
 public:
  double seconds = 0;

  int open(const std::string& path, int flags, mode_t perms) override {
    return host_.open(path, flags, perms);
  }
  ssize_t read(int fd, void* into, std::size_t count) override {
    return host_.read(fd, into, count);
  }
  ssize_t pread(int fd, void* into, std::size_t count, off_t offset) override {
    return host_.pread(fd, into, count, offset);
  }
  ssize_t pwrite(int fd, const void* from, std::size_t count, off_t offset) override {
    return host_.pwrite(fd, from, count, offset);
  }
  int ftruncate(int fd, off_t length) override { return host_.ftruncate(fd, length); }
  int fstat(int fd, struct stat& st) override { return host_.fstat(fd, st); }
  int flock(int fd, int operation) override { return host_.flock(fd, operation); }
  int fsync(int fd) override {
    return timed([&] { return host_.fsync(fd); });
  }
  int fdatasync(int fd) override {
    return timed([&] { return host_.fdatasync(fd); });
  }
  int sync_file_system(int fd) override {
    return timed([&] { return host_.sync_file_system(fd); });
  }
  int close(int fd) override { return host_.close(fd); }
  int rename(const std::string& from, const std::string& to) override {
    return host_.rename(from, to);
  }
  int unlink(const std::string& path) override { return host_.unlink(path); }

 private:
  int timed(const std::function<int()>& sync) {
    const auto start = Clock::now();
    const int result = sync();
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    return result;
  }
  quillbox::HostFiles& host_ = quillbox::host_file_calls();
};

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
    // What the benchmark itself wrote (the diary, the input) reaches the disk first: the
    // import's sync is to wait for the import's own files only.
    ::sync();
    TimedSyncs syncs;
    const double import_seconds = timed([&](int) {
      quillbox::cli::ImportRequest request;
      request.dir = copy.string();
      request.host = &syncs;
      quillbox::cli::import_days(request, fileno(input), 2);
    });
    std::fclose(input);
    const auto read_start = Clock::now();
    const std::size_t days_read = quillbox::cli::read_export(first).days.size();
    const double read_seconds = std::chrono::duration<double>(Clock::now() - read_start).count();
    double second_seconds = 0;
    const std::string second = export_of(copy.string(), json, second_seconds);
    std::printf(
        "%-4s: export %.2f s (%zu bytes), import %.2f s (%.1fx the export), export again %.2f s: "
        "%s\n",
        json ? "JSON" : "text", first_seconds, first.size(), import_seconds,
        import_seconds / first_seconds, second_seconds,
        second == first ? "the same bytes" : "DIFFERENT BYTES");
    std::printf(
        "      of the import: reading %zu days %.2f s, syncs %.2f s; without the syncs %.2f s "
        "(%.1fx the export)\n",
        days_read, read_seconds, syncs.seconds, import_seconds - syncs.seconds,
        (import_seconds - syncs.seconds) / first_seconds);
  }
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("peak memory: %ld KiB\n", usage.ru_maxrss);
  fs::remove_all(work);
  return 0;
}
