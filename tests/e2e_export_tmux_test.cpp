// A day written through the diary in a real terminal (a tmux pane), started with -C for a
// folder other than its current directory, then exported and searched by the built program.
#include <gtest/gtest.h>

#include <string>

#include "support_e2e/tmux_session.h"

namespace quillbox::e2e {
namespace {

TEST(E2eExport, ADayWrittenInTheDiaryIsExportedAsTheWriterSawIt) {
  TmuxSession::Options options;
  options.before_start = "cd .. &&";  // started from the folder around the diary's
  options.arguments = " -C diary";
  TmuxSession tmux(options);
  ASSERT_TRUE(tmux.to_menu());
  ASSERT_TRUE(tmux.to_editor("12-25-93"));
  tmux.type("Dear diary, typo");
  tmux.press("BSpace");
  tmux.type("o!");
  tmux.press("Enter");
  tmux.type("Snow all day.");
  ASSERT_TRUE(tmux.shows("Snow all day."));
  ASSERT_TRUE(tmux.save_entry());
  ASSERT_TRUE(tmux.quit());

  // The files went to the folder named by -C, not to the directory the diary started in.
  ASSERT_TRUE(fs::exists(tmux.file("12-25-93")));
  ASSERT_TRUE(fs::exists(tmux.file("QLDATES.LST")));
  EXPECT_FALSE(fs::exists(tmux.dir().parent_path() / "12-25-93"));

  const CommandResult text = run_command({QUILLBOX_BINARY, "export", "-C", tmux.dir().string()});
  EXPECT_EQ(text.out, "# 12-25-93\n\nDear diary, typo!\nSnow all day.\n");
  EXPECT_EQ(text.status, 0);
  const CommandResult json =
      run_command({QUILLBOX_BINARY, "export", "--json", "--dir", tmux.dir().string()});
  EXPECT_EQ(json.out,
            "[\n{\"date\": \"12-25-93\", \"iso\": \"1993-12-25\", \"text\": \"Dear diary, "
            "typo!\\u000ASnow all day.\"}\n]\n");
  const CommandResult found =
      run_command({QUILLBOX_BINARY, "search", "-C", tmux.dir().string(), "TYPO"});
  EXPECT_EQ(found.out, "12-25-93: Dear diary, typo!\n");
  EXPECT_EQ(found.status, 0);
}

}  // namespace
}  // namespace quillbox::e2e
