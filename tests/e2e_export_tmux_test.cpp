// A day written through the diary in a real terminal (a tmux pane), started with -C for a
// folder other than its current directory, then exported and searched by the built program;
// and a day written by `write` at a terminal, through the user's editor.
#include <gtest/gtest.h>

#include <fstream>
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

namespace quillbox::e2e {
namespace {

TEST(E2eWrite, AtATerminalTheTextComesFromTheEditor) {
  TmuxSession::Options options;
  options.prepare = [](const fs::path& dir) {
    std::ofstream(dir / "editor.sh") << "#!/bin/sh\nprintf 'From the editor\\n' > \"$1\"\n";
    fs::permissions(dir / "editor.sh", fs::perms::owner_all);
  };
  options.before_start = "export EDITOR=./editor.sh XDG_RUNTIME_DIR=\"$PWD\" &&";
  options.arguments = " write 05-05-05";
  TmuxSession tmux(options);
  EXPECT_EQ(tmux.wait_for_exit(), 0);
  EXPECT_EQ(read_file(tmux.file("05-05-05")), "From the editor\r");
  std::size_t left = 0;
  for (const auto& entry : fs::directory_iterator(tmux.dir()))
    left += entry.path().filename().string().starts_with("quillbox-") ? 1 : 0;
  EXPECT_EQ(left, 0u) << "the editor's file is removed";
}

}  // namespace
}  // namespace quillbox::e2e
