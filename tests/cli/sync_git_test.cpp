// The built program's sync, merge-file and merge with real git: a bare remote and two clones in
// a temporary folder (remotes are local paths; nothing reaches the network), each writing with
// `quillbox write` and syncing in turn; and the refusals (the diary open, no work tree, no git).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "cli/folder_lock.h"
#include "cli/merge_commands.h"
#include "lock/diary_key.h"
#include "lock/diary_vault.h"
#include "lock/file_merge.h"
#include "lock/sealed_files.h"
#include "lock/sealed_records.h"
#include "store/diary_merge.h"
#include "store/diary_names.h"
#include "support/bytes_of.h"
#include "support/child_process.h"
#include "support/diary_folder.h"
#include "support/faulty_files.h"
#include "support/temp_folder.h"

namespace quillbox {
namespace {

using support::bytes_of;

// The lines of a command's output.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

using support::TempFolder;

using Ran = support::CommandRun;

// The environment of every program a test runs: a home of the test's own (no git identity, no
// global git config) and no git work tree above the test's folder.
struct Environment {
  std::string home;
  std::string path = "/usr/local/bin:/usr/bin:/bin";
  std::string ceiling;  // git looks for no work tree above this folder (the test's own folders)
};

// Runs `binary` with `words` in `cwd`, `input` on standard input, in a session of its own (no
// terminal), `password` (when given) on descriptor 3 and `other` on descriptor 4.
Ran run(const Environment& env, const std::string& binary, const std::vector<std::string>& words,
        const std::string& cwd, const std::string& input = {},
        const std::string* password = nullptr, const std::string* other = nullptr) {
  const support::Input in(input);
  const support::Input pass(password ? *password : std::string());
  const support::Input other_pass(other ? *other : std::string());
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  support::ChildProgram program(binary, words, cwd);
  program.in = in.fd();
  program.out = fileno(out);
  program.err = fileno(err);
  program.before_start = [&] {
    ::setsid();
    ::setenv("HOME", env.home.c_str(), 1);
    ::setenv("PATH", env.path.c_str(), 1);
    ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    ::setenv("GIT_CEILING_DIRECTORIES", env.ceiling.c_str(), 1);
    for (const char* name : {"GIT_DIR", "GIT_WORK_TREE", "GIT_AUTHOR_NAME", "GIT_AUTHOR_EMAIL",
                             "GIT_COMMITTER_NAME", "GIT_COMMITTER_EMAIL", "EMAIL"})
      ::unsetenv(name);
    if (password) ::dup2(pass.fd(), 3);
    if (other) ::dup2(other_pass.fd(), 4);
  };
  Ran ran;
  ran.status = support::wait_for_child(support::start_child(program));
  ran.out = support::file_text(out);
  ran.err = support::file_text(err);
  for (std::FILE* file : {out, err})
    std::fclose(file);
  return ran;
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

class SyncWithGit : public ::testing::Test {
 public:
  void SetUp() override {
    env_.home = root_.path("home");
    // The test's folders may lie inside the checkout's own work tree (the build folder).
    env_.ceiling = std::filesystem::path(root_.path()).parent_path().string();
    std::filesystem::create_directory(env_.home);
    ASSERT_EQ(git({"init", "-q", "--bare", "remote.git"}, root_.path()).status, 0);
    ASSERT_EQ(git({"init", "-q", "a"}, root_.path()).status, 0);
    ASSERT_EQ(git({"remote", "add", "origin", root_.path("remote.git")}, a()).status, 0);
  }

  Ran git(const std::vector<std::string>& words, const std::string& cwd) {
    std::vector<std::string> all{"git"};
    all.insert(all.end(), words.begin(), words.end());
    return run(env_, "/usr/bin/env", all, cwd);
  }
  Ran quillbox(const std::vector<std::string>& words, const std::string& cwd,
               const std::string& input = {}, const std::string* password = nullptr,
               const std::string* other = nullptr) {
    return run(env_, QUILLBOX_BINARY, words, cwd, input, password, other);
  }
  void write(const std::string& dir, const std::string& date, const std::string& text,
             const std::string* password = nullptr) {
    std::vector<std::string> words{"write", date};
    if (password) words = {"write", "--password-fd", "3", date};
    const Ran written = quillbox(words, dir, text, password);
    ASSERT_EQ(written.status, 0) << written.err;
  }
  Ran sync(const std::string& dir, const std::string* password = nullptr,
           const std::string* other = nullptr) {
    std::vector<std::string> words{"sync"};
    if (password) words = {"sync", "--password-fd", "3"};
    if (other) words.insert(words.end(), {"--other-password-fd", "4"});
    return quillbox(words, dir, {}, password, other);
  }
  std::string exported(const std::string& dir, const std::string* password = nullptr) {
    std::vector<std::string> words{"export"};
    if (password) words = {"export", "--password-fd", "3"};
    const Ran out = quillbox(words, dir, {}, password);
    EXPECT_EQ(out.status, 0) << out.err;
    return out.out;
  }
  void clone_b() {
    ASSERT_EQ(git({"clone", "-q", root_.path("remote.git"), "b"}, root_.path()).status, 0);
  }
  void expect_clean(const std::string& dir) {
    const Ran status = git({"status", "--porcelain"}, dir);
    EXPECT_EQ(status.status, 0);
    EXPECT_EQ(status.out, "") << dir;
  }
  void expect_private(const std::string& dir) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      const std::string name = entry.path().filename().string();
      if (diary_merge::kind_of(name) == diary_merge::FileKind::other) continue;
      struct stat st {};
      ASSERT_EQ(::stat(entry.path().c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0600U) << name;
    }
  }

  std::string a() const { return root_.path("a"); }
  std::string b() const { return root_.path("b"); }

  TempFolder root_{"quillbox-sync"};
  Environment env_;
};

TEST_F(SyncWithGit, TwoClonesWritingOnBothSidesEndTheSame) {
  write(a(), "01-01-93", "The first day.\n");
  Ran first = sync(a());
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, "Synced: 0 days from the other side, 1 sent.\n");
  EXPECT_EQ(first.err, "");
  clone_b();
  write(a(), "01-01-93", "Written on a.\n");
  write(a(), "02-02-93", "A day of a's own.\n");
  write(a(), "03-03-93", "Begun on a.\n");
  write(b(), "01-01-93", "Written on b.\n");
  write(b(), "04-04-93", "A day of b's own.\n");
  write(b(), "03-03-93", "Begun on b.\n");
  const Ran from_a = sync(a());
  ASSERT_EQ(from_a.status, 0) << from_a.err;
  EXPECT_EQ(from_a.out, "Synced: 0 days from the other side, 3 sent.\n");
  const Ran from_b = sync(b());
  ASSERT_EQ(from_b.status, 0) << from_b.err;
  EXPECT_EQ(from_b.out, "Synced: 3 days from the other side, 3 sent.\n");
  const Ran back_to_a = sync(a());
  ASSERT_EQ(back_to_a.status, 0) << back_to_a.err;
  EXPECT_EQ(back_to_a.out, "Synced: 3 days from the other side, 0 sent.\n");
  const std::string text = exported(a());
  EXPECT_EQ(text, exported(b()));
  for (const char* words : {"The first day.", "Written on a.", "Written on b.", "A day of a's own.",
                            "A day of b's own.", "Begun on a.", "Begun on b."}) {
    EXPECT_EQ(count_of(text, words), 1U) << words << "\n" << text;
  }
  // Ours first: b merged a's words in, so a's stand first in the shared day.
  EXPECT_LT(text.find("Written on b."), text.find("Written on a."));
  const std::string index = support::read_file(a() + "/QLDATES.LST");
  for (const char* date : {"01-01-93", "02-02-93", "03-03-93", "04-04-93"})
    EXPECT_EQ(count_of(index, date), 1U) << date;
  EXPECT_EQ(index, support::read_file(b() + "/QLDATES.LST"));
  for (const std::string& dir : {a(), b()}) {
    expect_clean(dir);
    expect_private(dir);
  }
  // The set-up: the attributes committed, the driver in the config, the commits by quillbox.
  EXPECT_NE(support::read_file(a() + "/.gitattributes").find("merge=quillbox"), std::string::npos);
  EXPECT_NE(git({"config", "merge.quillbox.driver"}, b()).out.find("merge-file %O %A %B %P"),
            std::string::npos);
  EXPECT_NE(git({"log", "-1", "--format=%an <%ae> %s"}, b()).out.find("quillbox <quillbox@"),
            std::string::npos);
  const Ran again = sync(b());
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, "Synced: 0 days from the other side, 0 sent.\n");
}

// Two machines that each began the diary before either had sent anything: their histories have
// no commit in common, and a day both began still merges, ours first.
TEST_F(SyncWithGit, TwoMachinesThatBeganBeforeEitherSentMergeTheirDays) {
  clone_b();  // of the remote while it is still empty
  write(a(), "01-02-93", "Begun on a.\n");
  write(b(), "01-02-93", "Begun on b.\n");
  write(b(), "01-03-93", "Only b.\n");
  ASSERT_EQ(sync(a()).status, 0);
  const Ran merged = sync(b());
  ASSERT_EQ(merged.status, 0) << merged.err;
  ASSERT_EQ(sync(a()).status, 0);
  const std::string text = exported(a());
  EXPECT_EQ(text, exported(b()));
  EXPECT_EQ(text,
            "# 01-02-93\n\nBegun on b.\nBegun on a.\n\n"
            "# 01-03-93\n\nOnly b.\n");
  expect_clean(a());
  expect_clean(b());
}

TEST_F(SyncWithGit, OnlyTheDiarysFilesAreCommitted) {
  write(a(), "01-01-93", "A day.\n");
  support::write_file(a() + "/notes.txt", "not the diary's\n");
  ASSERT_EQ(sync(a()).status, 0);
  const Ran files = git({"ls-files"}, a());
  EXPECT_EQ(files.out, ".gitattributes\n01-01-93\nQLDATES.LST\n");
  EXPECT_EQ(git({"status", "--porcelain"}, a()).out, "?? notes.txt\n");
}

TEST_F(SyncWithGit, WithoutARemoteItCommitsAndSaysSo) {
  ASSERT_EQ(git({"remote", "remove", "origin"}, a()).status, 0);
  write(a(), "01-01-93", "A day.\n");
  const Ran synced = sync(a());
  EXPECT_EQ(synced.status, 0) << synced.err;
  EXPECT_NE(synced.out.find("no remote"), std::string::npos) << synced.out;
  expect_clean(a());
}

TEST_F(SyncWithGit, APushRefusedBecauseTheRemoteMovedOnIsMergedAndPushedAgain) {
  write(a(), "01-01-93", "A day.\n");
  ASSERT_EQ(sync(a()).status, 0);
  clone_b();
  write(b(), "01-01-93", "More from b.\n");
  ASSERT_EQ(git({"add", "-A", "--", "."}, b()).status, 0);
  ASSERT_EQ(
      git({"-c", "user.name=b", "-c", "user.email=b@b", "commit", "-q", "-m", "b"}, b()).status, 0);
  // While a pushes, after its fetch and merge, b's commit reaches the remote first: a's push is
  // refused, and a fetches, merges and pushes again.
  const std::string hook = a() + "/.git/hooks/pre-push";
  support::write_file(hook,
                      "#!/bin/sh\nunset GIT_DIR GIT_WORK_TREE GIT_INDEX_FILE\n"
                      "if [ ! -e \"$HOME/pushed\" ]; then touch \"$HOME/pushed\"; "
                      "git -C '" +
                          b() + "' push -q origin HEAD; fi\n");
  ::chmod(hook.c_str(), 0755);
  write(a(), "01-01-93", "More from a.\n");
  const Ran synced = sync(a());
  EXPECT_EQ(synced.status, 0) << synced.err;
  EXPECT_TRUE(std::filesystem::exists(env_.home + "/pushed"));
  EXPECT_EQ(synced.out, "Synced: 1 day from the other side, 1 sent.\n");
  ASSERT_EQ(sync(b()).status, 0);
  EXPECT_EQ(exported(a()), exported(b()));
  EXPECT_EQ(count_of(exported(b()), "More from"), 2U);
  expect_clean(a());
  expect_clean(b());
}

TEST_F(SyncWithGit, TheOpenDiaryIsRefusedAndNothingChanges) {
  write(a(), "01-01-93", "A day.\n");
  // A diary holds the folder shared while it runs: here `write` still reading its input.
  int input[2];
  ASSERT_EQ(::pipe(input), 0);
  support::ChildProgram writer(QUILLBOX_BINARY, {"write", "01-01-93"}, a());
  writer.in = input[0];
  writer.close_in_child = {input[1]};
  const pid_t child = support::start_child(writer);
  ::close(input[0]);
  // The writer holds the folder once it runs; until then a sync may still get in first.
  int held = 0;
  for (int tries = 0; tries < 500 && held == 0; ++tries) {
    const int fd = ::open(a().c_str(), O_RDONLY | O_DIRECTORY);
    held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 ? 1 : 0;
    if (held == 0) ::flock(fd, LOCK_UN);
    ::close(fd);
    if (held == 0) ::usleep(10000);
  }
  ASSERT_EQ(held, 1);
  const Ran refused = sync(a());
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, std::string(cli::kDiaryOpenWords) + "\n");
  EXPECT_EQ(git({"log", "--oneline"}, a()).out, "") << "nothing committed";
  EXPECT_FALSE(std::filesystem::exists(a() + "/.gitattributes"));
  ::close(input[1]);
  EXPECT_EQ(support::wait_for_child(child), 0);
}

TEST_F(SyncWithGit, ADiaryStartedWhileASyncRunsWaitsThenSaysSo) {
  const int fd = ::open(a().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);  // as a sync holds it
  const Ran refused = quillbox({"write", "01-01-93"}, a(), "words\n");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, std::string("quillbox: ") + cli::kSyncRunningWords + "\n");
  EXPECT_FALSE(std::filesystem::exists(a() + "/01-01-93"));
  ::close(fd);
  write(a(), "01-01-93", "words\n");
}

TEST_F(SyncWithGit, NoWorkTreeAndNoGitAreRefusedWithStatusTwo) {
  const std::string plain = root_.path("plain");
  std::filesystem::create_directory(plain);
  const Ran no_tree = quillbox({"sync", "-C", plain}, root_.path());
  EXPECT_EQ(no_tree.status, 2);
  EXPECT_NE(no_tree.err.find("git init"), std::string::npos) << no_tree.err;
  env_.path = root_.path("home");  // a PATH where no git is found
  const Ran no_git = quillbox({"sync"}, a());
  EXPECT_EQ(no_git.status, 2);
  EXPECT_NE(no_git.err.find("install"), std::string::npos) << no_git.err;
  const Ran usage = quillbox({"sync", "extra"}, a());
  EXPECT_EQ(usage.status, 2);
}

// Locks the diary of `dir` under `password`, with the least key derivation libsodium allows.
void lock(const std::string& dir, const std::string& password) {
  SealedFiles seam;
  DiaryVault vault(seam, dir, diary_key::smallest());
  ASSERT_FALSE(vault.locked_at_start());
  ASSERT_EQ(vault.lock(bytes_of(password), nullptr), 0);
}

void change_password(const std::string& dir, const std::string& from, const std::string& to) {
  SealedFiles seam;
  DiaryVault vault(seam, dir, diary_key::smallest());
  ASSERT_TRUE(vault.locked_at_start());
  int error = 0;
  ASSERT_EQ(vault.open(bytes_of(from), error), DiaryVault::Opened::ok);
  ASSERT_EQ(vault.change(bytes_of(to)), 0);
}

// The index of the locked diary in `dir` records how far each of its days goes as it stands:
// none is refused as older than the index on either machine.
void expect_index_records_every_day(const std::string& dir, const std::string& password) {
  SealedFiles seam;
  DiaryVault vault(seam, dir, diary_key::smallest());
  ASSERT_TRUE(vault.locked_at_start());
  int error = 0;
  ASSERT_EQ(vault.open(bytes_of(password), error), DiaryVault::Opened::ok);
  const std::map<std::string, sealed::Extent> extents = vault.day_extents();
  int days = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (diary_merge::kind_of(name) != diary_merge::FileKind::day) continue;
    ++days;
    const std::string raw = support::read_file(entry.path());
    const sealed::Opened opened =
        sealed::open_file({reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()},
                          seam.key(), sealed::bound_name(name));
    ASSERT_EQ(opened.result, sealed::Opened::Result::ok) << name;
    const auto found = extents.find(sealed::bound_name(name));
    ASSERT_NE(found, extents.end()) << name;
    EXPECT_EQ(found->second, opened.extent) << dir << "/" << name;
  }
  EXPECT_GT(days, 0);
}

// No file of the work tree, and no blob git holds, has `words` in the clear.
void expect_nowhere_plain(SyncWithGit& test, const std::string& dir, const std::string& words);

void expect_nowhere_plain_in_files(const std::string& dir, const std::string& words) {
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    EXPECT_EQ(support::read_file(entry.path()).find(words), std::string::npos)
        << entry.path() << ": " << words;
  }
}

TEST_F(SyncWithGit, ALockedDiaryWithOnePasswordSyncsSealed) {
  const std::string password = "s3cret\n";
  write(a(), "01-01-93", "The first day.\n");
  lock(a(), "s3cret");
  Ran first = sync(a(), &password);
  ASSERT_EQ(first.status, 0) << first.err;
  clone_b();
  write(a(), "01-01-93", "Written on a.\n", &password);
  write(a(), "02-02-93", "A day of a's own.\n", &password);
  write(a(), "03-03-93", "Begun on a.\n", &password);
  write(b(), "01-01-93", "Written on b.\n", &password);
  write(b(), "04-04-93", "A day of b's own.\n", &password);
  write(b(), "03-03-93", "Begun on b.\n", &password);
  for (const std::string& dir : {a(), b(), a()}) {
    const Ran synced = sync(dir, &password);
    ASSERT_EQ(synced.status, 0) << dir << ": " << synced.err;
  }
  const std::string text = exported(a(), &password);
  EXPECT_EQ(text, exported(b(), &password));
  for (const char* words : {"The first day.", "Written on a.", "Written on b.", "A day of a's own.",
                            "A day of b's own.", "Begun on a.", "Begun on b."}) {
    EXPECT_EQ(count_of(text, words), 1U) << words << "\n" << text;
    expect_nowhere_plain(*this, a(), words);
    expect_nowhere_plain(*this, b(), words);
  }
  for (const std::string& dir : {a(), b()}) {
    expect_clean(dir);
    expect_private(dir);
    // The repository names no date: the days bear their hidden names, the same on both sides.
    std::vector<std::string> days;
    for (const std::string& name : split_lines(git({"ls-files"}, dir).out)) {
      if (name == ".gitattributes" || name == "QLDATES.LST" || name == "QLPASS.KEY") continue;
      EXPECT_TRUE(is_hidden_day_name(name)) << name;
      days.push_back(name);
    }
    EXPECT_EQ(days.size(), 4U);
    EXPECT_EQ(git({"ls-files"}, dir).out, git({"ls-files"}, a()).out);
    const std::string history = git({"log", "--all", "--name-only", "--format="}, dir).out;
    EXPECT_EQ(history.find("-93"), std::string::npos) << history;
  }
  expect_index_records_every_day(a(), "s3cret");
  expect_index_records_every_day(b(), "s3cret");
  // The merged diary opens on both machines: written to again, and read.
  write(b(), "01-01-93", "Once more.\n", &password);
  EXPECT_NE(exported(b(), &password).find("Once more."), std::string::npos);
}

TEST_F(SyncWithGit, APasswordSetOnOneSideSealsTheOthersWordsToo) {
  const std::string password = "s3cret\n";
  write(a(), "01-01-93", "The first day.\n");
  ASSERT_EQ(sync(a()).status, 0);
  clone_b();
  lock(a(), "s3cret");
  write(a(), "01-01-93", "Locked on a.\n", &password);
  ASSERT_EQ(sync(a(), &password).status, 0);
  write(b(), "01-01-93", "Plain on b.\n");
  write(b(), "05-05-93", "A plain day of b's.\n");
  const Ran from_b = sync(b(), &password);
  ASSERT_EQ(from_b.status, 0) << from_b.err;
  ASSERT_EQ(sync(a(), &password).status, 0);
  const std::string text = exported(a(), &password);
  EXPECT_EQ(text, exported(b(), &password));
  // The first day was synced plain before the password was set; git's history keeps it so.
  // b's words written since reach neither its files nor the history in the clear.
  for (const char* words :
       {"The first day.", "Locked on a.", "Plain on b.", "A plain day of b's."}) {
    EXPECT_EQ(count_of(text, words), 1U) << words << "\n" << text;
  }
  for (const char* words : {"Locked on a.", "Plain on b.", "A plain day of b's."}) {
    expect_nowhere_plain(*this, a(), words);
    expect_nowhere_plain(*this, b(), words);
  }
  expect_clean(a());
  expect_clean(b());
}

TEST_F(SyncWithGit, ThePasswordChangedOnBothSidesIsTheOneConflict) {
  const std::string old_password = "s3cret\n";
  write(a(), "01-01-93", "The first day.\n");
  lock(a(), "s3cret");
  ASSERT_EQ(sync(a(), &old_password).status, 0);
  clone_b();
  change_password(a(), "s3cret", "on-a");
  change_password(b(), "s3cret", "on-b");
  const std::string on_a = "on-a\n";
  const std::string on_b = "on-b\n";
  write(b(), "01-01-93", "Written on b.\n", &on_b);
  ASSERT_EQ(sync(a(), &on_a).status, 0);
  const std::string before = exported(b(), &on_b);
  const Ran refused = sync(b(), &on_b);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find(cli::kPasswordClashWords), std::string::npos) << refused.err;
  // The merge aborted: the folder as before it, no merge left in progress.
  EXPECT_EQ(exported(b(), &on_b), before);
  EXPECT_FALSE(std::filesystem::exists(b() + "/.git/MERGE_HEAD"));
  expect_clean(b());
}

TEST_F(SyncWithGit, MergeTakesALockedCopyAndRecordsItsDays) {
  const std::string password = "s3cret\n";
  write(a(), "01-01-93", "Shared.\n");
  lock(a(), "s3cret");
  const std::string copy = root_.path("copy");
  std::filesystem::create_directory(copy);
  for (const auto& entry : std::filesystem::directory_iterator(a())) {
    if (entry.is_regular_file())
      std::filesystem::copy_file(entry.path(), copy / entry.path().filename());
  }
  write(a(), "01-01-93", "Later on a.\n", &password);
  write(copy, "01-01-93", "Later on the copy.\n", &password);
  write(copy, "05-05-93", "Only on the copy.\n", &password);
  const Ran merged = quillbox({"merge", "--password-fd", "3", copy}, a(), {}, &password);
  EXPECT_EQ(merged.status, 0) << merged.err;
  const std::string text = exported(a(), &password);
  for (const char* words : {"Shared.", "Later on a.", "Later on the copy.", "Only on the copy."}) {
    EXPECT_EQ(count_of(text, words), 1U) << words << "\n" << text;
    expect_nowhere_plain_in_files(a(), words);
  }
  expect_index_records_every_day(a(), "s3cret");
  write(a(), "05-05-93", "Written after the merge.\n", &password);
  EXPECT_NE(exported(a(), &password).find("Written after the merge."), std::string::npos);
}

// merge-file over random histories: a base, and two sides that append to it, merged by the
// built program exactly as the store's rule merges them, into OURS.
TEST_F(SyncWithGit, MergeFileMergesRandomHistoriesIntoOurs) {
  std::mt19937 random(303);
  std::uniform_int_distribution<int> length(0, 60);
  std::uniform_int_distribution<int> key(0, 12);
  const auto keys = [&] {
    static constexpr char kKeys[] = "abcdef  \r\x1d\x1e\x82\x1a";
    std::string text(static_cast<std::size_t>(length(random)), ' ');
    for (char& k : text)
      k = kKeys[key(random)];
    return text;
  };
  for (int round = 0; round < 40; ++round) {
    const std::string base = keys();
    const std::string ours = base + keys();
    const std::string theirs = base + keys();
    support::write_file(root_.path("base"), base);
    support::write_file(root_.path("ours"), ours);
    support::write_file(root_.path("theirs"), theirs);
    const Ran merged = quillbox({"merge-file", "base", "ours", "theirs", "12-25-93"}, root_.path());
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(support::read_file(root_.path("ours")), diary_merge::merge_day(base, ours, theirs))
        << round;
  }
  support::write_file(root_.path("ours"), "01-01-93\r\n");
  support::write_file(root_.path("theirs"), "01-02-93\r\n");
  support::write_file(root_.path("base"), "");
  ASSERT_EQ(quillbox({"merge-file", "base", "ours", "theirs", "QLDATES.LST"}, root_.path()).status,
            0);
  EXPECT_EQ(support::read_file(root_.path("ours")), "01-01-93\r\n01-02-93\r\n");
  // The key file changed on both sides: the one conflict, OURS untouched.
  support::write_file(root_.path("ours"), "key one");
  support::write_file(root_.path("theirs"), "key two");
  const Ran clash = quillbox({"merge-file", "base", "ours", "theirs", "QLPASS.KEY"}, root_.path());
  EXPECT_EQ(clash.status, 1);
  EXPECT_EQ(clash.err, std::string(cli::kPasswordClashWords) + "\n");
  EXPECT_EQ(support::read_file(root_.path("ours")), "key one");
  EXPECT_EQ(quillbox({"merge-file", "base", "ours"}, root_.path()).status, 2);
  EXPECT_EQ(quillbox({"merge-file", "base", "ours", "theirs", "notes.txt"}, root_.path()).status,
            2);
}

TEST_F(SyncWithGit, MergeTakesAnotherCopyWithoutGitAndLeavesItAsItWas) {
  write(a(), "01-01-93", "Shared.\n");
  const std::string copy = root_.path("copy");
  std::filesystem::create_directory(copy);
  for (const char* name : {"QLDATES.LST", "01-01-93"})
    std::filesystem::copy_file(a() + "/" + name, copy + "/" + name);
  write(a(), "01-01-93", "Later on a.\n");
  write(copy, "01-01-93", "Later on the copy.\n");
  write(copy, "05-05-93", "Only on the copy.\n");
  const std::string copy_before = exported(copy);
  const Ran merged = quillbox({"merge", copy}, a());
  EXPECT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(merged.out, "Merged: 2 days from " + copy + ".\n");
  const std::string text = exported(a());
  for (const char* words : {"Shared.", "Later on a.", "Later on the copy.", "Only on the copy."})
    EXPECT_EQ(count_of(text, words), 1U) << words << "\n" << text;
  EXPECT_EQ(exported(copy), copy_before);
  // Merged once, a second merge brings nothing.
  const Ran again = quillbox({"merge", copy}, a());
  EXPECT_EQ(again.out, "Merged: 0 days from " + copy + ".\n");
  EXPECT_EQ(exported(a()), text);
}

void expect_nowhere_plain(SyncWithGit& test, const std::string& dir, const std::string& words) {
  expect_nowhere_plain_in_files(dir, words);
  // Every object git holds, each as its bytes.
  const Ran objects = test.git({"cat-file", "--batch-all-objects", "--batch"}, dir);
  EXPECT_EQ(objects.status, 0);
  EXPECT_FALSE(objects.out.empty());
  EXPECT_EQ(objects.out.find(words), std::string::npos) << dir << ": " << words;
}

// Locks the diary of `dir` under `password` as `lock` does; its recovery code.
std::string lock_keeping_code(const std::string& dir, const std::string& password) {
  SealedFiles seam;
  DiaryVault vault(seam, dir, diary_key::smallest());
  EXPECT_FALSE(vault.locked_at_start());
  EXPECT_EQ(vault.lock(bytes_of(password), nullptr), 0);
  SecretText code;
  EXPECT_TRUE(vault.take_new_code(code));
  return {code.bytes().begin(), code.bytes().end()};
}

SecretBytes key_of(const std::string& key_file, const std::string& password) {
  diary_key::Unwrapped why{};
  std::optional<SecretBytes> key = diary_key::unwrap(key_file, bytes_of(password), why);
  EXPECT_TRUE(key) << "the key file does not open with " << password;
  return key ? std::move(*key) : SecretBytes(sealed::kKeySize);
}

// The diary's files of `dir` (the index and the days) that `key` opens, and those it does not.
std::pair<int, int> files_opening_with(const std::string& dir, const SecretBytes& key) {
  std::pair<int, int> opening{0, 0};
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    const diary_merge::FileKind kind = diary_merge::kind_of(name);
    if (kind != diary_merge::FileKind::day && kind != diary_merge::FileKind::index) continue;
    const bool opens = file_merge::opens_with(name, support::read_file(entry.path()), key);
    ++(opens ? opening.first : opening.second);
  }
  return opening;
}

// Every file of a folder (git's own aside) by its name, with its bytes.
std::map<std::string, std::string> files_of(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.is_regular_file())
      files[entry.path().filename().string()] = support::read_file(entry.path());
  }
  return files;
}

constexpr const char* kSharedWords[] = {"The first day.", "Written on a.", "A day of a's own.",
                                        "Written on b.", "A day of b's own."};

// The password changed on a (a new data key) after both machines synced under the old one,
// while b wrote the same day and a day of its own under the old one.
class SyncAfterANewPassword : public SyncWithGit {
 public:
  void SetUp() override {
    SyncWithGit::SetUp();
    write(a(), "01-01-93", "The first day.\n");
    code_ = lock_keeping_code(a(), "s3cret") + "\n";
    ASSERT_EQ(sync(a(), &old_password_).status, 0);
    clone_b();
    change_password(a(), "s3cret", "new-on-a");
    write(a(), "01-01-93", "Written on a.\n", &new_password_);
    write(a(), "02-02-93", "A day of a's own.\n", &new_password_);
    ASSERT_EQ(sync(a(), &new_password_).status, 0);
    write(b(), "01-01-93", "Written on b.\n", &old_password_);
    write(b(), "04-04-93", "A day of b's own.\n", &old_password_);
    old_key_file_ = support::read_file(b() + "/QLPASS.KEY");
  }

  // After b took a's password: both machines hold every word once, under a's key alone.
  void expect_both_machines_hold_every_word() {
    const Ran back_to_a = sync(a(), &new_password_);
    ASSERT_EQ(back_to_a.status, 0) << back_to_a.err;
    EXPECT_EQ(back_to_a.out.find(cli::kOtherPasswordTaken), std::string::npos);
    const std::string text = exported(b(), &new_password_);
    EXPECT_EQ(text, exported(a(), &new_password_));
    for (const char* words : kSharedWords) {
      EXPECT_EQ(count_of(text, words), 1U) << words << "\n" << text;
    }
    for (const char* words : {"Written on b.", "A day of b's own."})
      expect_nowhere_plain(*this, b(), words);
    const std::string key_file = support::read_file(b() + "/QLPASS.KEY");
    EXPECT_EQ(key_file, support::read_file(a() + "/QLPASS.KEY"));
    const SecretBytes new_key = key_of(key_file, "new-on-a");
    const SecretBytes old_key = key_of(old_key_file_, "s3cret");
    EXPECT_EQ(files_opening_with(b(), new_key), std::make_pair(4, 0));
    EXPECT_EQ(files_opening_with(b(), old_key), std::make_pair(0, 4));
    const Ran old_one = quillbox({"export", "--password-fd", "3"}, b(), {}, &old_password_);
    EXPECT_EQ(old_one.status, 2);
    EXPECT_EQ(old_one.err, "quillbox: wrong password\n");
    for (const std::string& dir : {a(), b()}) {
      expect_clean(dir);
      expect_private(dir);
    }
    expect_index_records_every_day(b(), "new-on-a");
    write(b(), "04-04-93", "After the sync.\n", &new_password_);
    EXPECT_NE(exported(b(), &new_password_).find("After the sync."), std::string::npos);
  }

  const std::string old_password_ = "s3cret\n";
  const std::string new_password_ = "new-on-a\n";
  std::string code_;
  std::string old_key_file_;
};

TEST_F(SyncAfterANewPassword, TheOtherMachinesPasswordSealsOursAnewAndMerges) {
  const Ran synced = sync(b(), &old_password_, &new_password_);
  ASSERT_EQ(synced.status, 0) << synced.err;
  EXPECT_EQ(synced.out, std::string(cli::kOtherPasswordTaken) +
                            "\nSynced: 2 days from the other side, 2 sent.\n");
  EXPECT_EQ(synced.err, "");
  expect_both_machines_hold_every_word();
  // Said once: the next sync sends the day written since, with the new password alone.
  const Ran again = sync(b(), &new_password_);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, "Synced: 0 days from the other side, 1 sent.\n");
}

// The recovery code, kept by the change on a, opens a's key file as its password does.
TEST_F(SyncAfterANewPassword, TheRecoveryCodeServesAsTheOtherMachinesPassword) {
  const Ran synced = sync(b(), &old_password_, &code_);
  ASSERT_EQ(synced.status, 0) << synced.err;
  EXPECT_EQ(count_of(synced.out, cli::kOtherPasswordTaken), 1U) << synced.out;
  expect_both_machines_hold_every_word();
}

TEST_F(SyncAfterANewPassword, WithoutTheOtherPasswordOrWithAWrongOneNothingChanges) {
  const std::string wrong = "s3cret\n";
  const std::string not_typable = "\xe2\x82\xac uro\n";
  const struct {
    const char* what;
    const std::string* other;
    std::string said;
  } cases[] = {
      {"none, and no terminal", nullptr, cli::kOtherPasswordNeeded},
      {"the old password", &wrong, cli::kOtherPasswordWrong},
      {"a character the diary cannot take", &not_typable,
       "This character cannot be part of a password."},
  };
  const std::string head = git({"rev-parse", "HEAD"}, b()).out;
  const std::string status = git({"status", "--porcelain"}, b()).out;
  const std::map<std::string, std::string> files = files_of(b());
  for (const auto& c : cases) {
    const Ran refused = sync(b(), &old_password_, c.other);
    EXPECT_EQ(refused.status, 1) << c.what;
    EXPECT_NE(refused.err.find(c.said), std::string::npos) << c.what << ": " << refused.err;
    EXPECT_EQ(refused.out, "") << c.what;
    EXPECT_EQ(git({"rev-parse", "HEAD"}, b()).out, head) << c.what;
    EXPECT_EQ(git({"status", "--porcelain"}, b()).out, status) << c.what;
    EXPECT_EQ(files_of(b()), files) << c.what;
  }
  EXPECT_NE(exported(b(), &old_password_).find("Written on b."), std::string::npos);
  for (const char* command : {"sync", "merge"}) {
    std::vector<std::string> words{command, "--password-fd", "3", "--other-password-fd", "x"};
    if (words.front() == "merge") words.push_back(a());
    const Ran bad = quillbox(words, b(), {}, &old_password_);
    EXPECT_EQ(bad.status, 2) << command;
    EXPECT_EQ(bad.err, "quillbox: --other-password-fd takes the number of an open descriptor\n");
  }
  EXPECT_EQ(files_of(b()), files);
}

// A crash while b's files were sealed anew under a's key (a rename failing part of the way):
// b's key file is then the re-key's, under a's password, with some files turned.
void cut_sealing_short(SyncWithGit& test, const std::string& b) {
  ASSERT_EQ(test.git({"fetch", "-q", "origin"}, b).status, 0);
  const std::string their_key_file =
      test.git({"cat-file", "blob", "@{upstream}:QLPASS.KEY"}, b).out;
  support::FaultyFiles faulty;
  SealedFiles seam(faulty);
  DiaryVault vault(seam, b, diary_key::smallest());
  ASSERT_TRUE(vault.locked_at_start());
  int error = 0;
  ASSERT_EQ(vault.open(bytes_of("s3cret"), error), DiaryVault::Opened::ok);
  // The key file of the re-key goes in place first; the second file sealed anew fails.
  faulty.fail(support::FaultyFiles::Call::rename, 3, EIO);
  EXPECT_EQ(vault.take_key_file(their_key_file, bytes_of("new-on-a"), bytes_of("s3cret"), error),
            DiaryVault::Taken::failed);
  EXPECT_EQ(error, EIO);
  const std::string key_file = support::read_file(b + "/QLPASS.KEY");
  EXPECT_TRUE(diary_key::is_rekeying(key_file));
  const std::pair<int, int> turned = files_opening_with(b, key_of(key_file, "new-on-a"));
  EXPECT_GT(turned.first, 0) << "begun";
  EXPECT_GT(turned.second, 0) << "cut short";
}

// The next sync, with the password it was given for the other machine, finishes it; so does
// the next start, and the sync after it.
TEST_F(SyncAfterANewPassword, ASealingCutShortIsFinishedByTheNextSync) {
  cut_sealing_short(*this, b());
  const Ran synced = sync(b(), &new_password_);
  ASSERT_EQ(synced.status, 0) << synced.err;
  EXPECT_EQ(count_of(synced.out, cli::kOtherPasswordTaken), 1U) << synced.out;
  expect_both_machines_hold_every_word();
}

TEST_F(SyncAfterANewPassword, ASealingCutShortIsFinishedByTheNextStart) {
  cut_sealing_short(*this, b());
  {
    SealedFiles seam;
    DiaryVault vault(seam, b(), diary_key::smallest());
    ASSERT_TRUE(vault.locked_at_start());
    int error = 0;
    EXPECT_EQ(vault.open(bytes_of("s3cret"), error), DiaryVault::Opened::wrong_password);
    ASSERT_EQ(vault.open(bytes_of("new-on-a"), error), DiaryVault::Opened::ok) << error;
  }
  EXPECT_FALSE(diary_key::is_rekeying(support::read_file(b() + "/QLPASS.KEY")));
  EXPECT_NE(exported(b(), &new_password_).find("Written on b."), std::string::npos);
  const Ran synced = sync(b(), &new_password_);
  ASSERT_EQ(synced.status, 0) << synced.err;
  expect_both_machines_hold_every_word();
}

TEST_F(SyncAfterANewPassword, MergeTakesTheOtherCopysPasswordToo) {
  const std::string copy = root_.path("copy");
  ASSERT_EQ(git({"clone", "-q", root_.path("remote.git"), "copy"}, root_.path()).status, 0);
  const Ran merged = quillbox({"merge", "--password-fd", "3", "--other-password-fd", "4", copy},
                              b(), {}, &old_password_, &new_password_);
  ASSERT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(count_of(merged.out, cli::kOtherPasswordTaken), 1U) << merged.out;
  const std::string text = exported(b(), &new_password_);
  for (const char* words : kSharedWords)
    EXPECT_EQ(count_of(text, words), 1U) << words << "\n" << text;
  EXPECT_EQ(support::read_file(b() + "/QLPASS.KEY"), support::read_file(copy + "/QLPASS.KEY"));
  EXPECT_EQ(files_opening_with(b(), key_of(old_key_file_, "s3cret")), std::make_pair(0, 4));
  const Ran same = quillbox({"merge", "--password-fd", "3", copy}, a(), {}, &new_password_);
  EXPECT_EQ(same.status, 0) << "the same key file: nothing to ask " << same.err;
}

// Two machines that began one locked diary (one key file) before either sent anything: git
// meets the day and the index as files both sides added, with an empty base, and the words both
// sides began the day with stand once.
TEST_F(SyncWithGit, ADayBothSidesAddedUnderOneKeyHoldsTheirCommonBeginningOnce) {
  const std::string password = "s3cret\n";
  clone_b();  // of the remote while it is still empty
  lock(a(), "s3cret");
  std::filesystem::copy_file(a() + "/QLPASS.KEY", b() + "/QLPASS.KEY");
  std::string shared;
  for (int line = 0; line < 40; ++line)
    shared += "Both machines began with line " + std::to_string(line) + ".\n";
  write(a(), "01-02-93", shared + "Then a.\n", &password);
  write(b(), "01-02-93", shared + "Then b.\n", &password);
  ASSERT_EQ(sync(a(), &password).status, 0);
  const Ran merged = sync(b(), &password);
  ASSERT_EQ(merged.status, 0) << merged.err;
  ASSERT_EQ(sync(a(), &password).status, 0);
  const std::string text = exported(a(), &password);
  EXPECT_EQ(text, exported(b(), &password));
  EXPECT_EQ(text, "# 01-02-93\n\n" + shared + "Then b.\nThen a.\n");
  expect_index_records_every_day(b(), "s3cret");
  expect_clean(a());
  expect_clean(b());
}

// merge-file with the data keys on a descriptor, as a sync's merges get them: a day both sides
// added (git's empty base) whose plain texts share a long beginning, and a day whose base is
// sealed under the key the diary had before, each merged as the store's rules merge them.
TEST_F(SyncWithGit, MergeFileWithTheKeysMergesAnAddedDayAndAnOldKeysBase) {
  const SecretBytes key = diary_key::new_data_key();
  const SecretBytes old_key = diary_key::new_data_key();
  std::string shared;
  for (int line = 0; line < 60; ++line)
    shared += "Shared line " + std::to_string(line) + " of the day.\r";
  // The base reaches past the sides' last common line end: only the base tells that "Ours, "
  // was typed before they parted.
  const std::string base = shared + "Ours, ";
  const std::string ours = base + "typed here.\r";
  const std::string theirs = base + "and then on the other machine.\r";
  const struct {
    const char* what;
    std::string base_file;
    std::string keys;
    std::string expected;
  } cases[] = {
      {"an empty base (both added it)", "", std::string(key.bytes().begin(), key.bytes().end()),
       diary_merge::merge_day_copies(ours, theirs)},
      {"a base under the old key", file_merge::sealed_whole("12-25-93", base, old_key),
       std::string(key.bytes().begin(), key.bytes().end()) +
           std::string(old_key.bytes().begin(), old_key.bytes().end()),
       diary_merge::merge_day(base, ours, theirs)},
  };
  for (const auto& c : cases) {
    support::write_file(root_.path("base"), c.base_file);
    support::write_file(root_.path("ours"), file_merge::sealed_whole("12-25-93", ours, key));
    support::write_file(root_.path("theirs"), file_merge::sealed_whole("12-25-93", theirs, key));
    const Ran merged =
        quillbox({"merge-file", "--keys-fd", "3", "base", "ours", "theirs", "12-25-93"},
                 root_.path(), {}, &c.keys);
    ASSERT_EQ(merged.status, 0) << c.what << ": " << merged.err;
    const std::string raw = support::read_file(root_.path("ours"));
    const sealed::Opened opened = sealed::open_file(
        {reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()}, key, "12-25-93");
    ASSERT_EQ(opened.result, sealed::Opened::Result::ok) << c.what;
    EXPECT_EQ(opened.bytes, c.expected) << c.what;
    EXPECT_EQ(count_of(opened.bytes, "Shared line 7 of"), 1U) << c.what;
    EXPECT_EQ(count_of(opened.bytes, "and then on the other"), 1U) << c.what;
    EXPECT_EQ(opened.bytes.find(ours), 0U) << c.what << ": ours first, whole";
  }
  const std::string no_keys = "short";
  const Ran refused =
      quillbox({"merge-file", "--keys-fd", "3", "base", "ours", "theirs", "12-25-93"}, root_.path(),
               {}, &no_keys);
  EXPECT_EQ(refused.status, 2);
}

}  // namespace
}  // namespace quillbox
