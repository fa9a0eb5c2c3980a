// The built program's answers to its command line: what reaches standard output and standard
// error, the exit status, and that an answer leaves the terminal's modes and the folder as they
// were (the program runs with a pseudo-terminal as its standard input, in an empty folder).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/usage.h"
#include "support/child_process.h"
#include "support/temp_folder.h"

namespace quillbox::cli {
namespace {

namespace fs = std::filesystem;

// A ProgramAnswer sets up a folder and a pseudo-terminal, and its answer() runs the built binary
// there with both outputs sent to files, waits for it to end and reads the files back into an
// Answer. On the way answer() checks the terminal modes and the working folder, so a test that
// calls it gets those checks too. The tests then compare the Answer with the expected text and
// status, making a new ProgramAnswer for each run.
struct Answer {
  std::string out;
  std::string err;
  int status = -1;
};

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Goes field by field, because comparing the structs' raw bytes could also take in padding, whose
// content is not fixed.
bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// A fresh folder and a pseudo-terminal for one run of the program.
class ProgramAnswer {
 public:
  // dir_ can be taken from folder_ because members are initialised in the order they are declared,
  // and folder_ stands first.
  ProgramAnswer() : dir_(folder_.path()) {
    fs::create_directory(dir_ / "cwd");
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    // The test keeps this end open itself: answer() reads the modes through it before the child
    // starts and again after it has ended.
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    if (slave_ < 0) throw std::runtime_error("cannot open the pseudo-terminal");
  }
  ~ProgramAnswer() {
    close(slave_);
    close(master_);
  }

  // Runs the program with these words; its standard output goes to `out_path` when given.
  Answer answer(const std::vector<std::string>& words, const char* out_path = nullptr) {
    termios before{};
    tcgetattr(slave_, &before);
    const std::string out = out_path ? out_path : (dir_ / "out").string();
    const std::string err = (dir_ / "err").string();
    const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The program runs in "cwd", beside "out" and "err" and not above them, so the test's own
    // files do not count when that folder must be empty.
    support::ChildProgram program{QUILLBOX_BINARY, words, (dir_ / "cwd").string()};
    program.in = slave_;
    program.out = out_fd;
    program.err = err_fd;
    const int status = support::wait_for_child(support::start_child(program));
    close(out_fd);
    close(err_fd);
    termios after{};
    tcgetattr(slave_, &after);
    EXPECT_TRUE(same_modes(before, after)) << "terminal modes changed";
    EXPECT_TRUE(fs::is_empty(dir_ / "cwd")) << "a file was written";
    Answer answer;
    // A file the caller named is not read back, so `out` stays empty; reading /dev/full would
    // yield zero bytes without end.
    if (!out_path) answer.out = read_all(out);
    answer.err = read_all(err);
    answer.status = status;
    return answer;
  }

 private:
  quillbox::support::TempFolder folder_{"quillbox-cli"};
  fs::path dir_;
  int master_ = -1;
  int slave_ = -1;
};

struct Case {
  std::vector<std::string> words;
  std::string out;
  std::string err;
  int status;
};

const std::string kHint = "Try 'quillbox --help' for more information.\n";

TEST(CommandLineAnswers, OutputErrorsAndStatus) {
  const std::string usage(usage_text());
  const std::string version = "quillbox " QUILLBOX_VERSION "\n";
  // Of two answering options the first decides, and after "--" even "--help" is a plain argument.
  // Refused words print nothing on standard output and end with status 2.
  const Case cases[] = {
      {{"--help"}, usage, "", 0},
      {{"-h"}, usage, "", 0},
      {{"--version"}, version, "", 0},
      {{"-V"}, version, "", 0},
      {{"--version", "--help"}, version, "", 0},
      {{"--bogus"}, "", "quillbox: unknown option '--bogus'\n" + kHint, 2},
      {{"-x"}, "", "quillbox: unknown option '-x'\n" + kHint, 2},
      {{"--help=1"}, "", "quillbox: option '--help' takes no value\n" + kHint, 2},
      {{"12-25-93"}, "", "quillbox: unexpected argument '12-25-93'\n" + kHint, 2},
      {{"--", "12-25-93"}, "", "quillbox: unexpected argument '12-25-93'\n" + kHint, 2},
      {{"--", "--help"}, "", "quillbox: unexpected argument '--help'\n" + kHint, 2},
      {{"--help", "extra"}, "", "quillbox: unexpected argument 'extra'\n" + kHint, 2},
  };
  for (const Case& c : cases) {
    ProgramAnswer run;
    const Answer answer = run.answer(c.words);
    EXPECT_EQ(answer.out, c.out) << c.words.front();
    EXPECT_EQ(answer.err, c.err) << c.words.front();
    EXPECT_EQ(answer.status, c.status) << c.words.front();
  }
}

TEST(CommandLineAnswers, TheUsageStartsWithUsage) {
  // With a start position of 0, rfind can match only at the very beginning, so this is a prefix
  // test.
  EXPECT_EQ(std::string(usage_text()).rfind("Usage: quillbox", 0), 0u);
}

// /dev/full can be opened for writing, but writes to it fail with ENOSPC. Status 1 sets this
// failure apart from the 2 of refused words.
TEST(CommandLineAnswers, AnAnswerThatCannotBeWrittenIsReported) {
  for (const char* word : {"--help", "--version"}) {
    ProgramAnswer run;
    const Answer answer = run.answer({word}, "/dev/full");
    EXPECT_EQ(answer.err, "quillbox: cannot write to standard output: No space left on device\n")
        << word;
    EXPECT_EQ(answer.status, 1) << word;
  }
}

}  // namespace
}  // namespace quillbox::cli
