// The merge commands' files replaced together, through the host's file calls (each one in one
// step, files/whole_files.h); a diary opened for a command with its seam and vault kept
// together.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "basics/bytes.h"
#include "basics/secret_bytes.h"
#include "files/host_files.h"
#include "lock/diary_vault.h"
#include "lock/sealed_files.h"

namespace quillbox::cli {

struct GivenPassword;

// A file's new bytes, waiting to replace it.
struct PendingFile {
  std::string name;  // in the folder
  Bytes bytes;
};

// Replaces the files of `folder` with their new bytes, as one step as far as the host allows:
// every new file is written and synced beside its old one first (NAME.QLMERGE), and only when
// all are does each take its old one's place. 0 or the errno (the folder then as it was, when
// the failure came before the renames).
int replace_all(HostFiles& host, const std::string& folder, const std::vector<PendingFile>& files);

// The diary of a folder (empty: the current directory), opened for a command: plain at once,
// locked with its password.
class OpenedDiary {
 public:
  explicit OpenedDiary(const std::string& dir);

  // 0, or the exit status once the refusal is said on standard error. `keep` and
  // `days_checked_as_read` as for open_for_command.
  int open(int password_fd, bool writes, GivenPassword* keep = nullptr,
           bool days_checked_as_read = false);
  // The data key of a locked diary; null for a plain one.
  const SecretBytes* key() const;
  bool locked() const { return vault_->locked(); }
  const std::string& folder() const { return vault_->folder(); }
  SealedFiles& seam() { return seam_; }
  DiaryVault& vault() { return *vault_; }

 private:
  SealedFiles seam_;
  std::unique_ptr<DiaryVault> vault_;
};

}  // namespace quillbox::cli
