// "+" through an index of 100,000 dates, at its start and at its end: a step that searches the
// index from its top (as every step did before the place was kept) beside a step that goes on
// from the last step's place, in the store's own functions. Reports microseconds a step;
// asserts nothing.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/files.h"
#include "store/date_index.h"
#include "store/index_steps.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kDates = 100000;
constexpr int kSteps = 200;

std::string date_of(int n) {
  char date[32];
  std::snprintf(date, sizeof date, "%02d-%02d-%02d", n % 100, n / 100 % 100, n / 10000 % 100);
  return date;
}

// Microseconds a step, over kSteps steps from date `first` on; `fresh`: from the top each time.
double step_us(const std::string& dir, int first, bool fresh) {
  quillbox::Files files(dir);
  quillbox::IndexSteps kept;
  std::string date = date_of(first);
  if (!fresh) {  // the first step searches from the top: the place is kept from then on
    quillbox::open_index(files, 1);
    date = kept.next_after(files, 1, date).item;
    files.close_file(1);
  }
  const auto start = Clock::now();
  for (int i = 0; i < kSteps; ++i) {
    quillbox::IndexSteps from_top;
    quillbox::IndexSteps& steps = fresh ? from_top : kept;
    quillbox::open_index(files, 1);
    date = steps.next_after(files, 1, date).item;
    files.close_file(1);
  }
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / kSteps;
}

}  // namespace

int main() {
  char pattern[] = "/tmp/quillbox-steps-XXXXXX";
  const fs::path dir = ::mkdtemp(pattern);
  {
    std::ofstream index(dir / "QLDATES.LST", std::ios::binary);
    for (int n = 0; n < kDates; ++n)
      index << date_of(n) << "\r\n";
  }
  std::printf("\"+\" through %d dates, %d steps each\n", kDates, kSteps);
  for (const int first : {0, kDates - kSteps - 1}) {
    const double top = step_us(dir.string(), first, true);
    const double kept = step_us(dir.string(), first, false);
    std::printf("  at date %6d: from the top %8.1f us a step, from the kept place %6.1f us\n",
                first, top, kept);
  }
  fs::remove_all(dir);
  return 0;
}
