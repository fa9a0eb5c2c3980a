// The built program's export and search: run as a user runs them, in a diary's folder or with
// -C DIR from elsewhere, their output read through a pipe that may close early, or sent to a
// full disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/diary_folder.h"

namespace quillbox {
namespace {

using testing::CommandRun;
using testing::DiaryFolder;
using testing::index_of;

// Runs the program with these words in `cwd`. Its output goes into a pipe of which at most
// `keep` bytes are read before the pipe is closed (the reader going away), or to `out_path`.
CommandRun run_program(const std::vector<std::string>& words, const std::string& cwd,
                       std::size_t keep = std::string::npos, const char* out_path = nullptr) {
  int out_pipe[2];
  int err_pipe[2];
  if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = ::fork();
  if (child == 0) {
    // Opened before the chdir, so a relative out_path would count from the test's own folder.
    // Without O_CREAT, the path has to exist.
    const int out = out_path ? ::open(out_path, O_WRONLY) : out_pipe[1];
    // Standard input is at its end from the start, so a program that tried to read keys would not
    // wait for them.
    const int null = ::open("/dev/null", O_RDONLY);
    if (out < 0 || null < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::dup2(null, 0);
    ::dup2(out, 1);
    ::dup2(err_pipe[1], 2);
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    std::vector<char*> argv{const_cast<char*>(QUILLBOX_BINARY)};
    for (const std::string& word : words)
      argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    ::execv(QUILLBOX_BINARY, argv.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  CommandRun run;
  char buffer[4096];
  // Ends at `keep` bytes or at the end of the pipe. The end comes only when no process holds the
  // write end, which is why the parent closed its copy above.
  while (run.out.size() < keep) {
    // Never asks for more than is still wanted: with `keep` 12 and 5 bytes already read, it asks
    // for 7.
    const ssize_t n = ::read(out_pipe[0], buffer, std::min(sizeof buffer, keep - run.out.size()));
    if (n <= 0) break;
    run.out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out_pipe[0]);
  // Read only once standard output has ended or been dropped; until then the pipe's own buffer
  // holds the messages, which these tests expect to be one line at most.
  ssize_t n;
  while ((n = ::read(err_pipe[0], buffer, sizeof buffer)) > 0)
    run.err.append(buffer, static_cast<std::size_t>(n));
  ::close(err_pipe[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
  }
  // A program killed by SIGPIPE (13) shows as 141, so it cannot be taken for one that ended by
  // itself with 0.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

// The diary in the folder "diary" of a fresh folder, which holds nothing else.
std::string write_diary(const DiaryFolder& folder) {
  testing::fs::create_directory(folder.path("diary"));
  folder.write("diary/QLDATES.LST", index_of({"12-25-93", "01-01-94"}));
  folder.write("diary/12-25-93", "Merry Christmas\rSnow");
  folder.write("diary/01-01-94", "New year, new snow");
  return folder.path("diary");
}

// Days stand in the order of the index, with one blank line after each heading and between days,
// and none after the last.
const std::string kExport =
    "# 12-25-93\n\nMerry Christmas\nSnow\n\n# 01-01-94\n\nNew year, new snow\n";

struct AnswerCase {
  std::vector<std::string> words;
  bool in_folder;  // run in the diary's folder; otherwise from the folder around it
  std::string out;
  std::string err;
  int status;
};

TEST(DayCommandsAnswers, ExportAndSearchOfTheFolderOrOfDir) {
  DiaryFolder folder;
  const std::string dir = write_diary(folder);
  // The two commands differ in their statuses: export gives 1 when a day or all dates are missing,
  // while search keeps 1 for no match and gives 2 for an index without dates. A folder that cannot
  // be entered gives 2, with or without a command word.
  const std::vector<AnswerCase> cases = {
      {{"export"}, true, kExport, "", 0},
      {{"export", "-C", dir}, false, kExport, "", 0},
      {{"-C", dir, "export", "01-01-94"}, false, "# 01-01-94\n\nNew year, new snow\n", "", 0},
      {{"export", "--json", "--dir=" + dir, "12-25-93"},
       false,
       "[\n{\"date\": \"12-25-93\", \"text\": \"Merry Christmas\\u000ASnow\"}\n]\n",
       "",
       0},
      {{"export", "11-11-11"}, true, "", "quillbox: no day file for 11-11-11\n", 1},
      {{"export"}, false, "", "quillbox: no dates on file\n", 1},
      {{"search", "SNOW"}, true, "12-25-93: Snow\n01-01-94: New year, new snow\n", "", 0},
      {{"search", "-C", dir, "christmas"}, false, "12-25-93: Merry Christmas\n", "", 0},
      {{"search", "rain"}, true, "", "", 1},
      {{"search", "snow"}, false, "", "quillbox: no dates on file\n", 2},
      {{"export", "-C", dir + "/none"},
       false,
       "",
       "quillbox: " + dir + "/none: No such file or directory\n",
       2},
      {{"-C", dir + "/none"},
       false,
       "",
       "quillbox: " + dir + "/none: No such file or directory\n",
       2},
  };
  for (const AnswerCase& c : cases) {
    // The outer folder holds no index itself, so a command run there finds dates only through -C
    // or --dir.
    const CommandRun run = run_program(c.words, c.in_folder ? dir : folder.dir());
    EXPECT_EQ(run.out, c.out) << c.words.front() << " " << c.words.back();
    EXPECT_EQ(run.err, c.err) << c.words.front() << " " << c.words.back();
    EXPECT_EQ(run.status, c.status) << c.words.front() << " " << c.words.back();
  }
}

TEST(DayCommandsAnswers, AReaderThatStopsAfterOneLineEndsTheProgramQuietly) {
  DiaryFolder folder;
  std::string index;
  // 28 days of 200000 bytes make 5600000 bytes, far more than a pipe usually holds, so the program
  // is still writing when its reader goes away.
  for (int day = 1; day <= 28; ++day) {
    char date[16];
    // Two digits for each day, as in "02-07-94": the name is both the index entry and the day
    // file.
    std::snprintf(date, sizeof date, "02-%02d-94", day);
    index += std::string(date) + "\r\n";
    folder.write(date, std::string(200000, 'x'));
  }
  folder.write("QLDATES.LST", index);
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"export"}, {"export", "--json"}, {"search", "x"}}) {
    // Closes the pipe after 12 bytes, part of the first line or little more.
    const CommandRun run = run_program(words, folder.dir(), 12);
    EXPECT_EQ(run.out.size(), 12u) << words.back();
    EXPECT_EQ(run.err, "") << words.back();
    // A reader that leaves is no error: the program has to exit by itself with 0, not die of the
    // signal, which would show as 141.
    EXPECT_EQ(run.status, 0) << words.back();
  }
}

TEST(DayCommandsAnswers, AFullDiskIsSaidOnceWithStatus2) {
  DiaryFolder folder;
  const std::string dir = write_diary(folder);
  // Each command has something to print here, "snow" being in both days, so each one meets the
  // failing write.
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"export"}, {"export", "--json"}, {"search", "snow"}}) {
    // `keep` has no limit here: nothing is written to the pipe, and its end comes when the program
    // exits.
    const CommandRun run = run_program(words, dir, std::string::npos, "/dev/full");
    // The whole of standard error is compared, so a second report of the same failure, as from a
    // later flush, would fail the test.
    EXPECT_EQ(run.err, "quillbox: cannot write the output: No space left on device\n")
        << words.back();
    EXPECT_EQ(run.status, 2) << words.back();
  }
}

}  // namespace
}  // namespace quillbox
