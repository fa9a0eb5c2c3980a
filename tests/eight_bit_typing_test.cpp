// Typed letters from an 8-bit terminal: one under a UTF-8 locale (xterm +u8) shows Latin-1 but
// sends its keys in UTF-8, one under a Latin-1 locale sends é as one byte. The editor, the date
// line and a paste take both alike.
#include <gtest/gtest.h>

#include "support/program_run.h"

namespace quillbox::support {
namespace {

const std::string kToday = "12-22-26";
// The terminal's answer to the character set check: the check's character took two columns.
const std::string kEightBitAnswer = "\x1b[2;3R";
const std::string kUtf8Letters = "\xc3\xbc\xc3\xb6\xc3\xa4\xc3\xa9";  // ü ö ä é
const std::string kLatin1Letters = "\xfc\xf6\xe4\xe9";
const std::string kCodePage437Letters = "\x81\x94\x84\x82";

std::string pasted(const std::string& text) {
  return "\x1b[200~" + text + "\x1b[201~";
}

// The code page 437 bytes of a row, as the screen model holds them.
std::string row_bytes(const TextScreen& screen, int row) {
  std::string bytes;
  for (int column = 1; column <= TextScreen::kColumns; ++column)
    bytes += static_cast<char>(screen.cell(row, column).ch);
  return bytes;
}

bool screen_holds(const TextScreen& screen, const std::string& bytes) {
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    if (row_bytes(screen, row).find(bytes) != std::string::npos) return true;
  }
  return false;
}

TEST(EightBitTyping, TheEditorStoresUtf8AndLatin1LettersAsTheirCodePage437Bytes) {
  for (const bool utf8_locale : {true, false}) {
    SCOPED_TRACE(utf8_locale ? "xterm +u8 under a UTF-8 locale" : "under a Latin-1 locale");
    ProgramRun run;
    run.terminal().set_locale_utf8(utf8_locale);
    run.terminal().set_locale_latin1(!utf8_locale);
    run.terminal().type(kEightBitAnswer);
    run.past_title().type("W").type("y").wait_seconds(1);
    run.check([&] { EXPECT_FALSE(run.console().render_options().utf8); });
    run.type(kUtf8Letters).type(" ").type(kLatin1Letters).type(" ");
    run.type(pasted(kUtf8Letters + kLatin1Letters));
    // A Latin-1 é typed last waits an Esc's time for a rest that never comes.
    run.type("\xe9").wait_seconds(0.1);
    run.type(keys::esc).type("x").type("Q").type("x");
    run.run();
    EXPECT_FALSE(run.terminal().ran_out());
    EXPECT_EQ(run.read_file(kToday), kCodePage437Letters + " " + kCodePage437Letters + " " +
                                         kCodePage437Letters + kCodePage437Letters + "\x82");
  }
}

TEST(EightBitTyping, TheDateLineShowsUtf8AndLatin1LettersAlike) {
  const std::string typed[] = {kUtf8Letters, kLatin1Letters, pasted(kUtf8Letters),
                               pasted(kLatin1Letters)};
  for (const std::string& letters : typed) {
    ProgramRun run;
    run.terminal().type(kEightBitAnswer);
    run.past_title().type("W").type("n").type(letters).type(".").check(
        [&] { EXPECT_TRUE(screen_holds(run.screen(), kCodePage437Letters + ".")); });
    run.type(keys::esc).type("12-25-93\r").wait_seconds(1).type(keys::esc).type("x");
    run.type("Q").type("x");
    run.run();
    EXPECT_FALSE(run.terminal().ran_out());
    EXPECT_EQ(run.read_file("12-25-93"), "");
  }
}

}  // namespace
}  // namespace quillbox::support
