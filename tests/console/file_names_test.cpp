// The file name rules: names and the program paths and host paths they form, or the error
// numbers that refuse them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "basics/run_error.h"
#include "files/file_names.h"

namespace quillbox {
namespace {

// The directory is in lower case so that the tables can tell its part of a host path, which is
// kept as it is, from the parts taken from a name, which are put in upper case.
constexpr const char* kCwd = "/work/main";

struct NameCase {
  std::string name;
  std::string program_path;
  std::string host_path;  // checked when not empty
};

struct RefusedName {
  std::string name;
  int error;
};

// "AAAAAAAA\" twelve times: 108 characters, which with "C:\WORK\MAIN\" (13) leaves room for a
// last part of 8 characters at the limit of 129.
std::string deep_dirs() {
  std::string dirs;
  for (int i = 0; i < 12; ++i)
    dirs += "AAAAAAAA\\";
  return dirs;
}

// A part without a dot is split after its eighth character and cut after three more, so
// "abcdefghijklm" becomes ABCDEFGH.IJK and loses "lm". An extension that is too long is cut as
// well, and ".." at the root stays at the root. A name that starts at the root takes nothing from
// the current directory, so its host path is upper case throughout.
const NameCase kCases[] = {
    {"qldates.lst", "C:\\WORK\\MAIN\\QLDATES.LST", "/work/main/QLDATES.LST"},
    {"03-12-93", "C:\\WORK\\MAIN\\03-12-93", "/work/main/03-12-93"},
    {"abcdefghij", "C:\\WORK\\MAIN\\ABCDEFGH.IJ", ""},
    {"abcdefghijklm", "C:\\WORK\\MAIN\\ABCDEFGH.IJK", ""},
    {"abcdefgh.txt", "C:\\WORK\\MAIN\\ABCDEFGH.TXT", ""},
    {"a.text", "C:\\WORK\\MAIN\\A.TEX", ""},
    {"a.", "C:\\WORK\\MAIN\\A", ""},
    {"caf\x82", "C:\\WORK\\MAIN\\CAF\x82", ""},
    {"sub\\file", "C:\\WORK\\MAIN\\SUB\\FILE", "/work/main/SUB/FILE"},
    {"sub/file", "C:\\WORK\\MAIN\\SUB\\FILE", "/work/main/SUB/FILE"},
    {".", "C:\\WORK\\MAIN", "/work/main"},
    {"..", "C:\\WORK", "/work"},
    {"..\\x", "C:\\WORK\\X", "/work/X"},
    {"sub\\..\\.\\x", "C:\\WORK\\MAIN\\X", "/work/main/X"},
    {"\\..\\..\\x", "C:\\X", "/X"},
    {"\\x", "C:\\X", "/X"},
    {"/x/y", "C:\\X\\Y", "/X/Y"},
    {"c:name", "C:\\WORK\\MAIN\\NAME", "/work/main/NAME"},
    {"C:\\name", "C:\\NAME", "/NAME"},
    {"\\work\\main\\f", "C:\\WORK\\MAIN\\F", "/WORK/MAIN/F"},
    {deep_dirs() + "BBBBBB.C", "C:\\WORK\\MAIN\\" + deep_dirs() + "BBBBBB.C", ""},
};

// Too long a part before a dot is refused, although the same letters without a dot are split. An
// empty name has an error number of its own, and so has a drive letter other than C. The first row
// is one character over the limit: 13 + 108 + 9 = 130. The name with a zero byte needs its length
// given, or the string would end at "a".
const RefusedName kRefused[] = {
    {deep_dirs() + "BBBBBBB.C", err::bad_file_name},
    {"", err::bad_file_name_or_number},
    {"abcdefghij.txt", err::bad_file_name},
    {"a.b.c", err::bad_file_name},
    {"a..b", err::bad_file_name},
    {".hidden", err::bad_file_name},
    {"...", err::bad_file_name},
    {"sub\\.x\\f", err::bad_file_name},
    {"a*", err::bad_file_name},
    {"a?.txt", err::bad_file_name},
    {"a\"b", err::bad_file_name},
    {"a+b", err::bad_file_name},
    {"a,b", err::bad_file_name},
    {"a;b", err::bad_file_name},
    {"a<b", err::bad_file_name},
    {"a=b", err::bad_file_name},
    {"a>b", err::bad_file_name},
    {"a[b", err::bad_file_name},
    {"a]b", err::bad_file_name},
    {"a|b", err::bad_file_name},
    {std::string("a\x1f"), err::bad_file_name},
    {std::string("a\0b", 3), err::bad_file_name},
    {"ab:c", err::bad_file_name},
    {"1:x", err::bad_file_name},
    {"a\\\\b", err::bad_file_name},
    {"a\\", err::bad_file_name},
    {"C:", err::bad_file_name},
    {"d:x", err::device_unavailable},
    {"D:\\X", err::device_unavailable},
};

TEST(FileNames, FormsPathsAndRefusesBadNames) {
  for (const NameCase& c : kCases) {
    SCOPED_TRACE("name: " + c.name);
    FormedName formed = form_name(c.name, kCwd);
    EXPECT_EQ(formed.program_path, c.program_path);
    if (!c.host_path.empty()) {
      EXPECT_EQ(formed.host_path, c.host_path);
    }
  }
  for (const RefusedName& c : kRefused) {
    SCOPED_TRACE("name: " + c.name);
    try {
      FormedName formed = form_name(c.name, kCwd);
      // ADD_FAILURE records the failure and lets the loop go on, so one accepted name does not
      // hide the rows after it.
      ADD_FAILURE() << "accepted as " << formed.program_path;
    } catch (const RunError& e) {
      EXPECT_EQ(e.number(), c.error);
    }
  }
}

TEST(FileNames, LimitCountsTheWholeProgramPath) {
  // The sum is 13 for the directory, 108 for the folders and 8 for the last part. The directory
  // "/work/mainx" adds one character and brings the same name to 130.
  EXPECT_EQ(form_name(deep_dirs() + "BBBBBB.C", kCwd).program_path.size(), 129u);
  // The same name is refused under a longer current directory.
  try {
    form_name(deep_dirs() + "BBBBBB.C", "/work/mainx");
    ADD_FAILURE() << "accepted";
  } catch (const RunError& e) {
    EXPECT_EQ(e.number(), err::bad_file_name);
  }
}

TEST(FileNames, CurrentDirectoryKeepsItsHostSpelling) {
  // The ".." removes "Diary" from both paths. What is left of the directory keeps its mixed case
  // in the host path, while the program path is upper case throughout.
  FormedName formed = form_name("..\\notes", "/home/Ann/Diary");
  EXPECT_EQ(formed.program_path, "C:\\HOME\\ANN\\NOTES");
  EXPECT_EQ(formed.host_path, "/home/Ann/NOTES");
}

TEST(AbsoluteDir, AFolderIsTakenAbsoluteAndWithoutASlashAtItsEnd) {
  const std::string here = std::filesystem::current_path().string();
  // An empty folder means the process's current directory, and a relative one is placed under it.
  // Slashes at the end are dropped, however many there are, but the root must keep one or it would
  // become an empty path.
  const struct {
    const char* dir;
    std::string absolute;
  } cases[] = {
      {"", here},
      {"diary", here + "/diary"},
      {"diary//", here + "/diary"},
      {"/home/ann/diary/", "/home/ann/diary"},
      {"/home/ann", "/home/ann"},
      {"/", "/"},
      {"//", "/"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(absolute_dir(c.dir), c.absolute) << c.dir;
}

}  // namespace
}  // namespace quillbox
