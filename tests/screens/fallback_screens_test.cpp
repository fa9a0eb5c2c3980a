// The title and the main menu as a terminal that does not take UTF-8 shows them: box lines
// from the DEC set, Latin-1 or ASCII stand-ins for the rest, the colours unchanged. Compared
// with golden files of the characters shown (tests/golden/<name>.shown, rewritten with
// QUILLBOX_UPDATE_SCREENS=1).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/eight_bit_drawing.h"
#include "support/program_run.h"
#include "support/screen_emulator.h"
#include "text/cp437.h"

namespace quillbox::support {
namespace {

// The screen drawn from nothing on an 8-bit terminal, as its 25 rows of characters.
std::string shown_rows(TextScreen& screen, bool latin1) {
  const ScreenEmulator term = drawn_on_eight_bit_terminal(screen, latin1);
  EXPECT_TRUE(term.unexpected().empty()) << term.unexpected().front();
  std::string rows;
  for (int r = 1; r <= TextScreen::kRows; ++r) {
    for (int c = 1; c <= TextScreen::kColumns; ++c) {
      EXPECT_EQ(term.cell(r, c).attr, screen.cell(r, c).attr) << "row " << r << " column " << c;
      append_utf8(rows, term.glyph(r, c));
    }
    rows += '\n';
  }
  return rows;
}

void expect_golden(const std::string& shown, const std::string& name) {
  const std::string path = std::string(QUILLBOX_SOURCE_DIR) + "/tests/golden/" + name + ".shown";
  const char* update = std::getenv("QUILLBOX_UPDATE_SCREENS");
  if (update != nullptr && std::string(update) == "1") {
    std::ofstream(path, std::ios::binary) << shown;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "no golden file " << path;
  std::stringstream golden;
  golden << in.rdbuf();
  EXPECT_EQ(shown, golden.str()) << name;
}

TEST(FallbackScreens, TitleAndMenuOnAnAsciiAndALatin1Terminal) {
  ProgramRun run;
  run.check([&] {
       expect_golden(shown_rows(run.screen(), false), "title.ascii");
       expect_golden(shown_rows(run.screen(), true), "title.latin1");
     })
      .past_title()
      .check([&] {
        expect_golden(shown_rows(run.screen(), false), "main_menu.ascii");
        expect_golden(shown_rows(run.screen(), true), "main_menu.latin1");
      })
      .type("Q")
      .type("x");
  run.run();
}

}  // namespace
}  // namespace quillbox::support
