// Bracketed pastes in each place the diary takes keys: typed as text in the editor, typed as
// its printable characters in the date line, one key that is no choice anywhere else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "support/program_run.h"

namespace quillbox::support {
namespace {

const std::string kToday = "12-22-26";

std::string pasted(const std::string& text) {
  return "\x1b[200~" + text + "\x1b[201~";
}

int bells(const std::string& output) {
  return static_cast<int>(std::count(output.begin(), output.end(), '\x07'));
}

TEST(Paste, InTheEditorIsTextThatNeverEndsItNorReadsAsAKey) {
  struct Case {
    const char* name;
    std::string paste;
    std::string stored;
  };
  const Case cases[] = {
      {"plain text", "Dear diary, today was good", "Dear diary, today was good"},
      {"line ends as one Enter each", "a\r\nb\nc\rd", "a\rb\rc\rd"},
      {"tab", "a\tb", "a\tb"},
      {"Esc and other control bytes dropped", "a\x1b\x08\x7f\x1a\x01z", "az"},
      {"an escape sequence is its text", "\x1b[A\x1bOP", "[AOP"},
      {"UTF-8 to code page 437", "caf\xC3\xA9 \xE2\x96\x91", "caf\x82 \xB0"},
      {"a paste that ends in Esc, right before its end mark", "a\x1b", "a"},
      {"overlong UTF-8 and a surrogate left out",
       "a\xC0\xAF\xE0\x80\xAF\xED\xA0\x80"
       "b",
       "ab"},
  };
  for (const Case& c : cases) {
    ProgramRun run;
    run.past_title().type("W").type("y").wait_seconds(1).type(pasted(c.paste)).type("!");
    run.type(keys::esc).type("x").type("Q").type("x");
    run.run();
    EXPECT_FALSE(run.terminal().ran_out()) << c.name;
    EXPECT_EQ(run.read_file(kToday), c.stored + "!") << c.name;
  }
}

TEST(Paste, AtTheMenuIsOneKeyThatIsNoChoice) {
  ProgramRun run;
  std::string before;
  std::uint64_t rung = 0;
  run.past_title().check([&] {
    before = row_text(run.screen(), 16);
    rung = run.console().bells_rung();
    run.terminal().clear_output();
  });
  // The paste that once rang 40 bells and wrote an entry: now three bells, and nothing else.
  run.type(pasted("Dear diary, today was good")).check([&] {
    EXPECT_EQ(run.console().bells_rung() - rung, 3u);
    EXPECT_EQ(bells(run.terminal().output()), 3);
    EXPECT_EQ(row_text(run.screen(), 16), before);
  });
  run.type("q").expect_screen("closing_screen").type("x");
  run.run();
  EXPECT_FALSE(run.terminal().ran_out());
  EXPECT_TRUE(std::filesystem::is_empty(run.dir()));
}

// Lines of text ended by CR LF, `size` bytes in all, the last a '#'.
std::string long_text(std::size_t size) {
  std::string text;
  const std::string line = "The rain kept on falling, and the diary kept every word of it.\r\n";
  while (text.size() + line.size() < size)
    text += line;
  text.resize(size - 1, 'x');
  return text + "#";
}

// How the editor types it: each CR LF one Enter.
std::string typed(std::string text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i] == '\n' ? '\r' : text[i];
  }
  return out;
}

// No paste is cut, whatever its length: 6 MB reach the day file whole.
TEST(Paste, ALongPasteIsStoredWhole) {
  const std::string text = long_text(6'000'000);
  ProgramRun run;
  run.past_title().type("W").type("y").wait_seconds(1).type(pasted(text)).type("!");
  run.type(keys::esc).type("x").type("Q").type("x");
  run.run();
  EXPECT_FALSE(run.terminal().ran_out());
  const std::string stored = run.read_file(kToday);
  EXPECT_EQ(stored.size(), typed(text).size() + 1);
  EXPECT_TRUE(stored == typed(text) + "!");
}

// A paste that comes in many pieces is still one key where it is no text.
TEST(Paste, ALongPasteAtTheMenuIsStillOneKey) {
  ProgramRun run;
  std::uint64_t rung = 0;
  run.past_title().check([&] { rung = run.console().bells_rung(); });
  run.type(pasted(long_text(500'000))).check([&] {
    EXPECT_EQ(run.console().bells_rung() - rung, 3u);
  });
  run.type("q").expect_screen("closing_screen").type("x");
  run.run();
  EXPECT_FALSE(run.terminal().ran_out());
}

TEST(Paste, AtTheYesNoQuestionIsOneKeyThatAcceptsTheDate) {
  // "n" pasted is not the N key: the date is taken as it stands.
  ProgramRun run;
  run.past_title().type("W").type(pasted("n")).wait_seconds(1).type("ok");
  run.type(keys::esc).type("x").type("Q").type("x");
  run.run();
  EXPECT_FALSE(run.terminal().ran_out());
  EXPECT_EQ(run.read_file(kToday), "ok");
}

TEST(Paste, InTheDateLineTypesItsPrintableCharacters) {
  ProgramRun run;
  run.past_title().type("W").type("n").type(pasted("12-25-93\r\n\t")).check([&] {
    EXPECT_EQ(text_at(run.screen(), 14, 61, 10), "? 12-25-93");
  });
  run.type(keys::enter).wait_seconds(1).type("x").type(keys::esc).type("x").type("Q").type("x");
  run.run();
  EXPECT_FALSE(run.terminal().ran_out());
  EXPECT_EQ(run.read_file("12-25-93"), "x");
}

TEST(Paste, AtANoticeIsOneKeyAndTheKeysAfterItActAsUsual) {
  ProgramRun run;
  run.past_title().type("W").type("y").wait_seconds(1).type("a").type(keys::esc);
  // "File saved.": the paste dismisses it; the q after it quits at the menu.
  run.type(pasted("qqq")).type("q").check([&] {
    EXPECT_EQ(text_at(run.screen(), 12, 31, 20), "Press a Key to Quit.");
  });
  run.type("x");
  run.run();
  EXPECT_FALSE(run.terminal().ran_out());
  EXPECT_EQ(run.read_file(kToday), "a");
}

}  // namespace
}  // namespace quillbox::support
