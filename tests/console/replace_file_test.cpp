// A file replaced in one step (the key file, the work file, each file that locking or unlocking
// turns over): the order of its calls through the file seam (the temporary file written,
// synced and closed, renamed over the file, then the folder synced), the mode it is given, and
// no temporary file left when a step fails.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "files/whole_files.h"
#include "support/call_log.h"
#include "support/faulty_files.h"
#include "support/temp_folder.h"

namespace quillbox {
namespace {

using support::CallLog;
using support::FaultyFiles;
using support::TempFolder;

unsigned mode_of(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(ReplaceFile, WriteSyncCloseRenameThenSyncTheFolder) {
  const TempFolder folder("quillbox-replace");
  const std::string dir = CallLog::base(folder.path());
  folder.write("NAME", "old");
  CallLog log;
  ASSERT_EQ(host_files::replace_file(log, folder.path(), "NAME", "new bytes", 0600, ".QLTMP"), 0);
  const std::vector<std::string> expected = {
      "create NAME.QLTMP",      "write NAME.QLTMP", "fsync NAME.QLTMP", "close NAME.QLTMP",
      "rename NAME.QLTMP NAME", "open " + dir,      "fsync " + dir,     "close " + dir,
  };
  EXPECT_EQ(log.calls(), expected) << log.shown();
  EXPECT_EQ(folder.read("NAME"), "new bytes");
  EXPECT_FALSE(folder.exists("NAME.QLTMP"));
}

// (as the umask allows: the umask only ever takes rights away)
TEST(ReplaceFile, TheFileHasTheModeAskedForWhateverItHadBefore) {
  const TempFolder folder("quillbox-replace");
  for (const unsigned mode : {0600u, 0640u, 0400u}) {
    SCOPED_TRACE(mode);
    folder.write("NAME", "old");
    std::filesystem::permissions(folder.path("NAME"), std::filesystem::perms::all);
    ASSERT_EQ(host_files::replace_file(host_file_calls(), folder.path(), "NAME", "x", mode), 0);
    const mode_t umask = ::umask(0);
    ::umask(umask);
    EXPECT_EQ(mode_of(folder.path("NAME")), mode & ~umask);
    std::filesystem::remove(folder.path("NAME"));
  }
}

TEST(ReplaceFile, AFailedStepLeavesTheOldFileAndNoTemporary) {
  const FaultyFiles::Call steps[] = {FaultyFiles::Call::pwrite, FaultyFiles::Call::fsync,
                                     FaultyFiles::Call::close, FaultyFiles::Call::rename};
  for (const FaultyFiles::Call step : steps) {
    SCOPED_TRACE(static_cast<int>(step));
    const TempFolder folder("quillbox-replace");
    folder.write("NAME", "old");
    FaultyFiles faulty;
    faulty.fail(step, 1, step == FaultyFiles::Call::pwrite ? ENOSPC : EIO);
    EXPECT_NE(host_files::replace_file(faulty, folder.path(), "NAME", "new", 0600, ".QLTMP"), 0);
    EXPECT_EQ(folder.read("NAME"), "old");
    EXPECT_FALSE(folder.exists("NAME.QLTMP"));
  }
}

}  // namespace
}  // namespace quillbox
