// The file channels on real files in a fresh directory: the item reading rules, byte 26 as the
// end, the block buffer, "o" and "a", the channel errors and the host's refusals.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "basics/run_error.h"
#include "files/files.h"
#include "support/child_process.h"
#include "support/faulty_files.h"
#include "support/run_error_of.h"
#include "support/temp_folder.h"

namespace quillbox {
namespace {

using support::error_of;

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
 protected:
  FilesTest() : files_(std::make_unique<Files>(folder_.path())) {}

  std::string path(const std::string& name) const { return folder_.path(name); }
  void put(const std::string& name, const std::string& bytes) const { folder_.write(name, bytes); }
  std::string get(const std::string& name) const { return folder_.read(name); }

  Files& files() { return *files_; }

  support::TempFolder folder_{"quillbox-files"};
  std::unique_ptr<Files> files_;
};

// One content and what repeated read_item calls must make of it.
struct ItemCase {
  std::string what;
  std::string content;
  std::vector<std::string> items;  // every read_item before the first 62
  bool at_end_after;               // at_end once the items are read
};

using namespace std::string_literals;

// A comma or a byte 13 ends an unquoted item, while a lone 10 inside it is dropped: "ab\ncd\r\n"
// is the single item "abcd". A 13 straight after such a 10 is dropped as well, so "a\n\rb\r\n"
// gives "ab". A quote opens a quoted item only at the item's start; in a"b it is an ordinary
// character. In "a,   " the spaces left over make no item, yet at_end is still false before the
// read that fails, the one row where it is.
const ItemCase kItemCases[] = {
    {"index line", "12-25-93\r\n", {"12-25-93"}, true},
    {"last line without line end", "12-25-93\r\n01-02-94", {"12-25-93", "01-02-94"}, true},
    {"empty file", "", {}, true},
    {"comma splits a line", "a,b\r\n", {"a", "b"}, true},
    {"empty lines", "\r\n\r\n", {"", ""}, true},
    {"comma before line end", "a,\r\n", {"a", ""}, true},
    {"spaces trimmed", "  ab  \r\n", {"ab"}, true},
    {"tabs and lone 10s lead", "\t \tab\r\n\n\ncd", {"ab", "cd"}, true},
    {"trailing tab kept", "ab\t  \r\n", {"ab\t"}, true},
    {"quoted keeps spaces and comma", "\" a,b \"\r\n", {" a,b "}, true},
    {"quoted holds line ends", "\"x\r\ny,z\"\r\n", {"x\r\ny,z"}, true},
    {"text after closing quote", "\"ab\"cd\r\n", {"ab", "cd"}, true},
    {"spaces then comma after quote", "\"ab\"  ,c", {"ab", "c"}, true},
    {"line end after quote", "\"ab\" \r\nc", {"ab", "c"}, true},
    {"quote open at the end", "\"ab", {"ab"}, true},
    {"spaces before quote", "  \"a\"", {"a"}, true},
    {"empty quoted", "\"\"", {""}, true},
    {"NUL in quotes dropped", "\"a\0b\""s, {"ab"}, true},
    {"quote inside unquoted", "a\"b", {"a\"b"}, true},
    {"13 then another byte", "a\rb\r\n", {"a", "b"}, true},
    {"lone 10 joins lines", "ab\ncd\r\n", {"abcd"}, true},
    {"13 after lone 10 dropped", "a\n\rb\r\n", {"ab"}, true},
    {"NUL dropped", "a\0b\r\n"s, {"ab"}, true},
    {"byte 26 ends the file", "ab\x1a,cd", {"ab"}, true},
    {"byte 26 inside quotes", "\"ab\x1a\"cd", {"ab"}, true},
    {"spaces-only tail", "a,   ", {"a"}, false},
    {"item across blocks", std::string(700, 'x') + "\r\ny", {std::string(700, 'x'), "y"}, true},
};

TEST_F(FilesTest, ReadItemRules) {
  for (const ItemCase& c : kItemCases) {
    SCOPED_TRACE(c.what);
    put("ITEMS", c.content);
    files().open_file("i", 1, "items");
    std::vector<std::string> items;
    int error = error_of([&] {
      // Each item here uses up at least one byte, so size + 1 reads must meet the end. A reader
      // that never reached it would leave the loop with error 0 and fail the check below instead
      // of hanging.
      for (std::size_t guard = 0; guard <= c.content.size(); ++guard) {
        // Asked before every read, which also shows that at_end takes nothing away from the item
        // that follows.
        bool end_before = files().at_end(1);
        // True just before the read that should fail, since an item is counted after its read has
        // succeeded.
        if (items.size() == c.items.size()) {
          EXPECT_EQ(end_before, c.at_end_after);
        }
        items.push_back(files().read_item(1));
      }
    });
    EXPECT_EQ(error, err::input_past_end);
    EXPECT_EQ(items, c.items);
    EXPECT_TRUE(files().at_end(1));  // the 62 met the end
    files().close_file(1);
  }
}

TEST_F(FilesTest, ReadCharsStopsAtByte26) {
  put("F",
      "ab\x1a"
      "c");
  files().open_file("I", 1, "f");
  EXPECT_EQ(files().read_chars(1, 1), "a");
  EXPECT_FALSE(files().at_end(1));
  EXPECT_EQ(files().read_chars(1, 1), "b");
  EXPECT_TRUE(files().at_end(1));
  // Asked twice on purpose: the answer at byte 26 must hold, and the "c" behind it must stay out
  // of reach.
  EXPECT_TRUE(files().at_end(1));
  EXPECT_EQ(error_of([&] { files().read_chars(1, 1); }), err::input_past_end);
  EXPECT_EQ(error_of([&] { files().read_item(1); }), err::input_past_end);
}

TEST_F(FilesTest, ReadCharsGivesBytesUnchanged) {
  put("F", "\r\n\0\xff"s);
  files().open_file("i", 1, "F");
  // A count of zero is allowed and leaves the position alone: the next read still gives the first
  // byte.
  EXPECT_EQ(files().read_chars(1, 0), "");
  EXPECT_EQ(files().read_chars(1, 1), "\r");
  EXPECT_EQ(files().read_chars(1, 1), "\n");
  EXPECT_EQ(files().read_chars(1, 2), "\0\xff"s);
  // The position is already at the end here, so this also shows that a negative count is judged
  // before the end of the file is.
  EXPECT_EQ(error_of([&] { files().read_chars(1, -1); }), err::illegal_function_call);
  EXPECT_EQ(error_of([&] { files().read_chars(1, 1); }), err::input_past_end);
}

TEST_F(FilesTest, ReadCharsSpansBlocksUpToByte26) {
  std::string content(1200, 'q');
  content[1000] = 26;
  put("BIG", content);
  files().open_file("i", 1, "big");
  EXPECT_EQ(files().read_chars(1, 999), content.substr(0, 999));
  // The 999 bytes read so far leave the position at byte 999. Two more would need byte 1000, which
  // is the 26, so the call fails as a whole. The good byte before it is used up all the same, as
  // at_end shows next.
  EXPECT_EQ(error_of([&] { files().read_chars(1, 2); }), err::input_past_end);
  EXPECT_TRUE(files().at_end(1));
}

TEST_F(FilesTest, OutputHoldsExactlyTheBytesWritten) {
  const std::string old(100, 'o');
  // The sizes lie around the block edges. A full block waits until another byte comes: 512 bytes
  // store nothing before the close, since 511 / 512 is 0, while 513 store 512 and 1025 store 1024.
  for (std::size_t n : {0u, 300u, 511u, 512u, 513u, 600u, 1025u}) {
    SCOPED_TRACE(n);
    put("OUT", old);
    std::string text;
    for (std::size_t i = 0; i < n; ++i)
      text.push_back(static_cast<char>('A' + i % 26));
    files().open_file("o", 1, "out");
    files().write_text(1, text);
    // Bytes reach the file only as whole blocks of 512 until the close; the old bytes stay
    // until the first block is stored.
    std::size_t stored = n == 0 ? 0 : (n - 1) / 512 * 512;
    // Read while the channel is still open, to see what has been stored without the close.
    EXPECT_EQ(get("OUT"), stored == 0 ? old : text.substr(0, stored));
    files().close_file(1);
    // The close also cuts what is left of the old file: with n = 0 its 100 bytes go, though
    // nothing was written.
    EXPECT_EQ(get("OUT"), text);
  }
}

TEST_F(FilesTest, WriteLineAddsCrLfAndKeepsByte26) {
  files().open_file("O", 1, "f");
  // Byte 26 has a meaning for reading and for finding the append position; here it is written like
  // other bytes.
  files().write_line(1, "x\x1a");
  // Empty text adds nothing, whereas an empty line still adds its line end.
  files().write_text(1, "");
  files().write_line(1, "");
  files().close_file(1);
  EXPECT_EQ(get("F"), "x\x1a\r\n\r\n");
}

// A file as it was before an append, and the offset at which the appended bytes must land.
struct AppendCase {
  std::string what;
  std::string content;   // the file before; "-" for a missing file
  std::size_t position;  // where the new bytes go
};

TEST_F(FilesTest, AppendPosition) {
  // Makes a file of dots with a byte 26 at the given offsets, so that the dots around the new
  // bytes show what was left alone.
  auto with_26 = [](std::size_t size, const std::vector<std::size_t>& at) {
    std::string s(size, '.');
    for (std::size_t i : at)
      s[i] = 26;
    return s;
  };
  // Just the last 128 bytes are searched for a byte 26. In a file of 300 they begin at 300 - 128 =
  // 172, so a 26 at 172 counts and one at 171 does not. With 10, 200 and 260 the first inside the
  // window wins, 200. A file shorter than 128 is searched from its start.
  const AppendCase cases[] = {
      {"missing file", "-", 0},
      {"empty file", "", 0},
      {"no byte 26", std::string(300, '.'), 300},
      {"byte 26 in the last 128", with_26(300, {250}), 250},
      {"byte 26 before the last 128", with_26(300, {10}), 300},
      {"byte 26 just outside", with_26(300, {171}), 300},
      {"byte 26 first of the last 128", with_26(300, {172}), 172},
      {"first of two", with_26(300, {10, 200, 260}), 200},
      {"small file", with_26(50, {0}), 0},
  };
  for (const AppendCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The row for a missing file needs the name free, and no row may inherit the result of the one
    // before.
    std::filesystem::remove(path("APP"));
    if (c.content != "-") put("APP", c.content);
    files().open_file("a", 1, "app");
    files().write_text(1, "NEW");
    files().close_file(1);
    std::string expected = c.content == "-" ? "" : c.content;
    // The append overwrites in place and does not cut what follows. At position 250 of 300 the
    // length stays 300 and the bytes from 253 on survive; at position 300 the file grows to 303.
    if (expected.size() < c.position + 3) expected.resize(c.position + 3);
    expected.replace(c.position, 3, "NEW");
    EXPECT_EQ(get("APP"), expected);
  }
}

TEST_F(FilesTest, AppendCreatesAMissingFile) {
  files().open_file("a", 1, "qldates.lst");
  files().write_line(1, "x");
  files().close_file(1);
  // The file is created under the capitalised name, though it was opened in small letters.
  EXPECT_EQ(get("QLDATES.LST"), "x\r\n");
}

TEST_F(FilesTest, OutputClosedAtOnceEmptiesTheFile) {
  put("F", std::string(100, 'z'));
  files().open_file("o", 1, "f");
  // No write call is made at all, so the emptying must come from the open or the close.
  files().close_file(1);
  EXPECT_EQ(get("F"), "");
}

TEST_F(FilesTest, ChannelAndModeErrors) {
  put("IN", "abc");
  // 0 and 256 lie just outside the channel numbers that can be opened.
  EXPECT_EQ(error_of([&] { files().open_file("i", 0, "in"); }), err::bad_file_name_or_number);
  EXPECT_EQ(error_of([&] { files().open_file("i", 256, "in"); }), err::bad_file_name_or_number);
  EXPECT_EQ(error_of([&] { files().open_file("x", 1, "in"); }), err::bad_file_mode);
  EXPECT_EQ(error_of([&] { files().open_file("", 1, "in"); }), err::bad_file_mode);
  EXPECT_EQ(error_of([&] { files().open_file("i", 1, ""); }), err::bad_file_name_or_number);
  EXPECT_EQ(error_of([&] { files().open_file("i", 1, "a*"); }), err::bad_file_name);
  EXPECT_EQ(error_of([&] { files().open_file("i", 1, "d:in"); }), err::device_unavailable);
  EXPECT_EQ(error_of([&] { files().at_end(1); }), err::bad_file_name_or_number);
  EXPECT_EQ(error_of([&] { files().read_item(1); }), err::bad_file_name_or_number);
  EXPECT_EQ(error_of([&] { files().read_chars(1, 1); }), err::bad_file_name_or_number);
  EXPECT_EQ(error_of([&] { files().write_text(1, "x"); }), err::bad_file_name_or_number);
  EXPECT_EQ(error_of([&] { files().write_line(1, "x"); }), err::bad_file_name_or_number);
  // Closing is forgiving where the other calls are not: a channel that is not open, and even
  // number 0, closes without an error.
  EXPECT_EQ(error_of([&] { files().close_file(1); }), 0);
  EXPECT_EQ(error_of([&] { files().close_file(0); }), 0);

  // A whole word works as the mode, in capitals or not, while "x" and an empty mode are refused
  // above.
  files().open_file("Input", 1, "in");
  EXPECT_EQ(error_of([&] { files().open_file("i", 1, "in"); }), err::file_already_open);
  EXPECT_EQ(error_of([&] { files().write_text(1, "x"); }), err::bad_file_mode);
  EXPECT_EQ(error_of([&] { files().write_line(1, "x"); }), err::bad_file_mode);
  files().close_file(1);
  EXPECT_FALSE(files().is_open(1));

  files().open_file("o", 2, "out");
  // On a channel for writing at_end reports the wrong mode, but the reads report input past end.
  // Callers that tell errors apart by number depend on this difference.
  EXPECT_EQ(error_of([&] { files().at_end(2); }), err::bad_file_mode);
  EXPECT_EQ(error_of([&] { files().read_item(2); }), err::input_past_end);
  files().open_file("A", 3, "app");
  EXPECT_EQ(error_of([&] { files().at_end(3); }), err::bad_file_mode);
  EXPECT_EQ(error_of([&] { files().read_chars(3, 1); }), err::input_past_end);
  files().close_all();
  EXPECT_FALSE(files().is_open(2));
  EXPECT_FALSE(files().is_open(3));
}

TEST_F(FilesTest, AFileForWritingIsOpenOnOneChannelOnly) {
  put("F", "abc");
  files().open_file("i", 1, "f");
  files().open_file("i", 2, "F");  // several readers may share a file
  EXPECT_EQ(error_of([&] { files().open_file("o", 3, "f"); }), err::file_already_open);
  // Another spelling of the path leads to the same file, so comparing the typed names would not be
  // enough.
  EXPECT_EQ(error_of([&] { files().open_file("a", 3, ".\\f"); }), err::file_already_open);
  EXPECT_FALSE(files().is_open(3));
  files().close_all();
  files().open_file("a", 1, "f");
  // The rule holds between two writers as well as between a reader and a writer.
  EXPECT_EQ(error_of([&] { files().open_file("o", 2, "f"); }), err::file_already_open);
  files().close_file(1);
  EXPECT_EQ(get("F"), "abc");  // the refused "o" cut nothing
}

TEST_F(FilesTest, HostRefusalsOnOpen) {
  fs::create_directory(path("DIR"));
  put("PLAIN", "x");
  for (const char* mode : {"i", "o", "a"}) {
    SCOPED_TRACE(mode);
    // A missing directory and a plain file used as one give the same error, in each of the three
    // modes.
    EXPECT_EQ(error_of([&] { files().open_file(mode, 1, "nodir\\f"); }), err::path_not_found);
    EXPECT_EQ(error_of([&] { files().open_file(mode, 1, "plain\\f"); }), err::path_not_found);
    EXPECT_EQ(error_of([&] { files().open_file(mode, 1, "dir"); }), err::path_file_access_error);
    EXPECT_FALSE(files().is_open(1));
  }
  EXPECT_EQ(error_of([&] { files().open_file("i", 1, "missing"); }), err::file_not_found);
  EXPECT_FALSE(files().is_open(1));
  // A failed open for reading must not leave an empty file behind.
  EXPECT_FALSE(fs::exists(path("MISSING")));
}

TEST_F(FilesTest, AnotherProgramsLockRefusesWriting) {
  put("F", "abc");
  // A flock belongs to the open file description, not to the process. This separate open therefore
  // conflicts with the channel's own lock as another program's would, with no second process
  // needed.
  int fd = ::open(path("F").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  EXPECT_EQ(error_of([&] { files().open_file("o", 1, "f"); }), err::permission_denied);
  EXPECT_EQ(error_of([&] { files().open_file("a", 1, "f"); }), err::permission_denied);
  // Reading goes ahead although the other lock is exclusive.
  EXPECT_EQ(error_of([&] { files().open_file("i", 1, "f"); }), 0);
  ::close(fd);
  // The refused "o" must not have cut the file before it found the lock.
  EXPECT_EQ(get("F"), "abc");
}

// What the checks of a child process found, one number each, sent back through a pipe.
struct ChildResults {
  bool ran = false;  // false: the child could not set itself up (the test is skipped)
  std::vector<int> numbers;
};

// Runs `checks` in a child process whose user is `nobody` when this one is the superuser (whom
// permission bits do not refuse), with `folder` handed over to that user first; each check
// gives a number. The child's exit status 77 says it could not become that user.
ChildResults run_unprivileged(const std::string& folder,
                              const std::vector<std::function<int()>>& checks) {
  int ends[2];
  if (::pipe(ends) != 0) return {};
  const pid_t child = support::start_in_child([&] {
    ::close(ends[0]);
    if (::geteuid() == 0) {
      const passwd* nobody = ::getpwnam("nobody");
      if (nobody == nullptr || nobody->pw_uid == 0) return 77;
      std::error_code ignored;
      for (const auto& entry : fs::recursive_directory_iterator(folder, ignored)) {
        if (::lchown(entry.path().c_str(), nobody->pw_uid, nobody->pw_gid) != 0) return 77;
      }
      if (::chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) return 77;
      if (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 ||
          ::setuid(nobody->pw_uid) != 0) {
        return 77;
      }
      // The folder is in the build folder, which may be out of that user's reach (a checkout
      // in root's home).
      if (::access(folder.c_str(), R_OK | W_OK | X_OK) != 0) return 77;
    }
    for (const auto& check : checks) {
      const int number = check();
      if (::write(ends[1], &number, sizeof number) != sizeof number) return 1;
    }
    return 0;
  });
  ::close(ends[1]);
  ChildResults results;
  int number = 0;
  while (::read(ends[0], &number, sizeof number) == sizeof number)
    results.numbers.push_back(number);
  ::close(ends[0]);
  results.ran = support::wait_for_child(child) == 0;
  return results;
}

TEST_F(FilesTest, PermissionRefusals) {
  put("RO", "abc");
  fs::permissions(path("RO"), fs::perms::owner_read);
  fs::create_directory(path("RODIR"));
  fs::permissions(path("RODIR"), fs::perms::owner_read | fs::perms::owner_exec);
  const std::string dir = folder_.path();
  auto open_error = [dir](const char* mode, const char* name) {
    return [dir, mode, name] {
      Files files(dir);
      return error_of([&] { files.open_file(mode, 1, name); });
    };
  };
  const ChildResults results =
      run_unprivileged(dir, {open_error("o", "ro"), open_error("a", "ro"),
                             open_error("o", "rodir\\new"), open_error("i", "ro")});
  fs::permissions(path("RODIR"), fs::perms::owner_all);
  if (!results.ran) {
    GTEST_SKIP() << "no unprivileged user to run the checks as, or the folder is out of its reach";
  }
  const std::vector<int> expected = {err::path_file_access_error, err::path_file_access_error,
                                     err::path_file_access_error, 0};
  EXPECT_EQ(results.numbers, expected);
}

// A diary is private: what it creates is its owner's alone whatever the umask allows; a file
// that is there keeps the mode it has.
TEST_F(FilesTest, NewFilesAreTheOwnersAloneAndOldFilesKeepTheirModes) {
  // Under this mask a file created with the usual 0666 would end as 0644, so the 0600 expected
  // below has to come from the channel itself.
  const mode_t mask = ::umask(022);
  put("OLD", "x");
  fs::permissions(path("OLD"), static_cast<fs::perms>(0644));
  for (const char* mode : {"A", "O"}) {
    SCOPED_TRACE(mode);
    // A name for each mode, NEWA and NEWO, so that the second round creates a file too instead of
    // finding the first one's.
    const std::string name = std::string("NEW") + mode;
    files().open_file(mode, 1, name);
    files().write_text(1, "text");
    files().close_file(1);
    EXPECT_EQ(fs::status(path(name)).permissions(), static_cast<fs::perms>(0600));
    files().open_file(mode, 1, "old");
    files().write_text(1, "y");
    files().close_file(1);
    EXPECT_EQ(fs::status(path("OLD")).permissions(), static_cast<fs::perms>(0644));
  }
  ::umask(mask);
}

// Run in a child so that the file-size limit ends with it. The limit's signal has its default
// action there (which ends the process) until the channels are made: they keep it from
// striking, so that the store meets EFBIG.
TEST_F(FilesTest, FileSizeLimitIsDiskFullAtTheBlockStore) {
  const int status = support::run_in_child([&] {
    ::signal(SIGXFSZ, SIG_DFL);
    rlimit limit{1000, 1000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    Files files(folder_.path());
    int code = 0;
    try {
      files.open_file("o", 1, "big");
      files.write_text(1, std::string(1024, 'x'));  // one block stored, one buffered
      files.write_text(1, "y");                     // stores the second: only 488 fit
      code = 1;
    } catch (const RunError& e) {
      code = e.number();
    }
    if (!files.is_open(1)) code = 2;
    // A store at the limit itself: the write is refused (EFBIG), and the process lives on.
    files.write_text(1, "z");
    if (error_of([&] { files.close_file(1); }) != err::disk_full) code = 3;
    if (error_of([&] { files.close_file(1); }) != 0 || files.is_open(1)) code = 4;
    return code;
  });
  EXPECT_EQ(status, err::disk_full);
  EXPECT_EQ(fs::file_size(path("BIG")), 1000u);
}

TEST_F(FilesTest, NamesMatchWithoutRegardToCase) {
  put("qldates.lst", "01-01-93\r\n");
  fs::create_directory(path("days"));
  put("days/03-aa-93", "old");
  files().open_file("i", 1, "QLDATES.LST");
  EXPECT_EQ(files().read_item(1), "01-01-93");
  files().close_file(1);
  files().open_file("a", 1, "qldates.lst");
  files().write_line(1, "02-02-93");
  files().close_file(1);
  EXPECT_EQ(get("qldates.lst"), "01-01-93\r\n02-02-93\r\n");
  // The append went to the existing file under its own spelling and made no second one beside it.
  EXPECT_FALSE(fs::exists(path("QLDATES.LST")));
  // Directories are matched like file names, one part of the path after the other.
  files().open_file("o", 1, "DAYS\\03-AA-93");
  files().write_text(1, "new");
  files().close_file(1);
  EXPECT_EQ(get("days/03-aa-93"), "new");

  // The capitalised name wins over another spelling; a new file bears it.
  put("QLDATES.LST", "exact\r\n");
  files().open_file("i", 1, "qldates.lst");
  EXPECT_EQ(files().read_item(1), "exact");
  files().close_file(1);
  files().open_file("o", 1, "days\\new.txt");
  files().close_file(1);
  // The directory keeps the spelling found on the disk, and just the new part is capitalised.
  EXPECT_TRUE(fs::exists(path("days/NEW.TXT")));
}

TEST_F(FilesTest, CloseAllQuietlyStoresWhatIsBuffered) {
  files().open_file("o", 1, "a");
  files().write_text(1, "first");
  files().open_file("a", 2, "b");
  files().write_text(2, "second");
  // Neither text fills a block, so before this call both are still in their buffers.
  files().close_all_quietly();
  EXPECT_FALSE(files().is_open(1));
  EXPECT_EQ(get("A"), "first");
  EXPECT_EQ(get("B"), "second");
}

// The faults of the host's calls, one at a time, on an append channel of a 300-byte file.
TEST_F(FilesTest, AppendingUnderFaults) {
  using support::FaultyFiles;
  using Call = FaultyFiles::Call;
  struct Case {
    const char* name;
    std::function<void(FaultyFiles&)> fault;
    int open_error;      // what the open raises (0: it succeeds)
    int close_error;     // what the first close raises
    std::string stored;  // what reaches the file after the old bytes
  };
  const Case cases[] = {
      {"none", [](FaultyFiles&) {}, 0, 0, "new line\r\n"},
      {"short store", [](FaultyFiles& f) { f.short_write(1, 4); }, 0, err::disk_full, "new "},
      {"no space", [](FaultyFiles& f) { f.fail(Call::pwrite, 1, ENOSPC); }, 0, err::disk_full, ""},
      {"interrupted store", [](FaultyFiles& f) { f.fail(Call::pwrite, 1, EINTR); }, 0, 0,
       "new line\r\n"},
      {"locked", [](FaultyFiles& f) { f.fail(Call::flock, 1, EWOULDBLOCK); },
       err::permission_denied, 0, ""},
      {"tail unreadable", [](FaultyFiles& f) { f.fail(Call::pread, 1, EIO); },
       err::path_file_access_error, 0, ""},
      {"sync refused", [](FaultyFiles& f) { f.fail(Call::fsync, 1, EIO); }, 0,
       err::path_file_access_error, "new line\r\n"},
      {"sync not supported", [](FaultyFiles& f) { f.fail(Call::fsync, 1, EINVAL); }, 0, 0,
       "new line\r\n"},
  };
  const std::string old(300, 'o');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put("F", old);
    FaultyFiles faulty;
    c.fault(faulty);
    Files files(folder_.path(), &faulty);
    EXPECT_EQ(error_of([&] { files.open_file("a", 1, "f"); }), c.open_error);
    if (c.open_error == 0) {
      files.write_line(1, "new line");
      EXPECT_EQ(error_of([&] { files.close_file(1); }), c.close_error);
      EXPECT_EQ(error_of([&] { files.close_file(1); }), 0);
    }
    EXPECT_FALSE(files.is_open(1));
    EXPECT_EQ(get("F"), old + c.stored);
  }
}

TEST_F(FilesTest, DiscardAppendedCutsTheFileBackToItsLengthAtTheOpen) {
  using support::FaultyFiles;
  using Call = FaultyFiles::Call;
  put("F", "12-25-93\r\n");
  {
    FaultyFiles faulty;
    faulty.short_write(1, 6);
    Files files(folder_.path(), &faulty);
    files.open_file("a", 1, "f");
    files.write_line(1, "01-01-99");
    EXPECT_EQ(error_of([&] { files.close_file(1); }), err::disk_full);
    EXPECT_EQ(get("F"), "12-25-93\r\n01-01-");
    EXPECT_TRUE(files.discard_appended(1));
    EXPECT_FALSE(files.is_open(1));
    EXPECT_EQ(get("F"), "12-25-93\r\n");
  }
  {
    // The cut refused: the caller learns that the file may end in part of a line.
    FaultyFiles faulty;
    faulty.short_write(1, 6).fail(Call::ftruncate, 1, EIO);
    Files files(folder_.path(), &faulty);
    files.open_file("a", 1, "f");
    files.write_line(1, "01-01-99");
    EXPECT_EQ(error_of([&] { files.close_file(1); }), err::disk_full);
    EXPECT_FALSE(files.discard_appended(1));
    EXPECT_FALSE(files.is_open(1));
  }
}

// Another program's line that lands while this channel waits for its lock is not overwritten:
// the append position is taken under the lock.
TEST_F(FilesTest, TheAppendPositionIsTakenUnderTheLock) {
  using support::FaultyFiles;
  using Call = FaultyFiles::Call;
  put("F", "12-25-93\r\n");
  FaultyFiles faulty;
  faulty.before(Call::flock, 1, [&] {
    Files other(folder_.path());
    other.open_file("a", 1, "f");
    other.write_line(1, "01-01-99");
    other.close_file(1);
  });
  Files files(folder_.path(), &faulty);
  files.open_file("a", 1, "f");
  files.write_line(1, "02-02-99");
  files.close_file(1);
  EXPECT_EQ(get("F"), "12-25-93\r\n01-01-99\r\n02-02-99\r\n");
}

// A listed folder: names matched to their case from the listing, a missing file known as such
// without a call, and the files made here added to it.
TEST_F(FilesTest, AListedFolderMatchesNamesWithoutALookEach) {
  using support::FaultyFiles;
  using Call = FaultyFiles::Call;
  put("qldates.lst", "01-01-93\r\n");
  put("aBc", "lower");
  put("Abc", "first in byte order");
  FaultyFiles faulty;
  Files files(folder_.path(), &faulty);
  ASSERT_TRUE(files.list_folder());
  EXPECT_FALSE(files.known_missing("QLDATES.LST"));
  EXPECT_FALSE(files.known_missing("abc"));
  EXPECT_TRUE(files.known_missing("NONE"));
  EXPECT_EQ(error_of([&] { files.open_file("i", 1, "none"); }), err::file_not_found);
  EXPECT_EQ(faulty.calls(Call::open), 0);
  files.open_file("i", 1, "qldates.lst");
  EXPECT_EQ(files.read_item(1), "01-01-93");
  files.close_file(1);
  files.open_file("i", 1, "ABC");
  EXPECT_EQ(files.read_item(1), "first in byte order");
  files.close_file(1);
  EXPECT_EQ(faulty.calls(Call::open), 2);

  // A new file: created at once, in one open, under its capitalised name, and listed.
  files.open_file("a", 1, "new");
  EXPECT_EQ(faulty.calls(Call::open), 3);
  EXPECT_TRUE(files.created_file(1));
  files.write_text(1, "made");
  files.close_file(1);
  EXPECT_EQ(get("NEW"), "made");
  EXPECT_FALSE(files.known_missing("new"));
  files.open_file("a", 1, "new");
  EXPECT_FALSE(files.created_file(1));
  files.write_text(1, " more");
  files.close_file(1);
  EXPECT_EQ(get("NEW"), "made more");
}

// A file that another program makes after the listing is met by the create and written after
// what it holds; one made between the create and the lock is not overwritten either.
TEST_F(FilesTest, AListedFolderMeetsTheFilesAnotherProgramMakes) {
  using support::FaultyFiles;
  using Call = FaultyFiles::Call;
  const auto other_appends = [this](const std::string& line) {
    Files other(folder_.path());
    other.open_file("a", 1, "f");
    other.write_line(1, line);
    other.close_file(1);
  };
  {
    Files files(folder_.path());
    ASSERT_TRUE(files.list_folder());
    other_appends("01-01-99");
    files.open_file("a", 1, "f");
    EXPECT_FALSE(files.created_file(1));
    files.write_line(1, "02-02-99");
    files.close_file(1);
    EXPECT_EQ(get("F"), "01-01-99\r\n02-02-99\r\n");
  }
  fs::remove(path("F"));
  FaultyFiles faulty;
  faulty.before(Call::flock, 1, [&] { other_appends("01-01-99"); });
  Files files(folder_.path(), &faulty);
  ASSERT_TRUE(files.list_folder());
  files.open_file("a", 1, "f");
  EXPECT_TRUE(files.created_file(1));
  files.write_line(1, "02-02-99");
  files.close_file(1);
  EXPECT_EQ(get("F"), "01-01-99\r\n02-02-99\r\n");
}

// store_text: a whole text in one store, after what was buffered; a store cut short is a full
// disk, and what it left is cut back by discard_appended.
TEST_F(FilesTest, StoreTextStoresAWholeTextAtOnce) {
  using support::FaultyFiles;
  using Call = FaultyFiles::Call;
  const std::string text(2000, 'x');
  {
    FaultyFiles faulty;
    Files files(folder_.path(), &faulty);
    files.open_file("a", 1, "f");
    files.store_text(1, text);
    files.close_file(1);
    EXPECT_EQ(faulty.calls(Call::pwrite), 1);
    EXPECT_EQ(get("F"), text);
  }
  {
    Files files(folder_.path());
    files.open_file("a", 1, "f");
    files.write_text(1, "ab");
    files.store_text(1, text);
    files.store_text(1, "cd");
    files.close_file(1);
    EXPECT_EQ(get("F"), text + "ab" + text + "cd");
  }
  put("F", "old");
  FaultyFiles faulty;
  faulty.short_write(1, 600);
  Files files(folder_.path(), &faulty);
  files.open_file("a", 1, "f");
  EXPECT_EQ(error_of([&] { files.store_text(1, text); }), err::disk_full);
  EXPECT_EQ(get("F"), "old" + text.substr(0, 600));
  EXPECT_TRUE(files.discard_appended(1));
  EXPECT_EQ(get("F"), "old");
}

}  // namespace
}  // namespace quillbox
