// quillbox import of 10,000 days (of 200 bytes each) into an empty plain folder and into an
// empty locked one (the unlock with the password done before the clock starts), in the
// program's own functions: the seconds of each and their ratio. Reports; asserts nothing.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>

#include "cli/write_days.h"
#include "day_text.h"
#include "lock/diary_key.h"
#include "lock/diary_vault.h"
#include "lock/sealed_files.h"
#include "support/input_file.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kDays = 10000;

std::string export_text() {
  std::string text;
  // Each day is a "# " heading with its date, a blank line, four lines of text and a closing blank
  // line. For a day number of four digits a line is 32 + 4 + 6 + 1 + 1 = 44 bytes, so the four
  // come to 176 before the heading.
  for (int day = 0; day < kDays; ++day) {
    text += "# " + bench::calendar_date_of(day) + "\n\n";
    for (int line = 0; line < 4; ++line)
      text += "Walked the dog in the snow, day " + std::to_string(day) + " line " +
              std::to_string(line) + "\n";
    text += "\n";
  }
  return text;
}

// `main` passes a null `host` for the plain folder and the unlocked seam for the locked one, so
// both runs take the same path. A failed import is printed, yet its time is still returned.
double import_into(const fs::path& dir, const std::string& text, quillbox::HostFiles* host) {
  const quillbox::support::Input input(text);
  quillbox::cli::ImportRequest request;
  request.dir = dir.string();
  request.host = host;
  // Started once the input and the request are ready, so that the figure holds the import alone.
  const auto start = Clock::now();
  const int status = quillbox::cli::import_days(request, input.fd(), 2);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (status != 0) std::printf("import status %d\n", status);
  return seconds;
}

}  // namespace

int main() {
  char pattern[] = "/tmp/quillbox-locked-import-XXXXXX";
  // `mkdtemp` writes the chosen name over the X's, which is why `pattern` is a writable array.
  const fs::path work = ::mkdtemp(pattern);
  const std::string text = export_text();
  const std::string password = "bench password";
  // A view of the bytes of `password`, which must outlive both vaults' use of it.
  const std::span<const std::uint8_t> pw(reinterpret_cast<const std::uint8_t*>(password.data()),
                                         password.size());
  std::printf("%d days, %zu bytes of export\n", kDays, text.size());
  fs::create_directories(work / "plain");
  const double plain = import_into(work / "plain", text, nullptr);

  const fs::path locked = work / "locked";
  fs::create_directories(locked);
  {
    // The locking vault and its seam end with this block; the import then goes through a new pair
    // that has opened the folder by password.
    quillbox::SealedFiles seam;
    quillbox::DiaryVault vault(seam, locked.string(), quillbox::diary_key::smallest());
    if (vault.lock(pw, nullptr) != 0) std::printf("locking failed\n");
  }
  quillbox::SealedFiles seam;
  quillbox::DiaryVault vault(seam, locked.string(), quillbox::diary_key::smallest());
  int error = 0;
  // `locked_at_start` runs before `open`; if it says no, `open` is skipped and `error` prints as
  // 0.
  if (!vault.locked_at_start() || vault.open(pw, error) != quillbox::DiaryVault::Opened::ok) {
    std::printf("the locked folder does not open (%d)\n", error);
    return 1;
  }
  const double sealed = import_into(locked, text, &seam);
  std::printf("import plain %.2f s, locked %.2f s: locked/plain %.2f\n", plain, sealed,
              sealed / plain);
  fs::remove_all(work);
  return 0;
}
