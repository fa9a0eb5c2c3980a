// The built program under an open-file limit too low for its files: the diary and every command
// say so ("Too many open files", status 1) and change nothing, never taking the lack of a
// descriptor for a missing or a locked file; with room enough they run as ever.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "basics/descriptor_room.h"
#include "support/child_process.h"
#include "support/diary_folder.h"

namespace quillbox {
namespace {

using support::CommandRun;
using support::DiaryFolder;
using support::index_of;

// Runs the program in `dir` with its descriptors limited to `limit`, `input` on its standard
// input; its output and messages through files of the folder around it.
CommandRun run_limited(const DiaryFolder& around, const std::string& dir,
                       const std::vector<std::string>& words, rlim_t limit,
                       const std::string& input) {
  around.write("in", input);
  const int in = ::open(around.path("in").c_str(), O_RDONLY | O_CLOEXEC);
  const int out =
      ::open(around.path("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int err =
      ::open(around.path("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  support::ChildProgram program{QUILLBOX_BINARY, words, dir};
  program.in = in;
  program.out = out;
  program.err = err;
  program.before_start = [limit] {
    // Only the three streams open, as from a shell.
    for (int fd = 3; fd < 1024; ++fd)
      ::close(fd);
    const rlimit low{limit, limit};
    ::setrlimit(RLIMIT_NOFILE, &low);
  };
  CommandRun run;
  run.status = support::wait_for_child(support::start_child(program));
  for (const int fd : {in, out, err})
    ::close(fd);
  std::ifstream out_file(around.path("out"));
  std::ifstream err_file(around.path("err"));
  run.out.assign(std::istreambuf_iterator<char>(out_file), {});
  run.err.assign(std::istreambuf_iterator<char>(err_file), {});
  return run;
}

struct LimitCase {
  std::vector<std::string> words;
  std::string input;
};

const LimitCase kCommands[] = {
    {{}, "xWy"},  // the diary, its keys piped
    {{"export"}, ""},
    {{"export", "12-25-93"}, ""},
    {{"search", "snow"}, ""},
    {{"write", "12-26-93"}, "Boxing day\n"},
    {{"write", "12-25-93"}, "more snow\n"},
    {{"import"}, "# 12-27-93\n\nQuiet\n"},
};

TEST(DescriptorLimit, TooFewDescriptorsAreSaidAndNothingChanges) {
  DiaryFolder around;
  support::fs::create_directory(around.path("diary"));
  const std::string dir = around.path("diary");
  around.write("diary/QLDATES.LST", index_of({"12-25-93"}));
  around.write("diary/12-25-93", "Merry Christmas\rSnow");
  const auto before = support::fs::last_write_time(dir);
  for (const rlim_t limit : {rlim_t{4}, rlim_t{5}, rlim_t{8}}) {
    for (const LimitCase& c : kCommands) {
      const std::string what =
          (c.words.empty() ? "diary" : c.words.front()) + " at " + std::to_string(limit);
      const CommandRun run = run_limited(around, dir, c.words, limit, c.input);
      EXPECT_EQ(run.err, "quillbox: Too many open files\n") << what;
      EXPECT_EQ(run.out, "") << what;
      EXPECT_EQ(run.status, 1) << what;
      std::vector<std::string> names;
      for (const auto& entry : support::fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
      std::sort(names.begin(), names.end());
      EXPECT_EQ(names, (std::vector<std::string>{"12-25-93", "QLDATES.LST"})) << what;
      EXPECT_EQ(support::fs::last_write_time(dir), before) << what;
    }
  }
  // With room enough the same commands run.
  const CommandRun export_run = run_limited(around, dir, {"export"}, 64, "");
  EXPECT_EQ(export_run.out, "# 12-25-93\n\nMerry Christmas\nSnow\n");
  EXPECT_EQ(export_run.status, 0);
  const CommandRun write_run = run_limited(around, dir, {"write", "12-26-93"}, 64, "Boxing day\n");
  EXPECT_EQ(write_run.status, 0) << write_run.err;
  EXPECT_TRUE(support::fs::exists(around.path("diary/12-26-93")));
}

// The room is counted by taking descriptors: a limit just above those open leaves that many.
TEST(DescriptorLimit, TheRoomIsWhatTheLimitLeaves) {
  const pid_t child = support::start_in_child([] {
    const int open_now = ::fcntl(0, F_DUPFD, 0);  // the lowest descriptor free
    if (open_now < 0) return 10;
    ::close(open_now);
    const rlim_t limit = static_cast<rlim_t>(open_now) + 3;
    const rlimit low{limit, limit};
    if (::setrlimit(RLIMIT_NOFILE, &low) != 0) return 11;
    if (!descriptors_free(3)) return 12;
    if (descriptors_free(4) || errno != EMFILE) return 13;
    if (!descriptors_free(3)) return 14;  // each one given back
    return 0;
  });
  EXPECT_EQ(support::wait_for_child(child), 0);
}

}  // namespace
}  // namespace quillbox
