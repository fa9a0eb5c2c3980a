// The folder's lock: flock on a descriptor of the directory, tried again in short steps while a
// diary waits.
#include "cli/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string_view>

namespace quillbox::cli {

namespace {

void pause_briefly() {
  timespec step{0, 20'000'000};
  ::nanosleep(&step, nullptr);
}

}  // namespace

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

FolderLock::Result FolderLock::hold_alone(const std::string& folder) {
  return hold(folder, LOCK_EX, std::chrono::milliseconds(0));
}

FolderLock::Result FolderLock::hold_shared(const std::string& folder,
                                           std::chrono::milliseconds patience) {
  return hold(folder, LOCK_SH, patience);
}

FolderLock::Result FolderLock::hold(const std::string& folder, int operation,
                                    std::chrono::milliseconds patience) {
  fd_ = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) return Result::failed;
  const auto give_up = std::chrono::steady_clock::now() + patience;
  while (::flock(fd_, operation | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return Result::failed;
    if (std::chrono::steady_clock::now() >= give_up) return Result::busy;
    pause_briefly();
  }
  return Result::held;
}

bool hold_for_diary(FolderLock& lock, const std::string& dir, int err_fd) {
  // A folder that takes no lock (a file system without flock) is the diary's alone to guard.
  if (lock.hold_shared(dir, kSyncPatience) != FolderLock::Result::busy) return true;
  const std::string_view words = kSyncRunningWords;
  dprintf(err_fd, "quillbox: %.*s\n", static_cast<int>(words.size()), words.data());
  return false;
}

}  // namespace quillbox::cli
