// Files replaced together, and the diary opened for a merge or a sync.
#include "cli/whole_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "cli/command_password.h"
#include "files/files.h"
#include "files/whole_files.h"
#include "lock/diary_key.h"

namespace quillbox::cli {

int replace_all(HostFiles& host, const std::string& folder, const std::vector<PendingFile>& files) {
  constexpr std::string_view kBeside = ".QLMERGE";
  std::size_t written = 0;
  int error = 0;
  // The count goes up even after a failed write, so the file that failed is among those cleaned up
  // below: if the second of three fails, `written` is 2, both temporary names are unlinked and the
  // third is never touched.
  for (; written < files.size() && error == 0; ++written) {
    const PendingFile& file = files[written];
    // Written beside under its temporary name, renamed below.
    error = host_files::replace_file(host, folder, std::string(file.name) + std::string(kBeside),
                                     file.bytes, 0600, ".NEW");
  }
  for (std::size_t i = 0; i < written; ++i) {
    const std::string name = host_files::path_in(folder, files[i].name);
    // An error from a rename also leads here: files renamed before it keep their new bytes, and
    // those after it lose their temporary files and stay old.
    if (error != 0) {
      host.unlink(name + std::string(kBeside));
    } else if (host.rename(name + std::string(kBeside), name) != 0) {
      error = errno;
    }
  }
  // Reached with every rename done, so EIO here means the new names may not be durable, not that
  // the old files are back.
  if (error == 0 && host_files::sync_directory(host, folder) != 0) error = EIO;
  return error;
}

// `seam_` is declared before `vault_`, so it is built before the vault receives it and destroyed
// after it.
OpenedDiary::OpenedDiary(const std::string& dir)
    : vault_(std::make_unique<DiaryVault>(seam_, Files(dir).current_dir())) {}

int OpenedDiary::open(int password_fd, bool writes, GivenPassword* keep,
                      bool days_checked_as_read) {
  return open_for_command(*vault_, password_fd, STDERR_FILENO, writes, keep, days_checked_as_read);
}

const SecretBytes* OpenedDiary::key() const {
  // The key is borrowed from the seam: the pointer must not outlive this object.
  return vault_->locked() ? &seam_.key() : nullptr;
}

}  // namespace quillbox::cli
