// The progress line: nothing in the first half second or where it is not shown, then the count
// at most ten times a second, and the line cleared at the end.
#include "cli/progress_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/diary_folder.h"

namespace quillbox::cli {
namespace {

class StepClock : public Clock {
 public:
  Nanos now() override { return at; }
  CivilDate today() override { return {}; }
  Nanos at{0};
};

std::string run_line(bool shown) {
  std::FILE* file = std::tmpfile();
  StepClock clock;
  {
    ProgressLine line(fileno(file), "Importing", clock, shown);
    line.update(1, 10000);  // at once: nothing yet
    clock.at = std::chrono::milliseconds(600);
    line.update(4200, 10000);
    clock.at = std::chrono::milliseconds(650);
    line.update(4300, 10000);  // within a tenth of a second: not drawn
    clock.at = std::chrono::milliseconds(800);
    line.update(9999, 0);
  }
  std::string text = support::file_text(file);
  std::fclose(file);
  return text;
}

TEST(ProgressLine, DrawnPastHalfASecondAndClearedAtTheEnd) {
  EXPECT_EQ(run_line(true),
            "\r\x1b[KImporting: 4,200 of 10,000 days\r\x1b[KImporting: 9,999 days\r\x1b[K");
  EXPECT_EQ(run_line(false), "");
  EXPECT_EQ(with_thousands(1234567), "1,234,567");
  EXPECT_EQ(with_thousands(999), "999");
}

}  // namespace
}  // namespace quillbox::cli
