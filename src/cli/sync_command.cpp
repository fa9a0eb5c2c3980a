// The sync: git's own commands in order, each run with an argument vector (cli/git_command.h).
//
//   git rev-parse --show-toplevel               the work tree (none: refused)
//   .gitattributes lines and the merge driver   set up where missing
//   git status --porcelain -z                   the diary's new and changed files
//   git add -A -- FILES; git commit -- FILES    those files alone
//   git fetch REMOTE                            the other side
//   git merge --no-edit REMOTE/BRANCH           merged, never rebased (aborted on a conflict)
//   git push [-u] REMOTE BRANCH:BRANCH          sent; refused because the remote moved on:
//                                               fetched, merged and pushed again
#include "cli/sync_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "cli/command_report.h"
#include "cli/exit_status.h"
#include "cli/folder_lock.h"
#include "cli/git_command.h"
#include "cli/merge_commands.h"
#include "cli/whole_files.h"
#include "store/diary_key.h"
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
  Sync(std::string folder, std::string top, int password_fd)
      : folder_(std::move(folder)), top_(std::move(top)), password_fd_(password_fd) {
    if (folder_.size() > top_.size()) prefix_ = folder_.substr(top_.size() + 1) + "/";
  }

  int run() {
    if (!set_up()) return kStatusPartly;
    const int committed = commit_changes();
    if (committed < 0) return kStatusPartly;
    if (!find_remote()) {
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
    if (with_merge) config.push_back("merge.quillbox.driver=" + driver_);
    std::vector<int> keep;
    if (password_fd_ >= 0) keep.push_back(password_fd_);
    return run_git(folder_, config, args, keep);
  }

  bool failed(const GitRun& run, const std::string& what) {
    say(what + " failed:");
    show_git_output(run);
    return false;
  }

  bool set_up() {
    driver_ = shell_quoted(this_program()) + " merge-file";
    if (password_fd_ >= 0) driver_ += " --password-fd " + std::to_string(password_fd_);
    driver_ += " %O %A %B %P";
    if (!git({"config", "--get", "user.name"}).ok() ||
        !git({"config", "--get", "user.email"}).ok()) {
      identity_ = {"user.name=quillbox", "user.email=quillbox@" + host_name()};
    }
    const GitRun set = git({"config", "--get", "merge.quillbox.driver"});
    if (first_line(set.out) != driver_) {
      if (!git({"config", "merge.quillbox.name", "Quillbox Diary"}).ok()) return false;
      const GitRun stored = git({"config", "merge.quillbox.driver", driver_});
      if (!stored.ok()) return failed(stored, "git config");
    }
    return write_attributes();
  }

  // The .gitattributes lines the diary's merge needs, added where missing.
  bool write_attributes() {
    HostFiles& host = host_file_calls();
    Bytes text;
    read_whole_file(host, diary_key::path_in(folder_, kAttributesName), text);
    const std::string before = text;
    for (std::string_view line : kAttributeLines) {
      const std::string whole = "\n" + text;
      if (whole.find("\n" + std::string(line) + "\n") != std::string::npos) continue;
      if (!text.empty() && text.back() != '\n') text += '\n';
      text.append(line);
      text += '\n';
    }
    if (text == before) return true;
    const int error = diary_key::replace_file(host, folder_, kAttributesName, text, 0644, ".NEW");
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
    const std::string name = path.substr(prefix_.size());
    if (name.find('/') != std::string::npos) return {};
    if (name == kAttributesName) return name;
    return diary_merge::kind_of(name) == diary_merge::FileKind::other ? std::string() : name;
  }

  // Commits the diary's new and changed files (no other file of the folder). The number of day
  // files committed, or -1 on a failure.
  int commit_changes() {
    const GitRun status =
        git({"status", "--porcelain", "-z", "--untracked-files=all", "--no-renames", "--", "."});
    if (!status.ok()) return failed(status, "git status") ? 0 : -1;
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
    if (!added.ok()) return failed(added, "git add") ? 0 : -1;
    std::vector<std::string> commit{"commit", "-q", "-m",
                                    "Diary on " + host_name() + ", " + now_text(), "--"};
    commit.insert(commit.end(), names.begin(), names.end());
    const GitRun made = git(commit);
    if (!made.ok()) return failed(made, "git commit") ? 0 : -1;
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

  std::size_t days_between(const std::string& from, const std::string& to) {
    if (to.empty()) return 0;
    const GitRun diff = git({"diff", "--name-only", "-z", "--no-renames",
                             from.empty() ? kEmptyTree : from, to, "--", "."});
    std::size_t days = 0;
    for (const std::string& path : split_nul(diff.out)) {
      const std::string name = diary_name(path);
      if (!name.empty() && diary_merge::kind_of(name) == diary_merge::FileKind::day) ++days;
    }
    return days;
  }

  // Fetches the remote; then merges its side when it holds something ours lacks. 0, or the
  // status of a failure (said).
  int fetch_and_merge() {
    const GitRun fetched = git({"fetch", "-q", remote_});
    if (!fetched.ok()) return failed(fetched, "git fetch") ? 0 : kStatusPartly;
    const std::string theirs = commit_of(tracking_ref());
    if (theirs.empty()) return 0;
    const std::string ours = commit_of("HEAD");
    if (!ours.empty() && git({"merge-base", "--is-ancestor", theirs, "HEAD"}).ok()) return 0;
    const GitRun merged = git({"merge", "-q", "--no-edit", "-m",
                               "Diary merged on " + host_name() + ", " + now_text(), theirs},
                              true);
    if (merged.ok()) return 0;
    git({"merge", "--abort"});
    say("the merge with " + remote_ + " stopped at a conflict; the folder is as before it:");
    show_git_output(merged);
    return kStatusPartly;
  }

  int exchange() {
    const std::string before = commit_of("HEAD");
    int status = fetch_and_merge();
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
      if (attempt == kPushTries) return failed(pushed, "git push") ? 0 : kStatusPartly;
      if ((status = fetch_and_merge()) != 0) return status;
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
      ::chmod(diary_key::path_in(folder_, name).c_str(), 0600);
    }
  }

  std::string folder_;
  std::string top_;
  std::string prefix_;  // the folder's path from the top, with "/" (empty at the top)
  int password_fd_;
  std::string driver_;
  std::vector<std::string> identity_;
  std::string branch_;
  std::string remote_;
  std::string remote_branch_;
  bool has_upstream_ = false;
};

}  // namespace

int run_sync(const CommandLine& line) {
  if (!check_diary_folder(STDERR_FILENO, line.dir)) return kStatusFailed;
  const std::string folder = absolute_path(line.dir.empty() ? "." : line.dir);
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
  if (int refused = diary.open(line.password_fd, true)) return refused;
  std::string real_folder = folder;
  std::array<char, 4096> resolved{};
  if (::realpath(folder.c_str(), resolved.data()) != nullptr) real_folder = resolved.data();
  return Sync(real_folder, first_line(top.out), line.password_fd).run();
}

}  // namespace quillbox::cli
