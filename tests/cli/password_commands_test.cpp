// The built program's export and search on a locked diary: the password on the descriptor that
// --password-fd names, refused when wrong, and without a terminal or --password-fd a refusal
// that says how to give it. The child runs in a session of its own, without a terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>

#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "lock/diary_key.h"
#include "lock/diary_vault.h"
#include "lock/hidden_names.h"
#include "lock/sealed_files.h"
#include "lock/work_file.h"
#include "support/diary_folder.h"
#include "support/locked_folder.h"
#include "support/temp_folder.h"

namespace quillbox {
namespace {

using support::bytes_of;
using support::CommandRun;

// Reads to the end of the pipe and closes it. The end comes only once no write end is open, which
// is why run_program closes its own copies before calling this.
std::string drain(int fd) {
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
    out.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return out;
}

// Runs the program with these words (or, with `shell`, the words as a command of its own),
// without a controlling terminal; `password`, when given, is what descriptor 3 holds.
CommandRun run_program(const std::vector<std::string>& words, const std::string* password,
                       bool shell = false) {
  int out_pipe[2];
  int err_pipe[2];
  int pass_pipe[2];
  if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0 || ::pipe(pass_pipe) != 0) {
    throw std::runtime_error("pipe failed");
  }
  // The password is written before the child exists and waits in the pipe's buffer, so it has to
  // be short. Closing the write end afterwards lets the child find the end of the input; without a
  // password, descriptor 3 is an empty pipe.
  if (password) {
    if (::write(pass_pipe[1], password->data(), password->size()) !=
        static_cast<ssize_t>(password->size())) {
      throw std::runtime_error("write failed");
    }
  }
  ::close(pass_pipe[1]);
  const pid_t child = ::fork();
  if (child == 0) {
    ::setsid();  // no controlling terminal: /dev/tty does not open
    // Standard input is empty, so a command that reads it finds its end at once.
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    ::dup2(pass_pipe[0], 3);
    // This also closes the child's copies of the pipe ends, and makes 9 a number with no
    // descriptor behind it for the test that needs one.
    for (int fd = 4; fd < 1024; ++fd)
      ::close(fd);  // none of the test's own descriptors
    const char* program = shell ? "/bin/sh" : QUILLBOX_BINARY;
    std::vector<char*> argv{const_cast<char*>(program)};
    for (const std::string& word : words)
      argv.push_back(const_cast<char*>(word.c_str()));
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    ::execv(program, argv.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  ::close(pass_pipe[0]);
  CommandRun run;
  run.out = drain(out_pipe[0]);
  run.err = drain(err_pipe[0]);
  int status = 0;
  // waitpid also returns -1 when a signal interrupts it, and then has to be called again.
  while (::waitpid(child, &status, 0) < 0) {
  }
  // A child ended by a signal gives 128 plus the signal's number, as in a shell, so it cannot pass
  // for an ordinary 0, 1 or 2. 127 means that the program could not be started.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

class PasswordCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.write("QLDATES.LST", "12-25-93\r\n01-02-94\r\n");
    folder_.write("12-25-93", "Snow on the roof.\rThe caf\x82 was shut.");
    folder_.write("01-02-94", "Back to work.");
    plain_export_ = run_program({"export", "-C", folder_.path()}, nullptr);
    ASSERT_EQ(plain_export_.status, 0);
  }
  void lock(const std::string& password) {
    ASSERT_NO_FATAL_FAILURE(support::lock_folder(folder_.path(), password));
    password_ = password;
    ASSERT_EQ(folder_.read(disk("12-25-93")).find("Snow"), std::string::npos);
  }
  // The name a file of the diary bears in the folder locked last: a day's hidden name.
  std::string disk(const std::string& name) const {
    if (name == "QLDATES.LST" || !folder_.exists("QLPASS.KEY")) return name;
    diary_key::Unwrapped why;
    const std::optional<SecretBytes> key =
        diary_key::unwrap(folder_.read("QLPASS.KEY"), bytes_of(password_), why);
    return key ? hidden_names::hidden_name_of(*key, name) : name;
  }
  std::string password_;

  // The work file a locking or unlocking cut short leaves, naming these files and bytes.
  void write_work_file(const std::string& password, work_file::Direction direction,
                       const std::vector<std::pair<std::string, std::string>>& files) {
    const std::string key_file = folder_.read("QLPASS.KEY");
    diary_key::Unwrapped why;
    std::optional<SecretBytes> data_key = diary_key::unwrap(key_file, bytes_of(password), why);
    ASSERT_TRUE(data_key);
    work_file::Work work;
    work.direction = direction;
    for (const auto& [name, bytes] : files)
      work.files.push_back({name, work_file::hash_of(*data_key, name, bytes)});
    folder_.write("QLWORK.JNL", work_file::seal(work, *data_key, key_file));
  }

  support::TempFolder folder_{"quillbox-password-cli"};
  CommandRun plain_export_;
};

TEST_F(PasswordCommands, ExportAndSearchReadALockedDiaryWithThePasswordOnADescriptor) {
  lock("s3cret");
  // The line end is not part of the password: the diary was locked with the six letters alone.
  const std::string password = "s3cret\n";
  const CommandRun exported =
      run_program({"export", "-C", folder_.path(), "--password-fd", "3"}, &password);
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(exported.out, plain_export_.out);
  const CommandRun json =
      run_program({"export", "--json", "--password-fd=3", "-C", folder_.path()}, &password);
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_NE(json.out.find("Snow on the roof."), std::string::npos);
  // The search text arrives in UTF-8 and in capitals, while the day holds the small letter as code
  // page 437 byte 82. The line still matches and is written in UTF-8.
  const CommandRun found =
      run_program({"search", "--password-fd", "3", "-C", folder_.path(), "CAFÉ"}, &password);
  EXPECT_EQ(found.status, 0) << found.err;
  EXPECT_EQ(found.out, "12-25-93: The café was shut.\n");
}

TEST_F(PasswordCommands, WriteAndImportAddSealedWordsToALockedDiary) {
  lock("s3cret");
  const std::string password = "s3cret\n";
  const std::string day_before = folder_.read(disk("12-25-93"));
  ASSERT_FALSE(day_before.empty());
  // write takes its text on standard input: here from a file, the password on descriptor 3.
  folder_.write("text.txt", "A written line, caf\u00e9 and all.\n");
  CommandRun written =
      run_program({"-c", std::string(QUILLBOX_BINARY) + " write -C '" + folder_.path() +
                             "' --password-fd 3 12-25-93 < '" + folder_.path("text.txt") + "'"},
                  &password, true);
  EXPECT_EQ(written.status, 0) << written.err;
  const std::string day_after = folder_.read(disk("12-25-93"));
  EXPECT_EQ(day_after.substr(0, day_before.size()), day_before) << "appended, not rewritten";
  EXPECT_EQ(day_after.find("written"), std::string::npos);
  folder_.write("days.md", "# 03-03-94\n\nImported words.\n");
  CommandRun imported = run_program(
      {"import", "-C", folder_.path(), "--password-fd", "3", folder_.path("days.md")}, &password);
  EXPECT_EQ(imported.status, 0) << imported.err;
  ASSERT_TRUE(folder_.exists(disk("03-03-94")));
  EXPECT_EQ(folder_.read(disk("03-03-94")).find("Imported"), std::string::npos);
  EXPECT_EQ(folder_.read("QLDATES.LST").find("03-03-94"), std::string::npos);
  // What a listing of the folder shows: the key file, the index and hidden names, no date.
  std::vector<std::string> listed;
  for (const auto& entry : std::filesystem::directory_iterator(folder_.path()))
    listed.push_back(entry.path().filename().string());
  std::sort(listed.begin(), listed.end());
  std::vector<std::string> expected = {"QLDATES.LST",   "QLPASS.KEY",     "days.md",
                                       "text.txt",      disk("12-25-93"), disk("01-02-94"),
                                       disk("03-03-94")};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed, expected);
  const CommandRun exported =
      run_program({"export", "-C", folder_.path(), "--password-fd", "3"}, &password);
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_NE(exported.out.find("A written line, café and all."), std::string::npos) << exported.out;
  EXPECT_NE(exported.out.find("# 03-03-94\n\nImported words."), std::string::npos) << exported.out;
  const CommandRun refused = run_program({"write", "-C", folder_.path(), "12-25-93"}, nullptr);
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("--password-fd"), std::string::npos);
}

TEST_F(PasswordCommands, APasswordTypedWithAccentsIsTakenInCodePage437) {
  lock("\x82t\x82");  // "été" as the diary's prompt stores its keys
  // In UTF-8 each accented letter is two bytes, while the key was made from the single byte 82.
  // The password matches only after conversion, and with both CR and LF dropped.
  const std::string password = "été\r\n";
  const CommandRun exported =
      run_program({"export", "-C", folder_.path(), "--password-fd", "3"}, &password);
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(exported.out, plain_export_.out);
}

TEST_F(PasswordCommands, ACharacterNoKeyOfThePromptTypesIsRefusedAsSuch) {
  lock("s3cret");
  // The euro sign and an emoji have no code page 437 byte; the smiley's byte (1) and the
  // house's (127) act as controls, and a tab is one.
  for (const std::string password :
       {"s3cret\u20ac\n", "\U0001F600\n", "s3\u263Acret\n", "\u2302\n", "s3\tcret\n"}) {
    const CommandRun run =
        run_program({"export", "-C", folder_.path(), "--password-fd", "3"}, &password);
    EXPECT_EQ(run.status, 2) << password;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "quillbox: This character cannot be part of a password.\n") << password;
  }
}

TEST_F(PasswordCommands, TheRecoveryCodeOnADescriptorOpensTheDiary) {
  SealedFiles seam;
  DiaryVault vault(seam, folder_.path(), diary_key::smallest());
  ASSERT_EQ(vault.lock(bytes_of("s3cret"), nullptr), 0);
  SecretText code;
  ASSERT_TRUE(vault.take_new_code(code));
  const std::string password = std::string(code.bytes().begin(), code.bytes().end()) + "\n";
  const CommandRun exported =
      run_program({"export", "-C", folder_.path(), "--password-fd", "3"}, &password);
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(exported.out, plain_export_.out);
}

TEST_F(PasswordCommands, AWrongPasswordIsRefusedWithStatusTwo) {
  lock("s3cret");
  for (const std::string password : {"s3cre\n", "\n", "s3cret!\n"}) {
    for (const char* command : {"export", "search"}) {
      std::vector<std::string> words{command, "-C", folder_.path(), "--password-fd", "3"};
      if (std::string(command) == "search") words.push_back("Snow");
      const CommandRun run = run_program(words, &password);
      EXPECT_EQ(run.status, 2) << command << " " << password;
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, "quillbox: wrong password\n");
    }
  }
}

TEST_F(PasswordCommands, AnEmptyDescriptorOrAnOverlongLineIsRefusedAsSuch) {
  lock("s3cret");
  struct Case {
    std::string input;
    std::string err;
  };
  const Case cases[] = {
      {"", "quillbox: --password-fd 3: no password on it (the descriptor is empty)\n"},
      {std::string(2000, 'x'),
       "quillbox: --password-fd 3: the first line is longer than 256 bytes: no password\n"},
  };
  for (const Case& c : cases) {
    const CommandRun run =
        run_program({"export", "-C", folder_.path(), "--password-fd", "3"}, &c.input);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
  }
}

TEST_F(PasswordCommands, WithoutATerminalOrPasswordFdALockedDiaryIsRefused) {
  lock("s3cret");
  for (const char* command : {"export", "search"}) {
    std::vector<std::string> words{command, "-C", folder_.path()};
    if (std::string(command) == "search") words.push_back("Snow");
    const CommandRun run = run_program(words, nullptr);
    EXPECT_EQ(run.status, 2) << command;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("--password-fd"), std::string::npos) << run.err;
  }
}

TEST_F(PasswordCommands, APasswordFdThatNamesNoDescriptorIsRefused) {
  lock("s3cret");
  // No number, an empty value, a negative number, and a well-formed number that is not open in the
  // child.
  for (const char* fd : {"x", "", "-1", "9"}) {
    const CommandRun run =
        run_program({"export", "-C", folder_.path(), "--password-fd", fd}, nullptr);
    EXPECT_EQ(run.status, 2) << fd;
    EXPECT_NE(run.err.find("--password-fd"), std::string::npos) << fd << ": " << run.err;
  }
}

TEST_F(PasswordCommands, ALockedDiaryWithoutItsKeyFileIsRefused) {
  lock("s3cret");
  // The password given below is the right one, which shows that it does not open the diary without
  // this file.
  std::filesystem::remove(folder_.path("QLPASS.KEY"));
  const std::string password = "s3cret\n";
  const CommandRun run =
      run_program({"export", "-C", folder_.path(), "--password-fd", "3"}, &password);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "quillbox: the diary is locked, and its key file QLPASS.KEY is gone\n");
}

// A sealed day left in a folder whose index and key file are gone (a plain index written
// again): export and search read days through to that one and refuse it, and a write is
// refused before it reads anything.
TEST_F(PasswordCommands, ASealedDayInAPlainFolderIsRefusedBeforeAnyDayIsRead) {
  const std::string plain_day = "Back to work.";
  lock("s3cret");
  std::filesystem::remove(folder_.path("QLPASS.KEY"));
  folder_.write("QLDATES.LST", "01-02-94\r\n12-25-93\r\n");
  folder_.write("01-02-94", plain_day);
  const std::string refusal =
      "quillbox: the diary is locked, and its key file QLPASS.KEY is gone\n";
  // The sealed day bears a hidden name, which no plain diary gives a day: the folder is a
  // locked one's from the start, before any day is read.
  const std::vector<std::string> cases[] = {
      {"export", "-C", folder_.path()},
      {"search", "-C", folder_.path(), "work"},
      {"search", "-C", folder_.path(), "zebra"},
      {"export", "-C", folder_.path(), "12-25-93", "01-02-94"},
  };
  for (const std::vector<std::string>& words : cases) {
    const CommandRun run = run_program(words, nullptr);
    EXPECT_EQ(run.status, 2) << words[0];
    EXPECT_EQ(run.err, refusal) << words[0];
    EXPECT_EQ(run.out, "") << words[0];
  }
  const std::string before = folder_.read("01-02-94");
  const std::string typed = "More.";
  const CommandRun written = run_program({"write", "-C", folder_.path(), "01-02-94"}, nullptr);
  EXPECT_EQ(written.status, 2);
  EXPECT_EQ(written.err, refusal);
  EXPECT_EQ(folder_.read("01-02-94"), before);
}

// A day file that begins as a sealed file of any version the diary has written, under its
// date in a plain folder (its key file gone): export and search refuse it, never printing its
// sealed bytes as text.
TEST_F(PasswordCommands, ADaySealedByAnyVersionInAPlainFolderIsRefused) {
  folder_.write("QLDATES.LST", "12-25-93\r\n");
  const std::string refusal =
      "quillbox: the diary is locked, and its key file QLPASS.KEY is gone\n";
  for (const char version : {'\x01', '\x02', '\x03'}) {
    folder_.write("12-25-93", std::string("QLSEAL") + version + '\0' + std::string(40, 'x'));
    for (const char* command : {"export", "search"}) {
      std::vector<std::string> words = {command, "-C", folder_.path()};
      if (words[0] == "search") words.emplace_back("x");
      const CommandRun run = run_program(words, nullptr);
      EXPECT_EQ(run.status, 2) << command << " " << int(version);
      EXPECT_EQ(run.err, refusal) << command << " " << int(version);
      EXPECT_EQ(run.out, "") << command << " " << int(version);
    }
  }
}

TEST_F(PasswordCommands, ExportLeavesLockingThatACrashCutShortForTheDiaryToFinish) {
  lock("s3cret");
  // As a crash during the locking leaves it: the work file, a day and the index not yet locked.
  const std::string index = "12-25-93\r\n01-02-94\r\n";
  write_work_file("s3cret", work_file::Direction::lock,
                  {{"12-25-93", "Snow on the roof.\rThe caf\x82 was shut."},
                   {"01-02-94", "Back to work."},
                   {"QLDATES.LST", index}});
  folder_.write("01-02-94", "Back to work.");
  folder_.write("QLDATES.LST", index);
  const std::string password = "s3cret\n";
  const CommandRun refused =
      run_program({"export", "-C", folder_.path(), "--password-fd", "3"}, &password);
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("start the diary to finish it"), std::string::npos) << refused.err;
  EXPECT_EQ(folder_.read("01-02-94"), "Back to work.") << "an export changes nothing";
  EXPECT_TRUE(folder_.exists("QLWORK.JNL"));
  // A command that writes finishes the work first, as the diary's start does.
  folder_.write("more.md", "# 04-04-94\n\nMore.\n");
  const CommandRun imported = run_program(
      {"import", "-C", folder_.path(), "--password-fd", "3", folder_.path("more.md")}, &password);
  EXPECT_EQ(imported.status, 0) << imported.err;
  EXPECT_FALSE(folder_.exists("QLWORK.JNL"));
  EXPECT_FALSE(folder_.exists("01-02-94")) << "the day under its hidden name only";
  EXPECT_EQ(folder_.read(disk("01-02-94")).find("Back"), std::string::npos);
  const CommandRun exported =
      run_program({"export", "-C", folder_.path(), "--password-fd", "3"}, &password);
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(exported.out, plain_export_.out + "\n# 04-04-94\n\nMore.\n") << exported.out;
}

TEST_F(PasswordCommands, AnUnlockingCutShortIsLeftForTheDiaryToAskAbout) {
  lock("s3cret");
  const std::string sealed_day = folder_.read(disk("01-02-94"));
  ASSERT_FALSE(sealed_day.empty());
  write_work_file("s3cret", work_file::Direction::unlock,
                  {{"QLDATES.LST", "12-25-93\r\n01-02-94\r\n"}, {"01-02-94", "Back to work."}});
  const std::string password = "s3cret\n";
  for (const char* command : {"export", "write"}) {
    const CommandRun refused =
        run_program({command, "-C", folder_.path(), "--password-fd", "3"}, &password);
    EXPECT_EQ(refused.status, 2) << command;
    EXPECT_NE(refused.err.find("start the diary to finish it"), std::string::npos) << refused.err;
    EXPECT_EQ(folder_.read(disk("01-02-94")), sealed_day);
    EXPECT_TRUE(folder_.exists("QLPASS.KEY"));
  }
}

TEST_F(PasswordCommands, EveryRefusalOfExportSaysWhatItIs) {
  lock("s3cret");
  const std::string password = "s3cret\n";
  const std::string day = folder_.read(disk("01-02-94"));
  const std::string index = folder_.read("QLDATES.LST");
  struct Case {
    const char* what;
    std::string file;
    std::string bytes;
    std::string err;
  };
  const Case cases[] = {
      {"a changed day", "01-02-94",
       day.substr(0, day.size() - 1) + static_cast<char>(day.back() ^ 1),
       "quillbox: 01-02-94: This day's file has been changed and cannot be read.\n"},
      {"a torn save", "01-02-94", day + std::string("\x60\0\0\0abc", 7),
       "quillbox: 01-02-94: The end of this day's last save was cut short by a crash.\n"},
      {"an index cut to its header", "QLDATES.LST", index.substr(0, 24),
       "quillbox: The date list has been changed and cannot be read.\n"},
      {"an empty index", "QLDATES.LST", "",
       "quillbox: The date list has been changed and cannot be read.\n"},
  };
  for (const Case& c : cases) {
    folder_.write(disk("01-02-94"), day);
    folder_.write("QLDATES.LST", index);
    folder_.write(disk(c.file), c.bytes);
    const CommandRun run =
        run_program({"export", "-C", folder_.path(), "--password-fd", "3"}, &password);
    EXPECT_EQ(run.err, c.err) << c.what;
    EXPECT_EQ(run.status, c.err.find("crash") == std::string::npos ? 1 : 0) << c.what;
  }
  // Search says a torn save too, and finds what the day holds.
  folder_.write("QLDATES.LST", index);
  folder_.write(disk("01-02-94"), day + std::string("\x60\0\0\0abc", 7));
  const CommandRun found =
      run_program({"search", "-C", folder_.path(), "--password-fd", "3", "work"}, &password);
  EXPECT_EQ(found.out, "01-02-94: Back to work.\n");
  EXPECT_EQ(found.err,
            "quillbox: 01-02-94: The end of this day's last save was cut short by a crash.\n");
  EXPECT_EQ(found.status, 0);
}

TEST_F(PasswordCommands, APlainDiaryNeedsNoPassword) {
  folder_.write("QLWORK.JNL", "unlock\r\n");  // left by an unlocking that a crash ended
  // The leftover work file does not stop this export, unlike the one in the locked diary above:
  // the days here are plain and can be read as they are.
  const CommandRun left = run_program({"export", "-C", folder_.path()}, nullptr);
  EXPECT_EQ(left.status, 0);
  EXPECT_TRUE(folder_.exists("QLWORK.JNL")) << "an export changes nothing";
  std::filesystem::remove(folder_.path("QLWORK.JNL"));
  const CommandRun run = run_program({"export", "-C", folder_.path()}, nullptr);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, plain_export_.out);
}

// A locked day far longer than one read of the file (64 KiB), sealed as several records, reads
// back whole: its export is the plain diary's, and search finds its last line.
TEST_F(PasswordCommands, ALockedDayOverSixtyFourKilobytesReadsBackWhole) {
  std::string day;
  for (int n = 0; day.size() < 200 * 1024; ++n)
    day += "line " + std::to_string(n) + " of a long day\r";
  day += "the very last words";
  folder_.write("12-25-93", day);
  const CommandRun plain = run_program({"export", "-C", folder_.path()}, nullptr);
  ASSERT_EQ(plain.status, 0);
  lock("s3cret");
  const std::string password = "s3cret\n";
  const CommandRun exported =
      run_program({"export", "-C", folder_.path(), "--password-fd", "3"}, &password);
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(exported.out, plain.out);
  const CommandRun found =
      run_program({"search", "--password-fd", "3", "-C", folder_.path(), "very last"}, &password);
  EXPECT_EQ(found.status, 0) << found.err;
  EXPECT_EQ(found.out, "12-25-93: the very last words\n");
}

// Every file that locking, a new password and unlocking rewrite keeps the mode it had (a private
// diary stays private), and the key file is the owner's alone.
TEST_F(PasswordCommands, LockingChangingAndUnlockingKeepEachFilesMode) {
  namespace fs = std::filesystem;
  const std::map<std::string, fs::perms> modes = {
      {"QLDATES.LST", fs::perms::owner_read | fs::perms::owner_write},
      {"12-25-93", fs::perms::owner_read | fs::perms::owner_write},
      {"01-02-94", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read},
  };
  for (const auto& [name, mode] : modes)
    fs::permissions(folder_.path(name), mode);
  auto expect_modes = [&](const char* after) {
    SCOPED_TRACE(after);
    for (const auto& [name, mode] : modes)
      EXPECT_EQ(fs::status(folder_.path(disk(name))).permissions(), mode) << name;
  };
  const fs::perms owner_only = fs::perms::owner_read | fs::perms::owner_write;
  lock("s3cret");
  expect_modes("locking");
  EXPECT_EQ(fs::status(folder_.path(std::string(diary_key::kKeyFileName))).permissions(),
            owner_only);
  SealedFiles seam;
  DiaryVault vault(seam, folder_.path(), diary_key::smallest());
  ASSERT_TRUE(vault.locked_at_start());
  int error = 0;
  ASSERT_EQ(vault.open(bytes_of("s3cret"), error), DiaryVault::Opened::ok) << error;
  ASSERT_EQ(vault.change(bytes_of("other")), 0);
  password_ = "other";
  expect_modes("a new password");
  EXPECT_EQ(fs::status(folder_.path(std::string(diary_key::kKeyFileName))).permissions(),
            owner_only);
  ASSERT_EQ(vault.remove(nullptr), 0);
  expect_modes("unlocking");
  EXPECT_EQ(folder_.read("01-02-94"), "Back to work.");
}

// A diary locked by an earlier build, whose days still bear their dates: a command that only
// reads leaves their renaming to a start and changes nothing; one that writes renames them.
TEST_F(PasswordCommands, ADiaryLockedByAnEarlierBuildGetsHiddenNamesFromACommandThatWrites) {
  namespace fs = std::filesystem;
  for (const auto& entry : fs::directory_iterator(folder_.path()))
    fs::remove(entry.path());
  for (const auto& entry : fs::directory_iterator(QUILLBOX_LOCK_FIXTURES "/locked_by_version_1"))
    fs::copy_file(entry.path(), folder_.path(entry.path().filename().string()));
  const std::string password = "old format\n";
  const std::string day = folder_.read("12-25-93");
  const CommandRun refused =
      run_program({"export", "-C", folder_.path(), "--password-fd", "3"}, &password);
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err,
            "quillbox: the diary's days still bear their dates (locked by an earlier quillbox): "
            "start the diary to give them hidden names\n");
  EXPECT_EQ(folder_.read("12-25-93"), day) << "nothing renamed";
  folder_.write("more.md", "# 04-04-94\n\nMore.\n");
  const CommandRun imported = run_program(
      {"import", "-C", folder_.path(), "--password-fd", "3", folder_.path("more.md")}, &password);
  EXPECT_EQ(imported.status, 0) << imported.err;
  password_ = "old format";
  for (const char* name : {"12-25-93", "01-01-94", "04-04-94"}) {
    EXPECT_FALSE(folder_.exists(name)) << name;
    EXPECT_TRUE(folder_.exists(disk(name))) << name;
  }
  const CommandRun exported =
      run_program({"export", "-C", folder_.path(), "--password-fd", "3"}, &password);
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_NE(exported.out.find("The café was shut."), std::string::npos) << exported.out;
  EXPECT_NE(exported.out.find("# 04-04-94\n\nMore."), std::string::npos) << exported.out;
}

}  // namespace
}  // namespace quillbox
