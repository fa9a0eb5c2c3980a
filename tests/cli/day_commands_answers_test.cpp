// The built program's export and search: run as a user runs them, in a diary's folder or with
// -C DIR from elsewhere, their output read through a pipe that may close early, or sent to a
// full disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/diary_folder.h"

namespace quillbox {
namespace {

using support::CommandRun;
using support::DiaryFolder;
using support::index_of;

// Runs the program with these words in `cwd`. Its output goes into a pipe of which at most
// `keep` bytes are read before the pipe is closed (the reader going away), or to `out_path`;
// its standard input is the file `in_path` (none: /dev/null).
CommandRun run_program(const std::vector<std::string>& words, const std::string& cwd,
                       std::size_t keep = std::string::npos, const char* out_path = nullptr,
                       const char* in_path = nullptr) {
  // Of each pair, [0] is the read end and [1] the write end. The output pipe is made even when
  // `out_path` is given: the child then gets the file instead, the pipe has no writer left after
  // the closes below, and the read loop ends at once with `run.out` empty.
  int out_pipe[2];
  int err_pipe[2];
  if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
  // -1 stands for no file, and the closes after the start check for it.
  const int out_file = out_path ? ::open(out_path, O_WRONLY) : -1;
  const int in_file = in_path ? ::open(in_path, O_RDONLY) : -1;
  support::ChildProgram program{QUILLBOX_BINARY, words, cwd};
  program.in = in_file;
  program.out = out_path ? out_file : out_pipe[1];
  program.err = err_pipe[1];
  // The child must not keep the read ends. If it held `out_pipe[0]` itself, closing ours would not
  // leave the pipe without a reader, and its next write into a full pipe would block instead of
  // failing.
  program.close_in_child = {out_pipe[0], err_pipe[0]};
  const pid_t child = support::start_child(program);
  // The child has its own copies by now, so the parent gives up these. For the two write ends this
  // is essential: while one stays open here, the reads below find no end of file and the test
  // hangs.
  if (out_file >= 0) ::close(out_file);
  if (in_file >= 0) ::close(in_file);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  CommandRun run;
  char buffer[4096];
  // With `keep` at npos this reads to the end. With 12, the first read asks for min(4096, 12)
  // bytes and later ones for what is still lacking, so `run.out` cannot grow past `keep`, and a
  // short read just means another turn.
  while (run.out.size() < keep) {
    const ssize_t n = ::read(out_pipe[0], buffer, std::min(sizeof buffer, keep - run.out.size()));
    // 0 is the end of the output and a negative count a failed read; either ends the loop with
    // what has come so far.
    if (n <= 0) break;
    run.out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out_pipe[0]);
  ssize_t n;
  // Messages are read after the output, not alongside it, so what a run says must fit in the
  // pipe's buffer: a child blocked on a full error pipe would not finish its output, and both
  // sides would wait.
  while ((n = ::read(err_pipe[0], buffer, sizeof buffer)) > 0)
    run.err.append(buffer, static_cast<std::size_t>(n));
  ::close(err_pipe[0]);
  // The wait comes last because a child blocked on a full pipe does not exit; by now one pipe is
  // closed and the other read to its end.
  run.status = support::wait_for_child(child);
  return run;
}

// The diary in the folder "diary" of a fresh folder, which holds nothing else.
std::string write_diary(const DiaryFolder& folder) {
  // The diary sits one level down so that the folder around it has no index. A run there without
  // -C finds no dates, which is how the cases tell that -C took effect.
  support::fs::create_directory(folder.path("diary"));
  folder.write("diary/QLDATES.LST", index_of({"12-25-93", "01-01-94"}));
  // Lines of a day are parted by a lone carriage return in the file; the export shows a newline in
  // its place.
  folder.write("diary/12-25-93", "Merry Christmas\rSnow");
  folder.write("diary/01-01-94", "New year, new snow");
  return folder.path("diary");
}

// The whole diary as text: a heading, an empty line, the day's text ended by a newline, and one
// more newline between two days. The days stand in the index's order.
const std::string kExport =
    "# 12-25-93\n\nMerry Christmas\nSnow\n\n# 01-01-94\n\nNew year, new snow\n";

struct AnswerCase {
  std::vector<std::string> words;
  bool in_folder;  // run in the diary's folder; otherwise from the folder around it
  std::string out;
  std::string err;
  // In the cases below, 1 means a date without a day file, an export with no dates on file or a
  // search without a match; 2 means that the folder could not be entered or that a search had no
  // dates to look through.
  int status;
};

TEST(DayCommandsAnswers, ExportAndSearchOfTheFolderOrOfDir) {
  DiaryFolder folder;
  const std::string dir = write_diary(folder);
  // The folder is given in turn before the command, after it and as --dir=, with the same effect.
  // The last case has no command word, so it is the diary itself that refuses a missing folder.
  const std::vector<AnswerCase> cases = {
      {{"export"}, true, kExport, "", 0},
      {{"export", "-C", dir}, false, kExport, "", 0},
      {{"-C", dir, "export", "01-01-94"}, false, "# 01-01-94\n\nNew year, new snow\n", "", 0},
      {{"export", "--json", "--dir=" + dir, "12-25-93"},
       false,
       "[\n{\"date\": \"12-25-93\", \"iso\": \"1993-12-25\", \"text\": \"Merry "
       "Christmas\\u000ASnow\"}\n]\n",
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
  // One diary serves all the cases, since none of these commands is expected to change it.
  for (const AnswerCase& c : cases) {
    const CommandRun run = run_program(c.words, c.in_folder ? dir : folder.dir());
    EXPECT_EQ(run.out, c.out) << c.words.front() << " " << c.words.back();
    EXPECT_EQ(run.err, c.err) << c.words.front() << " " << c.words.back();
    EXPECT_EQ(run.status, c.status) << c.words.front() << " " << c.words.back();
  }
}

TEST(DayCommandsAnswers, AReaderThatStopsAfterOneLineEndsTheProgramQuietly) {
  DiaryFolder folder;
  // The output has to be larger than a pipe holds (64 KiB by default on Linux). Smaller output
  // would be written in full before the reader closes, and the early close would go untested.
  support::write_february_1994(folder, 200000);
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"export"}, {"export", "--json"}, {"search", "x"}}) {
    const CommandRun run = run_program(words, folder.dir(), 12);
    // Exactly 12 shows that the program did write before the reader left; an empty output would
    // also pass the two checks below.
    EXPECT_EQ(run.out.size(), 12u) << words.back();
    EXPECT_EQ(run.err, "") << words.back();
    EXPECT_EQ(run.status, 0) << words.back();
  }
}

TEST(DayCommandsAnswers, AFullDiskIsSaidOnceWithStatus2) {
  DiaryFolder folder;
  const std::string dir = write_diary(folder);
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"export"}, {"export", "--json"}, {"search", "snow"}}) {
    // /dev/full can be opened like a file but fails each write with ENOSPC. npos is there just to
    // reach the next parameter, as nothing comes through the pipe.
    const CommandRun run = run_program(words, dir, std::string::npos, "/dev/full");
    // Comparing the whole text also proves that the failure is said once, not again for the second
    // day or at a last flush.
    EXPECT_EQ(run.err, "quillbox: cannot write the output: No space left on device\n")
        << words.back();
    EXPECT_EQ(run.status, 2) << words.back();
  }
}

}  // namespace
}  // namespace quillbox

namespace quillbox {
namespace {

using support::CommandRun;
using support::DiaryFolder;
using support::index_of;

TEST(DayCommandsAnswers, AFolderThatIsAFileIsRefusedByEveryCommand) {
  DiaryFolder folder;
  folder.write("plain", "no folder");
  const std::string file = folder.path("plain");
  // The words after the path are the system's text for ENOTDIR; a path that does not exist gives
  // "No such file or directory" instead.
  const std::string said = "quillbox: " + file + ": Not a directory\n";
  // The first entry opens the diary itself, the others go through each command. Words that would
  // be valid in a real diary are given too, so the folder is the one thing left to refuse.
  for (const std::vector<std::string>& words :
       std::vector<std::vector<std::string>>{{"-C", file},
                                             {"export", "-C", file},
                                             {"export", "--json", "-C", file, "01-01-94"},
                                             {"search", "-C", file, "x"},
                                             {"write", "-C", file, "05-05-05"},
                                             {"import", "-C", file}}) {
    SCOPED_TRACE(words.front());
    const CommandRun run = run_program(words, folder.dir());
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, said);
    EXPECT_EQ(run.status, 2);
  }
}

TEST(DayCommandsAnswers, SearchWordsAsTheyStand) {
  DiaryFolder folder;
  folder.write("QLDATES.LST", index_of({"12-25-93"}));
  // The literal is split after \xff because a hex escape takes in every hex digit that follows,
  // and b is one: unsplit, it would be a single escape too large for a char.
  folder.write("12-25-93",
               "a -- b\rno dashes\ra\xff"
               "b");
  struct Case {
    std::vector<std::string> words;
    std::string out;
    std::string err;
    int status;
  };
  // In the first case the first -- ends the options and the second is the text to find. In the
  // last, 0xC0 0xAD is an overlong form of the hyphen (0x2D), which UTF-8 forbids; a lenient
  // decoder would search for "-" and find the first line.
  const Case cases[] = {
      {{"search", "--", "--"}, "12-25-93: a -- b\n", "", 0},
      {{"search", "-C", "/nonexistent", "x"},
       "",
       "quillbox: /nonexistent: No such file or directory\n",
       2},
      // A no-break space is byte 255, which the day's lines hold as a blank.
      {{"search", "a\u00a0b"}, "12-25-93: a b\n", "", 0},
      {{"search", "\xc0\xad"}, "", "quillbox: the search text is not UTF-8\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words.back());
    const CommandRun run = run_program(c.words, folder.dir());
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, c.status);
  }
}

TEST(DayCommandsAnswers, NothingMoreIsReadOnceTheReaderHasGone) {
  // A date without a day file after a long day would be said if it were still read.
  DiaryFolder folder;
  folder.write("QLDATES.LST", index_of({"01-01-94", "11-11-11"}));
  // Two million bytes are far more than a pipe holds, so the program is still busy with this day
  // when the reader closes after 100 bytes. With a short day it could rightly move on to 11-11-11
  // and say that its file is missing.
  folder.write("01-01-94", std::string(2000000, 'x'));
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"export"}, {"export", "--json"}, {"search", "x"}}) {
    const CommandRun run = run_program(words, folder.dir(), 100);
    EXPECT_EQ(run.err, "") << words.back();
    EXPECT_EQ(run.status, 0) << words.back();
  }
}

TEST(DayCommandsAnswers, WriteImportAndADateNamedInUtf8) {
  DiaryFolder folder;
  folder.write("text", "Dear diary,\nsnow\n");
  // Each é is two bytes in UTF-8 but one in code page 437, so this word of ten bytes stands for a
  // date of eight, the length of mm-dd-yy. The file "text" is the program's standard input and
  // becomes the day.
  const CommandRun written = run_program({"write", "\u00e9\u00e9-01-93"}, folder.dir(),
                                         std::string::npos, nullptr, folder.path("text").c_str());
  EXPECT_EQ(written.err, "");
  EXPECT_EQ(written.status, 0);
  const CommandRun named = run_program({"export", "\u00e9\u00e9-01-93"}, folder.dir());
  EXPECT_EQ(named.out, "# \u00e9\u00e9-01-93\n\nDear diary,\nsnow\n");
  EXPECT_EQ(named.status, 0);
  // A word that is not UTF-8 is taken as its bytes: code page 437's é is byte 130.
  EXPECT_EQ(run_program({"export", "\x82\x82-01-93"}, folder.dir()).out, named.out);
  folder.write("export.md", named.out);
  support::fs::create_directory(folder.path("copy"));
  // Both names are relative to the folder the program starts in. export.md lies there and not in
  // "copy", so the import must find it from that folder although -C names another.
  const CommandRun imported = run_program({"import", "-C", "copy", "export.md"}, folder.dir());
  EXPECT_EQ(imported.err, "");
  EXPECT_EQ(imported.status, 0);
  // The round trip closes here: a day written, exported, imported into an empty folder and
  // exported again gives the same bytes, accented date included.
  EXPECT_EQ(run_program({"export", "-C", "copy"}, folder.dir()).out, named.out);
}

}  // namespace
}  // namespace quillbox
