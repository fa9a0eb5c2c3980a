// The whole-file read and the replace in one step, through the fault seam.
#include "files/whole_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "support/faulty_files.h"
#include "support/temp_folder.h"

namespace quillbox {
namespace {

using support::FaultyFiles;
using support::TempFolder;
using Call = FaultyFiles::Call;

// Real files in a temporary folder are read and replaced through FaultyFiles, which makes a chosen
// call fail with a chosen errno. The reads must retry after EINTR, report other errors and leave
// exactly the file's bytes in the output. The replace must either put the new content in place or
// give the failed call's error with the old file untouched. Counting calls on a successful replace
// shows that both syncs took place.
TEST(WholeFiles, AReadGivesTheFileFromItsStartUpToTheSizeAskedOrItsEnd) {
  TempFolder folder;
  const std::string path = host_files::path_in(folder.path(), "DAY");
  support::write_file(path, "0123456789");
  const struct {
    std::size_t size;
    const char* bytes;
  } cases[] = {{0, ""}, {4, "0123"}, {10, "0123456789"}, {4096, "0123456789"}};
  for (const auto& c : cases) {
    FaultyFiles host;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // A signal during the first read: it is asked again.
    host.fail(Call::pread, 1, EINTR);
    // Stale text in the output shows that a read replaces what was there, even when 0 bytes are
    // asked for.
    std::string out = "left over";
    EXPECT_TRUE(host_files::read_whole(host, fd, c.size, out)) << c.size;
    EXPECT_EQ(out, c.bytes) << c.size;
    ::close(fd);
  }
}

TEST(WholeFiles, AFailedReadIsToldWithItsErrno) {
  TempFolder folder;
  const std::string path = host_files::path_in(folder.path(), "DAY");
  support::write_file(path, std::string(100, 'x'));
  FaultyFiles host;
  host.fail(Call::pread, 1, EIO);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::string out;
  // Cleared first, so that the EIO checked below can only have been set by the failed read.
  errno = 0;
  EXPECT_FALSE(host_files::read_whole(host, fd, 100, out));
  EXPECT_EQ(errno, EIO);
  ::close(fd);
}

TEST(WholeFiles, AFileReadByItsPathIsReadToItsEndOrTellsWhyNot) {
  TempFolder folder;
  const std::string path = host_files::path_in(folder.path(), "DAY");
  // Longer than a block of the read, and a signal during one of them.
  std::string bytes(200000, 'x');
  // One byte that differs, at offset 65536, makes a lost or repeated stretch before it visible,
  // which a run of equal bytes would show only by its length.
  bytes[65536] = 'y';
  support::write_file(path, bytes);
  FaultyFiles host;
  host.fail(Call::read, 2, EINTR);
  std::string out = "left over";
  EXPECT_EQ(host_files::read_file(host, path, out), 0);
  EXPECT_EQ(out, bytes);

  FaultyFiles failing;
  // The first read succeeds and the second fails, so bytes already received must not turn the
  // result into a success.
  failing.fail(Call::read, 2, EIO);
  EXPECT_EQ(host_files::read_file(failing, path, out), EIO);
  EXPECT_EQ(host_files::read_file(host, host_files::path_in(folder.path(), "NONE"), out), ENOENT);
}

TEST(WholeFiles, AReplaceIsWrittenSyncedRenamedAndTheFolderSyncedOrLeavesTheOldFile) {
  const struct {
    const char* what;
    Call call;
    int error;  // what replace_file gives when this call fails
  } cases[] = {
      {"open", Call::open, EACCES},
      {"write", Call::pwrite, ENOSPC},
      {"sync", Call::fsync, EIO},
      {"rename", Call::rename, EXDEV},
  };
  for (const auto& c : cases) {
    TempFolder folder;
    support::write_file(host_files::path_in(folder.path(), "KEY"), "old");
    FaultyFiles host;
    // The first call of the chosen kind fails. All four kinds come before the new content is in
    // place, so "old" must survive each of them.
    host.fail(c.call, 1, c.error);
    EXPECT_EQ(host_files::replace_file(host, folder.path(), "KEY", "new"), c.error) << c.what;
    EXPECT_EQ(support::read_file(host_files::path_in(folder.path(), "KEY")), "old") << c.what;
    // A failure must not leave the half-made KEY.NEW beside the old file.
    EXPECT_FALSE(std::filesystem::exists(host_files::path_in(folder.path(), "KEY.NEW"))) << c.what;
  }
  TempFolder folder;
  FaultyFiles host;
  // This folder has no KEY yet, so the success case also shows that a replace can create the file.
  EXPECT_EQ(host_files::replace_file(host, folder.path(), "KEY", "new"), 0);
  EXPECT_EQ(support::read_file(host_files::path_in(folder.path(), "KEY")), "new");
  // The file's sync, then the folder's after the rename.
  EXPECT_EQ(host.calls(Call::fsync), 2);
  EXPECT_EQ(host.calls(Call::rename), 1);
}

}  // namespace
}  // namespace quillbox
