// quillbox search over days longer than one read of the file (64 KiB): a line past the first
// read, one that crosses from one read into the next, and the last bytes of a long day, each
// found, where the rest of the day holds none of the search text's letters.
#include <gtest/gtest.h>

#include <string>

#include "cli/command_runs.h"
#include "cli/search_days.h"
#include "files/files.h"
#include "support/diary_folder.h"

namespace quillbox::cli {
namespace {

using support::CommandRun;
using support::DiaryFolder;
using support::index_of;

// Lines of "filler 0001" and so on (no 'z', 'b' or 'q' in them) up to `size` bytes, each line
// ended by Enter.
std::string filler(std::size_t size) {
  std::string bytes;
  for (int n = 0; bytes.size() < size; ++n) {
    std::string line = "filler " + std::to_string(10000 + n).substr(1);
    bytes += line + "\r";
  }
  bytes.resize(size);
  if (!bytes.empty()) bytes.back() = '\r';
  return bytes;
}

TEST(SearchLongDays, MatchesPastTheFirstReadAndInTheLastBytes) {
  constexpr std::size_t kRead = Files::kReadAhead;
  struct Case {
    const char* name;
    std::string day;
    std::string out;
  };
  const Case cases[] = {
      {"a line past the first read", filler(kRead + 5000) + "zebra here\r" + filler(3000),
       "05-05-05: zebra here\n"},
      {"a line that crosses from one read into the next",
       filler(kRead - 4) + "the zebra crossing\r" + filler(100), "05-05-05: the zebra crossing\n"},
      {"the last bytes of a long day, with no line end after them",
       filler(3 * kRead + 77) + "last: zebra", "05-05-05: last: zebra\n"},
      {"a match in the first read and in the last bytes",
       "zebra one\r" + filler(2 * kRead) + "zebra two",
       "05-05-05: zebra one\n05-05-05: zebra two\n"},
  };
  ASSERT_EQ(kRead, 65536u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DiaryFolder folder;
    folder.write("QLDATES.LST", index_of({"05-05-05"}));
    folder.write("05-05-05", c.day);
    const CommandRun run = run_search(folder, "ZEBRA");
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
  }
}

TEST(SearchLongDays, ALongDayWithoutTheTextHasNoMatch) {
  DiaryFolder folder;
  folder.write("QLDATES.LST", index_of({"05-05-05"}));
  folder.write("05-05-05", filler(3 * Files::kReadAhead));
  const CommandRun run = run_search(folder, "zebra");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.status, 1);
}

}  // namespace
}  // namespace quillbox::cli
