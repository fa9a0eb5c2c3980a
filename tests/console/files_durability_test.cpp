// The order in which the file channels make a file durable, seen through the file seam: a new
// file's bytes written, then synced, then its folder synced (its name is durable too); a file
// that was there already is synced without its folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "files/files.h"
#include "support/call_log.h"
#include "support/temp_folder.h"

namespace quillbox {
namespace {

using support::CallLog;
using support::TempFolder;

// Where `call` is in `calls` at or after `from`; calls.size() when it is not there.
std::size_t find_from(const std::vector<std::string>& calls, const std::string& call,
                      std::size_t from) {
  return static_cast<std::size_t>(
      std::find(calls.begin() + static_cast<std::ptrdiff_t>(std::min(from, calls.size())),
                calls.end(), call) -
      calls.begin());
}

// Whether `steps` are in `calls` in this order (other calls between them).
bool in_order(const std::vector<std::string>& calls, const std::vector<std::string>& steps) {
  std::size_t at = 0;
  for (const std::string& step : steps) {
    at = find_from(calls, step, at);
    if (at == calls.size()) return false;
    ++at;
  }
  return true;
}

TEST(FilesDurability, ANewFileIsWrittenSyncedThenItsFolderSynced) {
  const TempFolder folder("quillbox-durable");
  const std::string dir = CallLog::base(folder.path());
  CallLog log;
  {
    Files files(folder.path(), &log);
    files.open_file("o", 1, "05-05-05");
    files.write_text(1, std::string(2000, 'x'));
    files.close_file(1);
  }
  const std::vector<std::string>& calls = log.calls();
  EXPECT_TRUE(in_order(calls, {"create 05-05-05", "write 05-05-05", "fsync 05-05-05", "open " + dir,
                               "fsync " + dir, "close " + dir}))
      << log.shown();
  // Nothing is written to the file after its sync, and the folder is synced before the
  // channel's end is reported.
  const std::size_t synced = find_from(calls, "fsync 05-05-05", 0);
  EXPECT_EQ(find_from(calls, "write 05-05-05", synced), calls.size()) << log.shown();
  EXPECT_EQ(folder.read("05-05-05"), std::string(2000, 'x'));
}

TEST(FilesDurability, AFileThatWasThereIsSyncedWithoutItsFolder) {
  const TempFolder folder("quillbox-durable");
  const std::string dir = CallLog::base(folder.path());
  folder.write("05-05-05", "old");
  CallLog log;
  {
    Files files(folder.path(), &log);
    files.open_file("a", 1, "05-05-05");
    files.write_text(1, "new");
    files.close_file(1);
  }
  const std::vector<std::string>& calls = log.calls();
  EXPECT_TRUE(in_order(calls, {"write 05-05-05", "fsync 05-05-05", "close 05-05-05"}))
      << log.shown();
  EXPECT_EQ(find_from(calls, "fsync " + dir, 0), calls.size()) << log.shown();
  EXPECT_EQ(folder.read("05-05-05"), "oldnew");
}

}  // namespace
}  // namespace quillbox
