// The hold of a sync and of a diary on the diary's folder, against each other: a lock on the
// folder itself (flock on the directory), since git replaces the diary's files whole and a lock
// on a file it swaps would hold nothing. A diary (the full-screen diary, `write`, `import`)
// holds the folder shared for its whole run; a sync or a merge holds it alone.
#pragma once

#include <chrono>
#include <string>

namespace quillbox::cli {

class FolderLock {
 public:
  enum class Result { held, busy, failed };

  FolderLock() = default;
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // A sync's hold: the folder alone, at once or not at all (busy: a diary has it open).
  Result hold_alone(const std::string& folder);
  // A diary's hold: shared with other diaries, waiting up to `patience` for a sync to end.
  Result hold_shared(const std::string& folder, std::chrono::milliseconds patience);

 private:
  Result hold(const std::string& folder, int operation, std::chrono::milliseconds patience);

  int fd_ = -1;
};

// How long a diary waits for a sync of its folder to end.
inline constexpr std::chrono::milliseconds kSyncPatience{3000};

// What a diary says when a sync kept the folder past that wait.
inline constexpr const char* kSyncRunningWords =
    "A sync of this diary is running; start the diary again when it ends.";

// Takes a diary's hold on `dir` (empty: the current directory) for the caller's run; false once
// a refusal is said on `err_fd` (a sync held the folder past the wait).
bool hold_for_diary(FolderLock& lock, const std::string& dir, int err_fd);

}  // namespace quillbox::cli
