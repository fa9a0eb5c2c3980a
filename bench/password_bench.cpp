// A locked diary beside a plain one: the unlock (the key derivation, with 10 and with 2,000 days
// in the folder, to show that it costs nothing per day), reading a day of 1 MB and 2,000 days of
// 2 KB through the channels, sealed and plain, storing typed keys block by block, and the echo of
// typed keys in the built diary on a pseudo-terminal, in alternating blocks. Reports medians and
// ratios; asserts nothing.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "day_text.h"
#include "files/files.h"
#include "lock/diary_key.h"
#include "lock/diary_vault.h"
#include "lock/sealed_files.h"
#include "pty_diary.h"
#include "pty_harness.h"
#include "support/bytes_of.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using quillbox::DiaryVault;
using quillbox::Files;
using quillbox::SealedFiles;
using quillbox::support::bytes_of;

// Odd, so that the median is one measured time: of seven sorted times, index 3.
constexpr int kRounds = 7;

// Reads the bytes as they lie on the disk, past the channels and the seam. A file that cannot be
// opened gives an empty string.
std::string whole_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each round runs `work` in full, with whatever it leaves behind for the next round. `rounds` must
// be at least 1, since the middle element is read without a check.
double median_ms(const std::function<void()>& work, int rounds = kRounds) {
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    const auto start = Clock::now();
    work();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// The same size and seed give the same text, so a plain and a locked diary can be filled alike and
// runs can be compared.
std::string typed_text(std::size_t size, std::uint32_t seed) {
  static const char* const words[] = {"snow ", "walked ", "the ", "dog ", "Letter ", "caf\x82 "};
  std::string text;
  // Unsigned arithmetic wraps at 32 bits, which the generator relies on. Seed 0 starts at state 1;
  // the next state is 1103527590, whose upper half is 16838, and 16838 % 6 = 2 picks "the ".
  std::uint32_t state = seed * 2654435761u + 1;
  while (text.size() < size) {
    state = state * 1103515245u + 12345u;
    // The word comes from the upper bits, because the low bits of such a generator repeat after
    // short periods.
    text += words[(state >> 16) % 6];
    if ((state >> 8) % 13 == 0) text += '\r';
  }
  // The loop stops at or past `size`; this cuts the last word so that the length is exact.
  text.resize(size);
  return text;
}

// A fresh folder holding `days` days of `size` bytes each.
fs::path make_diary(const std::string& name, int days, std::size_t size) {
  // The name alone fixes the folder, and an earlier one of that name is wiped first. Two diaries
  // in use together therefore need different names.
  fs::path dir = fs::temp_directory_path() / ("quillbox-password-bench-" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::string index;
  for (int d = 0; d < days; ++d) {
    // The index holds one date a line, ended by CR LF, and each date is also the name of its day's
    // file; both must come from the same `date_of`.
    index += bench::date_of(d) + "\r\n";
    // The stream is a temporary, so the file is written out and closed at the end of the
    // statement. The day number is the seed, so days differ within a folder but match between
    // folders.
    std::ofstream(dir / bench::date_of(d), std::ios::binary)
        << typed_text(size, static_cast<std::uint32_t>(d));
  }
  std::ofstream(dir / "QLDATES.LST", std::ios::binary) << index;
  return dir;
}

// Vault and seam are gone on return, so a caller that wants to read the folder opens it with its
// own pair. A failure is reported and the run goes on.
void lock(const fs::path& dir, quillbox::diary_key::Limits limits) {
  SealedFiles seam;
  DiaryVault vault(seam, dir.string(), limits);
  if (vault.lock(bytes_of("bench password"), nullptr) != 0) std::fprintf(stderr, "lock failed\n");
}

// Reads every day of the index once through the channels on `seam`; the bytes read.
std::size_t read_days(const fs::path& dir, quillbox::HostFiles& seam, int days) {
  // One `Files` serves the whole pass, with channel 1 opened and closed for each day, so the cost
  // of opening is part of the figure.
  Files files(dir.string(), &seam);
  std::size_t total = 0;
  std::vector<char> block(4096);
  for (int d = 0; d < days; ++d) {
    files.open_file("i", 1, bench::date_of(d));
    // A read of 0 bytes ends the day.
    while (std::size_t n = files.read_block(1, block.data(), block.size()))
      total += n;
    files.close_file(1);
  }
  return total;
}

void report_reading(const char* what, int days, std::size_t size) {
  const fs::path plain = make_diary("plain", days, size);
  const fs::path locked = make_diary("locked", days, size);
  // The smallest limits keep the key derivation short; it is not part of what this report times.
  lock(locked, quillbox::diary_key::smallest());
  quillbox::HostFiles& host = quillbox::host_file_calls();
  std::size_t plain_bytes = 0;
  std::size_t locked_bytes = 0;
  // The count is overwritten each round, so what is printed is one pass and not the sum of seven.
  const double plain_ms = median_ms([&] { plain_bytes = read_days(plain, host, days); });
  SealedFiles seam;
  DiaryVault vault(seam, locked.string());
  int error = 0;
  // The unlock happens once, ahead of the clock, and in this order: the check for a lock, then
  // `open`. The reads below go through the same `seam`, so `vault` is kept alive until they are
  // done.
  vault.locked_at_start();
  vault.open(bytes_of("bench password"), error);
  const double locked_ms = median_ms([&] { locked_bytes = read_days(locked, seam, days); });
  std::printf("reading %-22s plain %8.2f ms   locked %8.2f ms   ratio %.2fx   (%zu / %zu bytes)\n",
              what, plain_ms, locked_ms, locked_ms / plain_ms, plain_bytes, locked_bytes);
  fs::remove_all(plain);
  fs::remove_all(locked);
}

void report_unlock(int days) {
  const fs::path dir = make_diary("unlock", days, 256);
  // Locking stays outside the timed work, and the limits chosen here are the ones the printed line
  // names.
  lock(dir, quillbox::diary_key::moderate());
  const double ms = median_ms(
      [&] {
        // A new seam and vault in each round, so that each of the five times a whole unlock from a
        // closed state.
        SealedFiles seam;
        DiaryVault vault(seam, dir.string());
        int error = 0;
        vault.locked_at_start();
        if (vault.open(bytes_of("bench password"), error) != DiaryVault::Opened::ok) {
          std::fprintf(stderr, "unlock failed\n");
        }
      },
      5);
  std::printf("unlock, MODERATE limits, %5d days   %8.1f ms\n", days, ms);
  fs::remove_all(dir);
}

// Locking and removing the password on 2,000 days of 2 KB, and saving a day (W's Esc: the day
// opened for appending, 100 keys, closed) in a locked diary of 2,000 days.
void report_locking_and_saving() {
  const int days = 2000;
  double lock_ms = 0;
  double remove_ms = 0;
  for (int round = 0; round < 3; ++round) {
    const fs::path dir = make_diary("lock-remove", days, 2048);
    SealedFiles seam;
    // The same vault locks and then removes, with no `open` between. The folder is made anew each
    // round, so both steps meet the full 2,000 days.
    DiaryVault vault(seam, dir.string(), quillbox::diary_key::smallest());
    auto start = Clock::now();
    if (vault.lock(bytes_of("bench password"), nullptr) != 0) std::fprintf(stderr, "lock failed\n");
    // Adding a third of each round gives the mean: 300, 330 and 360 ms add 100 + 110 + 120 = 330.
    lock_ms += std::chrono::duration<double, std::milli>(Clock::now() - start).count() / 3;
    start = Clock::now();
    if (vault.remove(nullptr) != 0) std::fprintf(stderr, "remove failed\n");
    remove_ms += std::chrono::duration<double, std::milli>(Clock::now() - start).count() / 3;
    fs::remove_all(dir);
  }
  std::printf("locking 2,000 days of 2 KB  %8.1f ms   removing the password %8.1f ms\n", lock_ms,
              remove_ms);
  const fs::path dir = make_diary("save", days, 2048);
  lock(dir, quillbox::diary_key::smallest());
  SealedFiles seam;
  DiaryVault vault(seam, dir.string());
  int error = 0;
  vault.locked_at_start();
  vault.open(bytes_of("bench password"), error);
  const std::string keys = typed_text(100, 3);
  const double save_ms = median_ms(
      [&] {
        Files files(dir.string(), &seam);
        // Twenty different days are saved per round, which is why the printed figure is divided by
        // 20. The days are not reset, so each grows by 100 keys a round.
        for (int d = 0; d < 20; ++d) {
          files.open_file("a", 1, bench::date_of(d));
          files.write_text(1, keys);
          files.close_file(1);
        }
      },
      kRounds);
  std::printf("saving a day of 2,000 (100 keys, closed)   %8.3f ms a save\n", save_ms / 20);
  fs::remove_all(dir);
}

// A change of password on 2,000 days of 2 KB: a new data key and every file sealed again (the
// key derivation at libsodium's least, so that the figure is the files' work).
void report_rekey() {
  const int days = 2000;
  double rekey_ms = 0;
  for (int round = 0; round < 3; ++round) {
    // A fresh folder per round, locked before the clock starts, so that only the change is timed;
    // the figure is the mean of three.
    const fs::path dir = make_diary("rekey", days, 2048);
    SealedFiles seam;
    DiaryVault vault(seam, dir.string(), quillbox::diary_key::smallest());
    if (vault.lock(bytes_of("bench password"), nullptr) != 0) std::fprintf(stderr, "lock failed\n");
    const auto start = Clock::now();
    if (vault.change(bytes_of("another password"), false, nullptr) != 0) {
      std::fprintf(stderr, "change failed\n");
    }
    rekey_ms += std::chrono::duration<double, std::milli>(Clock::now() - start).count() / 3;
    fs::remove_all(dir);
  }
  std::printf("changing the password on 2,000 days of 2 KB (every file sealed again) %8.1f ms\n",
              rekey_ms);
}

// Typed keys stored as the channel stores them: a block of 512 bytes at a time, then closed.
void report_storing() {
  const std::string keys = typed_text(1 << 20, 7);
  auto store = [&](const fs::path& dir, quillbox::HostFiles& seam) {
    Files files(dir.string(), &seam);
    // The day is removed first, since the file is opened for appending and would otherwise grow by
    // 1 MB a round.
    fs::remove(dir / "01-01-99");
    files.open_file("a", 1, "01-01-99");
    // One call for each key, as typing would make them. The close belongs to the timed work too,
    // so that keys still held in an unfilled block are counted.
    for (char c : keys)
      files.write_text(1, std::string_view(&c, 1));
    files.close_file(1);
  };
  const fs::path plain = make_diary("store-plain", 1, 16);
  const fs::path locked = make_diary("store-locked", 1, 16);
  lock(locked, quillbox::diary_key::smallest());
  const double plain_ms = median_ms([&] { store(plain, quillbox::host_file_calls()); }, 5);
  SealedFiles seam;
  DiaryVault vault(seam, locked.string());
  int error = 0;
  vault.locked_at_start();
  vault.open(bytes_of("bench password"), error);
  const double locked_ms = median_ms([&] { store(locked, seam); }, 5);
  std::printf("storing 1 MB of keys one by one    plain %8.2f ms   locked %8.2f ms   ratio %.2fx\n",
              plain_ms, locked_ms, locked_ms / plain_ms);
  // Milliseconds times 1000, over the 1,048,576 keys: a round of 1048.576 ms would be 1.000 us a
  // key.
  std::printf("  (per key: plain %.3f us, locked %.3f us; a key's echo waits for neither)\n",
              plain_ms * 1000 / static_cast<double>(keys.size()),
              locked_ms * 1000 / static_cast<double>(keys.size()));
  fs::remove_all(plain);
  fs::remove_all(locked);
}

void report_echo() {
  const fs::path plain = make_diary("echo-plain", 3, 256);
  const fs::path locked = make_diary("echo-locked", 3, 256);
  lock(locked, quillbox::diary_key::smallest());
  // Both programs run side by side for the whole measure, each on its own folder and terminal.
  bench::PtyProcess pp({QUILLBOX_BINARY}, plain.string());
  bench::PtyProcess lp({QUILLBOX_BINARY}, locked.string());
  // The password is sent once the prompt has been seen, so that it cannot arrive before the
  // program asks.
  if (lp.wait_for_text("Password:", 0, 10.0) < 0) {
    std::printf("echo: the locked diary never asked for its password\n");
    return;
  }
  lp.send("bench password\r");
  // From here both take the same way to the editor; the wait for the title screen there also
  // covers the time the unlock takes. An empty result means the editor was reached.
  for (bench::PtyProcess* p : {&pp, &lp}) {
    const std::string failed = bench::diary_to_editor(*p);
    if (!failed.empty()) {
      std::printf("echo: %s\n", failed.c_str());
      return;
    }
  }
  std::vector<double> plain_ms;
  std::vector<double> locked_ms;
  // Each program keeps its own count of keys on the line, carried from block to block. The first
  // block ends at 50, so in the second the Enter goes out after 10 more keys, when the count
  // reaches 60.
  int plain_line = 0;
  int locked_line = 0;
  int missed = 0;  // keys whose echo never came: left out of the figures
  // Ten blocks of 50 keys each, taken in turns, so that a slow spell of the machine falls on both
  // programs and not on one.
  for (int block = 0; block < 10; ++block) {
    bench::echo_samples(pp, 50, plain_line, plain_ms, missed);
    bench::echo_samples(lp, 50, locked_line, locked_ms, missed);
  }
  std::printf(
      "echo of a typed key (500 each)     plain median %.3f ms p99 %.3f ms   locked median "
      "%.3f ms p99 %.3f ms\n",
      bench::percentile(plain_ms, 50), bench::percentile(plain_ms, 99),
      bench::percentile(locked_ms, 50), bench::percentile(locked_ms, 99));
  // Esc writes the day and the call waits for the program to end, so this must come before the
  // file is read below.
  bench::diary_save_and_quit(pp);
  bench::diary_save_and_quit(lp);
  const std::string day = bench::today_file_name();
  const std::string typed = whole_file(locked / day);
  // The keys run from 'a' to 'w' and begin again at 'a' in each block. The first block starts on
  // an empty line, so "abcdefg" was typed unbroken and would be found if the day were stored as
  // typed.
  std::printf("  the day typed in the locked diary: %zu bytes on the disk, %s\n", typed.size(),
              typed.find("abcdefg") == std::string::npos ? "no run of the typed keys in the clear"
                                                         : "TYPED KEYS IN THE CLEAR");
  fs::remove_all(plain);
  fs::remove_all(locked);
}

}  // namespace

// Each report makes the folders it needs, so they can be reordered or run singly. The unlock is
// taken at 10 and 2,000 days to set the two times side by side.
int main() {
  report_unlock(10);
  report_unlock(2000);
  report_reading("one day of 1 MB", 1, 1 << 20);
  report_reading("2,000 days of 2 KB", 2000, 2048);
  report_storing();
  report_locking_and_saving();
  report_rekey();
  report_echo();
  return 0;
}
