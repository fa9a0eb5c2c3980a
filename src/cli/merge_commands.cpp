// The merge commands: each file read whole, merged by the store's rules (plain, or sealed with
// the diary's data key) and written back whole, each through a temporary file renamed over it.
#include "cli/merge_commands.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_password.h"
#include "cli/command_report.h"
#include "cli/exit_status.h"
#include "cli/folder_lock.h"
#include "cli/whole_files.h"
#include "files/file_names.h"
#include "files/host_files.h"
#include "files/whole_files.h"
#include "lock/diary_key.h"
#include "lock/diary_lock.h"
#include "lock/file_merge.h"
#include "lock/lock_words.h"
#include "lock/sealed_files.h"
#include "lock/sealed_records.h"
#include "store/diary_merge.h"
#include "store/diary_names.h"

namespace quillbox::cli {

namespace {

using host_files::last_part;

void say(const std::string& text) {
  std::fprintf(stderr, "quillbox: %s\n", text.c_str());
}

std::string folder_part(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// What a merge of one file came to, said; the exit status.
int say_outcome(file_merge::Outcome outcome, const std::string& name) {
  switch (outcome) {
    case file_merge::Outcome::merged:
      return kStatusDone;
    case file_merge::Outcome::password_clash:
      std::fprintf(stderr, "%s\n", kPasswordClashWords);
      return kStatusPartly;
    case file_merge::Outcome::needs_key:
      say(name + ": a side is locked and this diary is not: set the same password first");
      return kStatusPartly;
    case file_merge::Outcome::unreadable:
      say(name + ": " + std::string(kChangedFileWords));
      return kStatusPartly;
    case file_merge::Outcome::not_diary_file:
      say(name + ": not one of the diary's files");
      return kStatusFailed;
  }
  return kStatusFailed;
}

// The diary's files of `folder` by their names in capitals: the index, the day files and the
// key file.
std::map<std::string, std::string> diary_files_of(const std::string& folder,
                                                  const SecretBytes* key) {
  HostFiles& host = host_file_calls();
  std::map<std::string, std::string> files;
  for (const std::string& name : diary_lock::diary_files(host, folder, key)) {
    if (diary_merge::kind_of(name) != diary_merge::FileKind::other)
      files[host_files::in_capitals(name)] = name;
  }
  Bytes key_file;
  if (host_files::read_file(host, host_files::path_in(folder, diary_key::kKeyFileName), key_file) ==
      0) {
    files[std::string(diary_key::kKeyFileName)] = std::string(diary_key::kKeyFileName);
  }
  return files;
}

// The files of the other copy that may bring something: each by its name in ours (where ours
// has it, whatever the case) and in theirs.
std::vector<std::pair<std::string, std::string>> files_to_merge(const std::string& ours,
                                                                const std::string& theirs,
                                                                const SecretBytes* key) {
  const std::map<std::string, std::string> mine = diary_files_of(ours, key);
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& [capitals, their_name] : diary_files_of(theirs, key)) {
    const auto found = mine.find(capitals);
    pairs.emplace_back(found != mine.end() ? found->second : their_name, their_name);
  }
  return pairs;
}

// The data keys a sync hands its merges on a descriptor (from its start): the diary's key, then
// at most one it had before. False when the descriptor holds no such keys.
bool read_keys(int fd, SecretBytes& key, SecretBytes& old_key) {
  SecretBytes both(2 * sealed::kKeySize + 1);
  std::size_t got = 0;
  while (got < both.size()) {
    const ssize_t n = ::pread(fd, both.data() + got, both.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got != sealed::kKeySize && got != 2 * sealed::kKeySize) return false;
  key = SecretBytes(sealed::kKeySize);
  std::copy(both.data(), both.data() + sealed::kKeySize, key.data());
  if (got == 2 * sealed::kKeySize) {
    old_key = SecretBytes(sealed::kKeySize);
    std::copy(both.data() + sealed::kKeySize, both.data() + got, old_key.data());
  }
  return true;
}

// merge-file with the keys on a descriptor: no key derivation, no look at the diary's folder.
int merge_file_with_keys(const CommandLine& line, const std::string& path, const Bytes (&sides)[3],
                         file_merge::Result& result) {
  SecretBytes key;
  SecretBytes old_key;
  if (line.keys_fd < 0 || !read_keys(line.keys_fd, key, old_key)) {
    say("--keys-fd takes a descriptor that holds one or two data keys");
    return kStatusFailed;
  }
  result = file_merge::merge_stored(last_part(path), sides[0], sides[1], sides[2], &key,
                                    old_key.empty() ? nullptr : &old_key);
  return 0;
}

// The other copy's key file, when it differs from ours and that copy is sealed under another
// data key (its password was changed there): its password asked for, and ours sealed anew under
// its key (DiaryVault::take_key_file). 0, or the exit status once the reason is said.
int take_their_key_file(OpenedDiary& ours, const GivenPassword& given,
                        const std::string& their_folder, int other_password_fd) {
  if (ours.key() == nullptr) return 0;
  HostFiles& host = host_file_calls();
  int error = 0;
  const std::optional<std::string> their_file = diary_key::read(host, their_folder, error);
  const std::optional<std::string> our_file = diary_key::read(host, ours.folder(), error);
  if (!their_file || !our_file || *their_file == *our_file) return 0;
  Bytes index;
  if (host_files::read_file(
          host, host_files::match_case(host_files::path_in(their_folder, "QLDATES.LST")), index) ==
          0 &&
      file_merge::is_sealed(index) && file_merge::opens_with("QLDATES.LST", index, *ours.key())) {
    return 0;  // one data key: the key file rule decides
  }
  const int refused = take_other_key_file(ours, given, *their_file, other_password_fd, nullptr);
  if (refused == 0) std::printf("%s\n", kOtherPasswordTaken);
  return refused;
}

}  // namespace

int take_other_key_file(OpenedDiary& ours, const GivenPassword& given, const std::string& key_file,
                        int other_password_fd, const diary_lock::Progress& progress) {
  GivenPassword other;
  PasswordQuestion question;
  question.prompt = kOtherPasswordPrompt;
  question.option = "--other-password-fd";
  question.no_terminal = kOtherPasswordNeeded;
  if (ask_password(other_password_fd, STDERR_FILENO, other, question) != 0) return kStatusPartly;
  int error = 0;
  const DiaryVault::Taken taken =
      other.typable ? ours.vault().take_key_file(key_file, other.password.bytes(),
                                                 given.password.bytes(), error, progress)
                    : DiaryVault::Taken::wrong_password;
  switch (taken) {
    case DiaryVault::Taken::ok:
      return 0;
    case DiaryVault::Taken::wrong_password:
      say(kOtherPasswordWrong);
      return kStatusPartly;
    case DiaryVault::Taken::refused:
      say(lock_words::refusal(ours.vault().report(), "the files before it are sealed anew"));
      return kStatusPartly;
    case DiaryVault::Taken::failed:
      say(std::string("the diary cannot be sealed anew under the other machine's key: ") +
          std::strerror(error));
      return kStatusPartly;
  }
  return kStatusPartly;
}

int run_merge_file(const CommandLine& line) {
  const std::string& ours_path = line.operands[1];
  const std::string path = line.operands.size() > 3 ? line.operands[3] : ours_path;
  HostFiles& host = host_file_calls();
  Bytes sides[3];
  for (int i = 0; i < 3; ++i) {
    if (int error =
            host_files::read_file(host, line.operands[static_cast<std::size_t>(i)], sides[i])) {
      say(line.operands[static_cast<std::size_t>(i)] + ": " + std::strerror(error));
      return kStatusFailed;
    }
  }
  if (diary_merge::kind_of(path) == diary_merge::FileKind::other) {
    return say_outcome(file_merge::Outcome::not_diary_file, path);
  }
  file_merge::Result result;
  if (line.keys_fd != kNoPasswordFd) {
    if (int refused = merge_file_with_keys(line, path, sides, result)) return refused;
  } else {
    // The diary the file belongs to (git runs its driver at the top of the work tree): its
    // key, when it is locked.
    OpenedDiary diary(folder_part(path));
    // A password given to several merges on one descriptor is read from its start each time.
    if (line.password_fd >= 0) ::lseek(line.password_fd, 0, SEEK_SET);
    if (int refused = diary.open(line.password_fd, false)) return refused;
    result = file_merge::merge_stored(last_part(path), sides[0], sides[1], sides[2], diary.key());
  }
  if (result.outcome != file_merge::Outcome::merged) return say_outcome(result.outcome, path);
  const int error = host_files::replace_file(host, host_files::parent_of(absolute_dir(ours_path)),
                                             last_part(ours_path), result.bytes, 0600, ".QLMERGE");
  if (error != 0) {
    say(ours_path + ": " + std::strerror(error));
    return kStatusPartly;
  }
  return kStatusDone;
}

bool other_password_fd_usable(const CommandLine& line) {
  if (line.other_password_fd != kBadPasswordFd) return true;
  say("--other-password-fd takes the number of an open descriptor");
  return false;
}

int run_merge(const CommandLine& line) {
  if (!other_password_fd_usable(line) || !check_diary_folder(STDERR_FILENO, line.dir)) {
    return kStatusFailed;
  }
  const std::string& other = line.operands.front();
  if (!check_diary_folder(STDERR_FILENO, other)) return kStatusFailed;
  FolderLock lock;
  if (lock.hold_alone(line.dir) == FolderLock::Result::busy) {
    std::fprintf(stderr, "%s\n", kDiaryOpenWords);
    return kStatusPartly;
  }
  OpenedDiary ours(line.dir);
  GivenPassword given;
  if (int refused = ours.open(line.password_fd, true, &given)) return refused;
  const std::string our_folder = ours.folder();
  const std::string their_folder = absolute_dir(other);
  if (their_folder == our_folder) return kStatusDone;
  HostFiles& host = host_file_calls();
  if (int refused = take_their_key_file(ours, given, their_folder, line.other_password_fd)) {
    return refused;
  }
  std::vector<PendingFile> pending;
  std::vector<std::string> merged_days;
  for (const auto& [name, their_name] : files_to_merge(our_folder, their_folder, ours.key())) {
    Bytes mine;
    Bytes theirs;
    const int my_error = host_files::read_file(host, host_files::path_in(our_folder, name), mine);
    const int their_error =
        host_files::read_file(host, host_files::path_in(their_folder, their_name), theirs);
    if ((my_error != 0 && my_error != ENOENT) || their_error != 0) {
      say((their_error != 0 ? host_files::path_in(their_folder, their_name) : name) + ": " +
          std::strerror(their_error != 0 ? their_error : my_error));
      return kStatusPartly;
    }
    file_merge::Result result = file_merge::merge_stored(name, mine, theirs, ours.key());
    if (result.outcome != file_merge::Outcome::merged) return say_outcome(result.outcome, name);
    if (result.bytes == mine) continue;
    if (diary_merge::kind_of(name) == diary_merge::FileKind::day) merged_days.push_back(name);
    pending.push_back({name, std::move(result.bytes)});
  }
  if (int error = replace_all(host, our_folder, pending)) {
    say(our_folder + ": " + std::strerror(error));
    return kStatusPartly;
  }
  // A locked diary's index records how far each merged day goes, as it does for typed days.
  if (ours.key() != nullptr &&
      file_merge::record_days(host, our_folder, *ours.key(), merged_days) < 0) {
    say(our_folder + ": " + std::strerror(errno));
    return kStatusPartly;
  }
  const std::size_t days = merged_days.size();
  std::printf("Merged: %zu %s from %s.\n", days, days == 1 ? "day" : "days", other.c_str());
  return kStatusDone;
}

}  // namespace quillbox::cli
