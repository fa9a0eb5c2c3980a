// The sync: git's own commands in order, each run with an argument vector (cli/git_command.h).
//
//   git rev-parse --show-toplevel               the work tree (none: refused)
//   .gitattributes lines and the merge driver   set up where missing
//   git status --porcelain -z                   the diary's new and changed files
//   git add -A -- FILES; git commit -- FILES    those files alone
//   git fetch REMOTE                            the other side
//   git merge --no-edit --allow-unrelated-histories REMOTE/BRANCH
//                                               merged, never rebased (aborted on a conflict)
//   git push [-u] REMOTE BRANCH:BRANCH          sent; refused because the remote moved on:
//                                               fetched, merged and pushed again
#include "cli/sync_command.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "basics/system_clock.h"
#include "cli/command_password.h"
#include "cli/command_report.h"
#include "cli/exit_status.h"
#include "cli/folder_lock.h"
#include "cli/git_command.h"
#include "cli/merge_commands.h"
#include "cli/progress_line.h"
#include "cli/whole_files.h"
#include "files/file_names.h"
#include "files/whole_files.h"
#include "lock/diary_key.h"
#include "lock/diary_lock.h"
#include "lock/file_merge.h"
#include "lock/sealed_records.h"
#include "store/diary_merge.h"

namespace quillbox::cli {

namespace {

// git's empty tree: the other side of a diff before the first commit.
constexpr const char* kEmptyTree = "4b825dc642cb6eb9a060e54bf8d69288fbee4904";
// How often a push refused because the remote moved on is tried again.
constexpr int kPushTries = 4;

constexpr const char* kAttributeLines[] = {
    "[Qq][Ll][Dd][Aa][Tt][Ee][Ss].[Ll][Ss][Tt] merge=quillbox -text -diff",
    "?\?-?\?-?\? merge=quillbox -text -diff",
    "[Qq][Ll][Pp][Aa][Ss][Ss].[Kk][Ee][Yy] merge=quillbox -text -diff",
    "*.qld merge=quillbox -text -diff",
};
constexpr std::string_view kAttributesName = ".gitattributes";

void say(const std::string& text) {
  std::fprintf(stderr, "quillbox: %s\n", text.c_str());
}

void show_git_output(const GitRun& run) {
  std::fwrite(run.out.data(), 1, run.out.size(), stderr);
  std::fwrite(run.err.data(), 1, run.err.size(), stderr);
}

std::string first_line(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

std::string host_name() {
  std::array<char, 256> name{};
  if (::gethostname(name.data(), name.size() - 1) != 0 || name[0] == '\0') return "localhost";
  return name.data();
}

std::string now_text() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  std::array<char, 32> text{};
  std::strftime(text.data(), text.size(), "%Y-%m-%d %H:%M", &local);
  return text.data();
}

// A word as the shell reads it back whole: in single quotes.
std::string shell_quoted(std::string_view word) {
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string this_program() {
  std::array<char, 4096> path{};
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
  return n > 0 ? std::string(path.data(), static_cast<std::size_t>(n)) : std::string("quillbox");
}

std::vector<std::string> split_nul(const std::string& text) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\0', start);
    words.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return words;
}

std::string plural_days(std::size_t n) {
  return std::to_string(n) + (n == 1 ? " day" : " days");
}

// One sync of the diary in `folder`, inside the work tree whose top is `top`.
class Sync {
 public:
  Sync(std::string folder, std::string top, const CommandLine& line, OpenedDiary& diary,
       GivenPassword& given)
      : folder_(std::move(folder)),
        top_(std::move(top)),
        password_fd_(line.password_fd),
        other_password_fd_(line.other_password_fd),
        diary_(diary),
        given_(given) {
    if (folder_.size() > top_.size()) prefix_ = folder_.substr(top_.size() + 1) + "/";
  }
  ~Sync() {
    if (merge_keys_fd_ >= 0) {
      ::ftruncate(merge_keys_fd_, 0);
      ::close(merge_keys_fd_);
    }
  }
  Sync(const Sync&) = delete;
  Sync& operator=(const Sync&) = delete;

  int run() {
    if (diary_.locked() && !hold_key()) return kStatusPartly;
    if (!set_up()) return kStatusPartly;
    const bool has_remote = find_remote();
    // A password set on the other side since the last sync locks ours before anything of ours
    // is committed, so that no word of ours reaches the remote in the clear.
    if (has_remote) {
      if (int status = lock_as_theirs()) return status;
    }
    const int committed = commit_changes();
    if (committed < 0) return kStatusPartly;
    if (!has_remote) {
      keep_files_private();
      if (remote_.empty()) {
        std::printf(
            "Committed: %s; no remote to send them to (git remote add origin HOST:diary.git).\n",
            plural_days(static_cast<std::size_t>(committed)).c_str());
        return kStatusDone;
      }
      return kStatusFailed;
    }
    const int exchanged = exchange();
    keep_files_private();
    return exchanged;
  }

 private:
  GitRun git(const std::vector<std::string>& args, bool with_merge = false) {
    std::vector<std::string> config = identity_;
    if (with_merge) config.push_back("merge.quillbox.driver=" + merge_driver());
    // The keys' descriptor reaches git's merge and its drivers alone, never a fetch's or a
    // push's ssh.
    std::vector<int> keep;
    if (with_merge && merge_keys_fd_ >= 0) keep.push_back(merge_keys_fd_);
    return run_git(folder_, config, args, keep);
  }

  // The driver of this sync's own merges: the one of the config, given the data keys on a
  // descriptor of its own when the diary is locked.
  std::string merge_driver() const {
    if (merge_keys_fd_ < 0) return driver_;
    return shell_quoted(this_program()) + " merge-file --keys-fd " +
           std::to_string(merge_keys_fd_) + " %O %A %B %P";
  }

  // A locked diary: its data key and key file kept for the sealing after a merge.
  bool hold_key() {
    data_key_ = copy_of(*diary_.key());
    int error = 0;
    const std::optional<std::string> key_file = diary_key::read(host_file_calls(), folder_, error);
    if (!key_file) return false;
    key_file_ = *key_file;
    return true;
  }

  static SecretBytes copy_of(const SecretBytes& key) {
    SecretBytes copy(key.size());
    std::copy(key.data(), key.data() + key.size(), copy.data());
    return copy;
  }

  // The data keys put where this sync's merges read them (a file in memory, never on the disk;
  // emptied when the sync ends): the diary's key, then the one it had before the other
  // machine's password was taken. The merges need no key derivation of their own.
  bool hand_keys_on() {
    if (data_key_.empty()) return true;
    if (merge_keys_fd_ < 0) merge_keys_fd_ = ::memfd_create("quillbox-keys", MFD_CLOEXEC);
    if (merge_keys_fd_ < 0 || ::ftruncate(merge_keys_fd_, 0) != 0) {
      say(std::string("the data key cannot be passed to the merge: ") + std::strerror(errno));
      return false;
    }
    for (const SecretBytes* key : {&data_key_, &old_key_}) {
      if (key->empty()) continue;
      if (::write(merge_keys_fd_, key->data(), key->size()) != static_cast<ssize_t>(key->size())) {
        say("the data key cannot be passed to the merge");
        return false;
      }
    }
    return true;
  }

  // The key file a commit holds (empty: none, or no commit).
  std::string key_file_at(const std::string& commit) {
    if (commit.empty()) return {};
    const GitRun file =
        git({"cat-file", "blob", commit + ":" + prefix_ + std::string(diary_key::kKeyFileName)});
    return file.ok() ? file.out : std::string();
  }

  // Whether a commit's index opens with the diary's data key (sealed with the same key).
  bool index_opens_at(const std::string& commit) {
    const GitRun index = git({"cat-file", "blob", commit + ":" + prefix_ + "QLDATES.LST"});
    return index.ok() && file_merge::is_sealed(index.out) &&
           file_merge::opens_with("QLDATES.LST", index.out, data_key_);
  }

  // The password changed on the other machine since the last sync (its key file changed and
  // ours did not), with a new data key: its password is asked for, every file of ours sealed
  // again under its key and its key file taken, committed; the merges then open the base with
  // the old key. Changed on both machines: left to the merge's one conflict.
  int take_their_key(const std::string& theirs) {
    if (key_file_.empty()) return 0;
    const std::string their_file = key_file_at(theirs);
    if (their_file.empty() || their_file == key_file_) return 0;
    const GitRun base = git({"merge-base", "HEAD", theirs});
    const std::string base_file = key_file_at(base.ok() ? first_line(base.out) : std::string());
    if (base_file == their_file) return 0;
    const bool ours_changed = base_file != key_file_;
    if (index_opens_at(theirs)) return ours_changed ? take_same_key_file(their_file) : 0;
    if (ours_changed) return 0;
    return take_new_key(their_file);
  }

  // Both key files changed and both sides sealed with one data key (a taking of the other
  // machine's key that a crash cut short, finished since): when the password given opens the
  // other side's key file too, the two are one key file written twice, and theirs is taken.
  int take_same_key_file(const std::string& their_file) {
    diary_key::Unwrapped why{};
    const std::optional<SecretBytes> key =
        given_.typable ? diary_key::unwrap(their_file, given_.password.bytes(), why) : std::nullopt;
    if (!key || !std::ranges::equal(key->bytes(), data_key_.bytes())) return 0;
    if (host_files::replace_file(host_file_calls(), folder_, diary_key::kKeyFileName, their_file,
                                 0600, ".NEW") != 0) {
      say(std::string("the key file cannot be written: ") + std::strerror(errno));
      return kStatusPartly;
    }
    key_file_ = their_file;
    std::printf("%s\n", kOtherPasswordTaken);
    return commit_changes() < 0 ? kStatusPartly : 0;
  }

  int take_new_key(const std::string& their_file) {
    SystemClock clock;
    ProgressLine progress(STDERR_FILENO, "Sealing anew", clock,
                          ProgressLine::is_terminal(STDERR_FILENO));
    const int refused = take_other_key_file(
        diary_, given_, their_file, other_password_fd_,
        [&](std::size_t done, std::size_t total) { progress.update(done, total); });
    progress.clear();
    if (refused != 0) return refused;
    std::printf("%s\n", kOtherPasswordTaken);
    old_key_ = std::move(data_key_);
    data_key_ = copy_of(*diary_.key());
    key_file_ = their_file;
    return commit_changes() < 0 ? kStatusPartly : 0;
  }

  // Theirs locked while ours is plain (a password set on the other machine since the last
  // sync): ours is locked first with theirs' key file, so that both sides merge sealed.
  int take_their_lock(const std::string& theirs) {
    const std::string key_path = prefix_ + std::string(diary_key::kKeyFileName);
    if (diary_.locked() || !key_file_.empty()) return 0;
    const GitRun key_file = git({"cat-file", "blob", theirs + ":" + key_path});
    if (!key_file.ok()) return 0;
    if (int refused = ask_password(password_fd_, STDERR_FILENO, given_)) return refused;
    diary_key::Unwrapped why{};
    std::optional<SecretBytes> key =
        given_.typable ? diary_key::unwrap(key_file.out, given_.password.bytes(), why)
                       : std::nullopt;
    if (!key) {
      say("wrong password (the other side's diary is locked)");
      return kStatusFailed;
    }
    bool undone = true;
    if (int error =
            diary_lock::lock(host_file_calls(), folder_, *key, key_file.out, nullptr, undone)) {
      say("the diary cannot be locked as the other side's is: " +
          std::string(error > 0 ? std::strerror(error) : "a diary file is a link"));
      return kStatusPartly;
    }
    data_key_ = std::move(*key);
    key_file_ = key_file.out;
    return commit_changes() < 0 ? kStatusPartly : 0;
  }

  // After a merge into a locked diary (ours: the commit before it): the days the other side
  // brought plain sealed, the key file kept, and the index made to record how far each day the
  // merge put in place goes; committed.
  int seal_what_came_plain(const std::string& ours) {
    if (key_file_.empty()) return 0;
    HostFiles& host = host_file_calls();
    Bytes key_file;
    if (host_files::read_file(host, host_files::path_in(folder_, diary_key::kKeyFileName),
                              key_file) != 0 &&
        host_files::replace_file(host, folder_, diary_key::kKeyFileName, key_file_, 0600, ".NEW") !=
            0) {
      say("the key file cannot be written back after the merge");
      return kStatusPartly;
    }
    if (file_merge::seal_plain_files(host, folder_, data_key_) < 0 ||
        file_merge::record_days(host, folder_, data_key_, changed_days(ours, commit_of("HEAD"))) <
            0) {
      say(std::string("the merged days cannot be sealed: ") + std::strerror(errno));
      return kStatusPartly;
    }
    return commit_changes() < 0 ? kStatusPartly : 0;
  }

  // Says that a git command failed, with git's own output; returns `status`.
  static int failure(int status, const GitRun& run, const std::string& what) {
    say(what + " failed:");
    show_git_output(run);
    return status;
  }

  bool set_up() {
    driver_ = shell_quoted(this_program()) + " merge-file %O %A %B %P";
    if (!git({"config", "--get", "user.name"}).ok() ||
        !git({"config", "--get", "user.email"}).ok()) {
      identity_ = {"user.name=quillbox", "user.email=quillbox@" + host_name()};
    }
    const GitRun set = git({"config", "--get", "merge.quillbox.driver"});
    if (first_line(set.out) != driver_) {
      if (!git({"config", "merge.quillbox.name", "Quillbox Diary"}).ok()) return false;
      const GitRun stored = git({"config", "merge.quillbox.driver", driver_});
      if (!stored.ok()) {
        failure(0, stored, "git config");
        return false;
      }
    }
    return write_attributes();
  }

  // The .gitattributes lines the diary's merge needs, added where missing.
  bool write_attributes() {
    HostFiles& host = host_file_calls();
    Bytes text;
    host_files::read_file(host, host_files::path_in(folder_, kAttributesName), text);
    const std::string before = text;
    for (std::string_view line : kAttributeLines) {
      const std::string whole = "\n" + text;
      if (whole.find("\n" + std::string(line) + "\n") != std::string::npos) continue;
      if (!text.empty() && text.back() != '\n') text += '\n';
      text.append(line);
      text += '\n';
    }
    if (text == before) return true;
    const int error = host_files::replace_file(host, folder_, kAttributesName, text, 0644, ".NEW");
    if (error != 0) {
      say(std::string(kAttributesName) + ": " + std::strerror(error));
      return false;
    }
    return true;
  }

  // Whether a path of the work tree (from its top) is one of the diary's files in the folder;
  // its name in the folder, when it is.
  std::string diary_name(const std::string& path) const {
    if (path.compare(0, prefix_.size(), prefix_) != 0) return {};
    std::string name = path.substr(prefix_.size());
    if (name.find('/') != std::string::npos) return {};
    if (name == kAttributesName) return name;
    return diary_merge::kind_of(name) == diary_merge::FileKind::other ? std::string() : name;
  }

  // Commits the diary's new and changed files (no other file of the folder). The number of day
  // files committed, or -1 on a failure.
  int commit_changes() {
    const GitRun status =
        git({"status", "--porcelain", "-z", "--untracked-files=all", "--no-renames", "--", "."});
    if (!status.ok()) return failure(-1, status, "git status");
    std::vector<std::string> names;
    int days = 0;
    for (const std::string& entry : split_nul(status.out)) {
      if (entry.size() < 4) continue;
      const std::string name = diary_name(entry.substr(3));
      if (name.empty()) continue;
      names.push_back(name);
      if (diary_merge::kind_of(name) == diary_merge::FileKind::day) ++days;
    }
    if (names.empty()) return 0;
    std::vector<std::string> add{"add", "-A", "--"};
    add.insert(add.end(), names.begin(), names.end());
    const GitRun added = git(add);
    if (!added.ok()) return failure(-1, added, "git add");
    std::vector<std::string> commit{"commit", "-q", "-m",
                                    "Diary on " + host_name() + ", " + now_text(), "--"};
    commit.insert(commit.end(), names.begin(), names.end());
    const GitRun made = git(commit);
    if (!made.ok()) return failure(-1, made, "git commit");
    return days;
  }

  // The remote and its branch: the branch's upstream, else origin. False without one (remote_
  // then empty), or when the names cannot be used (said).
  bool find_remote() {
    const GitRun branch = git({"symbolic-ref", "-q", "--short", "HEAD"});
    if (!branch.ok()) {
      say("the work tree is on no branch: check one out (git switch BRANCH) and sync again");
      remote_ = "-";
      return false;
    }
    branch_ = first_line(branch.out);
    remote_ = first_line(git({"config", "--get", "branch." + branch_ + ".remote"}).out);
    std::string merge_ref =
        first_line(git({"config", "--get", "branch." + branch_ + ".merge"}).out);
    has_upstream_ = !remote_.empty() && !merge_ref.empty();
    if (!has_upstream_) {
      const GitRun remotes = git({"remote"});
      remote_.clear();
      for (std::size_t at = 0; at < remotes.out.size();) {
        const std::size_t end = remotes.out.find('\n', at);
        if (remotes.out.substr(at, end - at) == "origin") remote_ = "origin";
        if (end == std::string::npos) break;
        at = end + 1;
      }
      merge_ref = "refs/heads/" + branch_;
    }
    if (remote_.empty()) return false;
    remote_branch_ =
        merge_ref.compare(0, 11, "refs/heads/") == 0 ? merge_ref.substr(11) : merge_ref;
    if (remote_.front() == '-' || remote_branch_.empty() || remote_branch_.front() == '-' ||
        branch_.front() == '-') {
      say("the remote's or the branch's name starts with '-': rename it and sync again");
      remote_ = "-";
      return false;
    }
    return true;
  }

  std::string tracking_ref() const { return "refs/remotes/" + remote_ + "/" + remote_branch_; }

  // The commit a name gives, or empty.
  std::string commit_of(const std::string& name) {
    const GitRun run = git({"rev-parse", "-q", "--verify", name + "^{commit}"});
    return run.ok() ? first_line(run.out) : std::string();
  }

  // The day files that differ between two commits (from empty: before the first), by their
  // names in the folder.
  std::vector<std::string> changed_days(const std::string& from, const std::string& to) {
    std::vector<std::string> days;
    if (to.empty()) return days;
    const GitRun diff = git({"diff", "--name-only", "-z", "--no-renames",
                             from.empty() ? kEmptyTree : from, to, "--", "."});
    for (const std::string& path : split_nul(diff.out)) {
      std::string name = diary_name(path);
      if (!name.empty() && diary_merge::kind_of(name) == diary_merge::FileKind::day) {
        days.push_back(std::move(name));
      }
    }
    return days;
  }

  std::size_t days_between(const std::string& from, const std::string& to) {
    return changed_days(from, to).size();
  }

  int lock_as_theirs() {
    const GitRun fetched = git({"fetch", "-q", remote_});
    if (!fetched.ok()) return failure(kStatusPartly, fetched, "git fetch");
    const std::string theirs = commit_of(tracking_ref());
    if (theirs.empty()) return 0;
    if (int status = take_their_lock(theirs)) return status;
    return take_their_key(theirs);
  }

  // Fetches the remote (unless it was fetched and its lock and key taken just before); then
  // merges its side when it holds something ours lacks. 0, or the status of a failure (said).
  int fetch_and_merge(bool fetch) {
    if (fetch) {
      const GitRun fetched = git({"fetch", "-q", remote_});
      if (!fetched.ok()) return failure(kStatusPartly, fetched, "git fetch");
    }
    const std::string theirs = commit_of(tracking_ref());
    if (theirs.empty()) return 0;
    const std::string ours = commit_of("HEAD");
    if (!ours.empty() && git({"merge-base", "--is-ancestor", theirs, "HEAD"}).ok()) return 0;
    if (fetch) {
      if (int status = take_their_lock(theirs)) return status;
      if (int status = take_their_key(theirs)) return status;
    }
    if (!hand_keys_on()) return kStatusPartly;
    // Two machines that each began the diary before either had sent anything hold histories
    // with no commit in common: their days merge all the same (a day begun on both sides).
    const GitRun merged = git({"merge", "-q", "--no-edit", "--allow-unrelated-histories", "-m",
                               "Diary merged on " + host_name() + ", " + now_text(), theirs},
                              true);
    if (merged.ok()) return seal_what_came_plain(ours);
    git({"merge", "--abort"});
    say("the merge with " + remote_ + " stopped at a conflict; the folder is as before it:");
    show_git_output(merged);
    return kStatusPartly;
  }

  int exchange() {
    const std::string before = commit_of("HEAD");
    // The remote was fetched, and its lock and key taken, as the sync began.
    int status = fetch_and_merge(false);
    if (status != 0) return status;
    const std::string remote_before = commit_of(tracking_ref());
    for (int attempt = 1;; ++attempt) {
      const std::string head = commit_of("HEAD");
      if (head.empty() || head == commit_of(tracking_ref())) break;
      std::vector<std::string> push{"push", "-q"};
      if (!has_upstream_) push.emplace_back("-u");
      push.push_back(remote_);
      push.push_back("refs/heads/" + branch_ + ":refs/heads/" + remote_branch_);
      const GitRun pushed = git(push);
      if (pushed.ok()) {
        has_upstream_ = true;
        git({"fetch", "-q", remote_});
        break;
      }
      if (attempt == kPushTries) return failure(kStatusPartly, pushed, "git push");
      if ((status = fetch_and_merge(true)) != 0) return status;
    }
    const std::string after = commit_of("HEAD");
    std::printf("Synced: %s from the other side, %zu sent.\n",
                plural_days(days_between(before, after)).c_str(),
                days_between(remote_before, after));
    return kStatusDone;
  }

  // Every diary file its owner's alone, whatever git created.
  void keep_files_private() {
    const GitRun files = git({"ls-files", "-z", "--", "."});
    for (const std::string& path : split_nul(files.out)) {
      const std::string name = diary_name(path);
      if (name.empty() || name == kAttributesName) continue;
      ::chmod(host_files::path_in(folder_, name).c_str(), 0600);
    }
  }

  std::string folder_;
  std::string top_;
  std::string prefix_;  // the folder's path from the top, with "/" (empty at the top)
  int password_fd_;
  int other_password_fd_;
  OpenedDiary& diary_;
  GivenPassword& given_;
  int merge_keys_fd_ = -1;
  SecretBytes data_key_;
  SecretBytes old_key_;   // the data key before the other machine's was taken
  std::string key_file_;  // a locked diary's key file, as it stood before the merge
  std::string driver_;
  std::vector<std::string> identity_;
  std::string branch_;
  std::string remote_;
  std::string remote_branch_;
  bool has_upstream_ = false;
};

}  // namespace

int run_sync(const CommandLine& line) {
  if (!other_password_fd_usable(line) || !check_diary_folder(STDERR_FILENO, line.dir)) {
    return kStatusFailed;
  }
  const std::string folder = absolute_dir(line.dir.empty() ? "." : line.dir);
  const GitRun top = run_git(folder, {}, {"rev-parse", "--show-toplevel"});
  if (!top.started) {
    say("git is not installed: install it (Debian: sudo apt-get install git) and sync again");
    return kStatusFailed;
  }
  if (!top.ok()) {
    say(folder +
        " is in no git work tree: run 'git init' there, add a remote "
        "('git remote add origin HOST:diary.git') and sync again");
    return kStatusFailed;
  }
  FolderLock lock;
  if (lock.hold_alone(folder) == FolderLock::Result::busy) {
    std::fprintf(stderr, "%s\n", kDiaryOpenWords);
    return kStatusPartly;
  }
  OpenedDiary diary(line.dir);
  GivenPassword given;
  if (int refused = diary.open(line.password_fd, true, &given)) return refused;
  std::string real_folder = folder;
  std::array<char, 4096> resolved{};
  if (::realpath(folder.c_str(), resolved.data()) != nullptr) real_folder = resolved.data();
  return Sync(real_folder, first_line(top.out), line, diary, given).run();
}

}  // namespace quillbox::cli
