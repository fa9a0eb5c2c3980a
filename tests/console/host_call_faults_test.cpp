// The host's reads interrupted by signals, with errno left at EINTR after every read that
// returned, and fsync refused: the day files, the terminal and piped input take them in their
// stride. The test is linked with -Wl,--wrap=read,--wrap=fsync, so that the program's own calls
// come here first.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string>

#include "basics/run_error.h"
#include "files/files.h"
#include "support/run_error_of.h"
#include "support/temp_folder.h"
#include "terminal/posix_terminal.h"

namespace {

// What the wrapped calls do while a test has them armed.
struct HostCalls {
  bool interrupt = false;    // every other read fails with EINTR before it reads
  bool stale_errno = false;  // a read that returns leaves errno at EINTR
  int fsync_error = 0;       // fsync fails with this error number (0: it does its work)
  int fsync_interrupts = 0;  // the next this many fsync calls fail with EINTR first
  long reads = 0;            // reads since armed
  bool looped = false;       // more reads than any of the tests needs: a loop that never ends
};
HostCalls calls;
constexpr long kReadLimit = 10000;

}  // namespace

// The linker's names for the wrapped calls and the real ones.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" ssize_t __real_read(int fd, void* buffer, size_t count);
// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" int __real_fsync(int fd);

// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" ssize_t __wrap_read(int fd, void* buffer, size_t count) {
  if (++calls.reads > kReadLimit) {
    calls.looped = true;
    errno = EIO;
    return -1;
  }
  if (calls.interrupt && calls.reads % 2 == 1) {
    errno = EINTR;
    return -1;
  }
  const ssize_t got = __real_read(fd, buffer, count);
  if (got >= 0 && calls.stale_errno) errno = EINTR;
  return got;
}

// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" int __wrap_fsync(int fd) {
  if (calls.fsync_interrupts > 0) {
    --calls.fsync_interrupts;
    errno = EINTR;
    return -1;
  }
  if (calls.fsync_error != 0) {
    errno = calls.fsync_error;
    return -1;
  }
  return __real_fsync(fd);
}

namespace quillbox {
namespace {

// Arms the wrapped calls for one test and disarms them at its end.
class HostCallFaults : public ::testing::Test {
 protected:
  HostCallFaults() { calls = HostCalls{}; }
  ~HostCallFaults() override { calls = HostCalls{}; }
  static void interrupt_every_read() {
    calls.interrupt = true;
    calls.stale_errno = true;
  }
  static void expect_no_endless_loop() {
    EXPECT_GT(calls.reads, 0) << "the program's reads did not come through the wrapper";
    EXPECT_FALSE(calls.looped) << "a read loop went on after the input ended";
  }

  support::TempFolder folder_{"quillbox-host-calls"};
};

using support::error_of;

TEST_F(HostCallFaults, ADayFileReadsWholeAndEnds) {
  std::string text;
  for (int i = 0; text.size() < 3000; ++i)
    text += "line " + std::to_string(i) + "\r\n";
  folder_.write("12-25-93", text);
  Files files(folder_.path());
  interrupt_every_read();
  std::string got;
  const int error = error_of([&] {
    files.open_file("i", 1, "12-25-93");
    while (!files.at_end(1))
      got += files.read_chars(1, 1);
    files.close_file(1);
  });
  EXPECT_EQ(error, 0);
  EXPECT_EQ(got, text);
  expect_no_endless_loop();
}

TEST_F(HostCallFaults, PipedInputArrivesWholeAndItsEndIsSeen) {
  int in_pipe[2];
  int out_pipe[2];
  ASSERT_EQ(::pipe(in_pipe), 0);
  ASSERT_EQ(::pipe(out_pipe), 0);
  {
    PosixTerminal terminal(in_pipe[0], out_pipe[1]);
    ASSERT_EQ(::write(in_pipe[1], "piped keys", 10), 10);
    ::close(in_pipe[1]);
    interrupt_every_read();
    std::string in;
    bool ended = false;
    for (int i = 0; i < 20 && !ended; ++i)
      ended = terminal.read(in, std::chrono::milliseconds(100)).ended;
    EXPECT_EQ(in, "piped keys");
    EXPECT_TRUE(ended);
    expect_no_endless_loop();
  }
  ::close(in_pipe[0]);
  ::close(out_pipe[0]);
  ::close(out_pipe[1]);
}

TEST_F(HostCallFaults, ATerminalsKeysArriveAndItsHangUpIsSeen) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  {
    PosixTerminal terminal(slave, slave);
    ASSERT_TRUE(terminal.interactive());
    ASSERT_EQ(::write(master, "typed", 5), 5);
    interrupt_every_read();
    std::string in;
    for (int i = 0; i < 20 && in.size() < 5; ++i)
      EXPECT_FALSE(terminal.read(in, std::chrono::milliseconds(100)).ended) << "not hung up yet";
    EXPECT_EQ(in, "typed");
    ::close(master);
    bool ended = false;
    for (int i = 0; i < 20 && !ended; ++i)
      ended = terminal.read(in, std::chrono::milliseconds(100)).ended;
    EXPECT_TRUE(ended);
    expect_no_endless_loop();
    calls = HostCalls{};
  }
  ::close(slave);
}

TEST_F(HostCallFaults, FsyncRefusedWhereSyncingMeansNothingDoesNotFailASave) {
  struct Case {
    int fsync_error;
    int run_error;  // what closing the written file raises
  };
  const Case cases[] = {
      {EINVAL, 0},  // a file that cannot be synced (a pipe, some special file systems)
      {EROFS, 0},  {ENOTSUP, 0}, {EIO, err::path_file_access_error}, {ENOSPC, err::disk_full},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fsync_error);
    Files files(folder_.path());
    calls.fsync_interrupts = 1;  // and an interrupted fsync is tried again
    calls.fsync_error = c.fsync_error;
    const int error = error_of([&] {
      files.open_file("o", 1, "12-25-93");
      files.write_text(1, "saved text");
      files.close_file(1);
    });
    calls = HostCalls{};
    files.close_all_quietly();
    EXPECT_EQ(error, c.run_error);
    EXPECT_EQ(folder_.read("12-25-93"), "saved text");
  }
}

}  // namespace
}  // namespace quillbox
