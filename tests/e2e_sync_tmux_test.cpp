// The full-screen diary in a real terminal (a tmux pane) holds its folder against a sync: while
// a day is open in its editor a sync is refused and changes nothing; once the diary has quit,
// the sync commits the day.
#include <gtest/gtest.h>

#include <string>

#include "support_e2e/tmux_session.h"

namespace quillbox::e2e {
namespace {

TEST(E2eSync, ASyncIsRefusedWhileTheDiaryIsOpen) {
  TmuxSession tmux;
  const std::string dir = tmux.dir().string();
  ASSERT_EQ(run_command({"git", "-C", dir, "init", "-q"}).status, 0);
  ASSERT_TRUE(tmux.to_menu());
  ASSERT_TRUE(tmux.to_editor("12-25-93"));
  tmux.type("Written while a sync was tried.");
  ASSERT_TRUE(tmux.shows("Written while a sync was tried."));

  const CommandResult refused = run_command({QUILLBOX_BINARY, "sync", "-C", dir});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_NE(run_command({"git", "-C", dir, "rev-parse", "-q", "--verify", "HEAD"}).status, 0)
      << "nothing committed";
  EXPECT_FALSE(fs::exists(tmux.file(".gitattributes")));

  ASSERT_TRUE(tmux.save_entry());
  ASSERT_TRUE(tmux.quit());
  const CommandResult synced = run_command({QUILLBOX_BINARY, "sync", "-C", dir});
  EXPECT_EQ(synced.status, 0);
  EXPECT_EQ(
      synced.out,
      "Committed: 1 day; no remote to send them to (git remote add origin HOST:diary.git).\n");
  const CommandResult files = run_command({"git", "-C", dir, "ls-files"});
  EXPECT_EQ(files.out, ".gitattributes\n12-25-93\nQLDATES.LST\n");
}

}  // namespace
}  // namespace quillbox::e2e
