// The syncs of the once-a-second save are made on the sync thread: the save hands them over
// and returns while the disk is still busy, their failures come back as a save's failure, and
// the thread that saves, closes and reads the terminal never makes a sync itself.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "basics/clock.h"
#include "basics/run_error.h"
#include "files/files.h"
#include "files/sync_thread.h"
#include "support/child_process.h"
#include "support/faulty_files.h"
#include "support/manual_clock.h"
#include "support/run_error_of.h"
#include "support/temp_folder.h"

namespace quillbox {
namespace {

using support::error_of;
using support::FaultyFiles;
using Call = FaultyFiles::Call;

// A disk whose syncs wait until the test lets them go.
class HeldSyncs {
 public:
  void hold() {
    std::unique_lock lock(mutex_);
    ++started_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
  }
  void wait_started(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return started_ >= count; });
  }
  void release() {
    const std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int started_ = 0;
  bool released_ = false;
};

TEST(FilesSyncThread, TheSaveReturnsWhileItsSyncIsStillBeingMade) {
  support::TempFolder folder("quillbox-sync");
  FaultyFiles faulty;
  HeldSyncs disk;
  faulty.before_each(Call::fdatasync, [&] { disk.hold(); });
  support::ManualClock clock;
  Files files(folder.path(), &faulty);
  files.set_clock(clock);
  files.open_file("a", 1, "f");
  files.write_text(1, "first keys");
  files.start_save();  // returns: the sync waits on the other thread
  disk.wait_started(1);
  EXPECT_EQ(folder.read("F"), "first keys");  // written in place at once
  EXPECT_TRUE(files.saves_pending());
  // Keys go on while the disk is busy: they are written in place at once, and their sync
  // waits behind the one being made.
  files.write_text(1, " more");
  clock.advance(Files::kSaveDelay);
  files.start_save();
  EXPECT_EQ(files.save_due(), std::nullopt);
  EXPECT_EQ(folder.read("F"), "first keys more");
  files.write_text(1, "!");
  clock.advance(Files::kSaveDelay);
  files.start_save();  // the sync waiting covers these too
  EXPECT_EQ(folder.read("F"), "first keys more!");
  EXPECT_EQ(faulty.calls(Call::fdatasync), 1);
  disk.release();
  files.close_file(1);
  EXPECT_EQ(folder.read("F"), "first keys more!");
  EXPECT_EQ(faulty.calls(Call::fdatasync), 2);
  EXPECT_FALSE(files.saves_pending());
}

TEST(FilesSyncThread, NoSyncIsMadeOnTheCallersThread) {
  support::TempFolder folder("quillbox-sync");
  FaultyFiles faulty;
  const std::thread::id caller = std::this_thread::get_id();
  int on_caller = 0;
  faulty.before_each(Call::fdatasync, [&] { on_caller += std::this_thread::get_id() == caller; });
  faulty.before_each(Call::fsync, [&] { on_caller += std::this_thread::get_id() == caller; });
  support::ManualClock clock;
  Files files(folder.path(), &faulty);
  files.set_clock(clock);
  files.open_file("a", 1, "f");
  for (int i = 0; i < 3; ++i) {
    files.write_text(1, "keys ");
    files.start_save();
    files.save_buffered();
  }
  files.write_text(1, "end");
  files.close_file(1);
  EXPECT_EQ(folder.read("F"), "keys keys keys end");
  EXPECT_GE(faulty.calls(Call::fdatasync), 3);
  EXPECT_GE(faulty.calls(Call::fsync), 1);  // the close's sync
  EXPECT_EQ(on_caller, 0);
}

// A failed sync handed over is raised as a save's failure once it is taken back: at the next
// look (take_finished_saves) or at the close, once, and the file keeps its bytes.
TEST(FilesSyncThread, AFailedSyncComesBackAsTheSavesFailure) {
  for (const bool at_close : {false, true}) {
    SCOPED_TRACE(at_close ? "at the close" : "at the next look");
    support::TempFolder folder("quillbox-sync");
    FaultyFiles faulty;
    faulty.fail(Call::fdatasync, 1, EIO);
    support::ManualClock clock;
    Files files(folder.path(), &faulty);
    files.set_clock(clock);
    files.open_file("a", 1, "f");
    files.write_text(1, "ab");
    files.start_save();
    if (!at_close) {
      // The sync may still be running: the look that finds it finished raises it.
      int error = 0;
      while (files.saves_pending() && error == 0)
        error = error_of([&] { files.take_finished_saves(); });
      EXPECT_EQ(error, err::path_file_access_error);
      files.close_file(1);
    } else {
      EXPECT_EQ(error_of([&] { files.close_file(1); }), err::path_file_access_error);
      files.close_file(1);
    }
    EXPECT_FALSE(files.is_open(1));
    EXPECT_EQ(folder.read("F"), "ab");
  }
}

// A child of fork() has no sync thread: its saves and closes make their syncs themselves.
TEST(FilesSyncThread, AForkedChildMakesItsOwnSyncs) {
  support::TempFolder folder("quillbox-sync");
  SyncThread::instance().drain();  // the parent's thread is running
  const pid_t child = support::start_in_child([&folder] {
    support::ManualClock clock;
    Files files(folder.path());
    files.set_clock(clock);
    files.open_file("a", 1, "f");
    files.write_text(1, "from the child");
    files.start_save();
    files.save_buffered();
    files.close_file(1);
    return 0;
  });
  EXPECT_EQ(support::wait_for_child(child), 0);
  EXPECT_EQ(folder.read("F"), "from the child");
}

}  // namespace
}  // namespace quillbox
