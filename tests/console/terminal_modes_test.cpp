// The terminal's modes on the virtual terminal: what is asked for at start, the character set
// check and its answer (or none, or a late one), and the modes given back at every end.
#include "terminal/terminal_modes.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include "console/console.h"
#include "support/screen_emulator.h"
#include "support/temp_folder.h"
#include "support/virtual_terminal.h"

namespace quillbox {
namespace {

using std::chrono::milliseconds;
using support::ScreenEmulator;
using support::VirtualTerminal;

const std::string kPasteOn = "\x1b[?2004h";
const std::string kPasteOff = "\x1b[?2004l";
const std::string kAltEscOn = "\x1b[?1036;1039s\x1b[?1036;1039h";
const std::string kAltEscOff = "\x1b[?1036;1039r";
const std::string kOtherKeysOn = "\x1b[>4;2m";
const std::string kOtherKeysOff = "\x1b[>4m";
const std::string kKittyPush = "\x1b[>1u";
const std::string kKittyPop = "\x1b[<u";
const std::string kAltScreenOn = "\x1b[?1049h";
const std::string kAltScreenOff = "\x1b[?1049l";
const std::string kWipe = "\x1b[0m\x1b[H\x1b[2J\x1b[3J";
const std::string kCharsetCheck = "\x1b[2;1H\x1b[8m\xc2\xa0\x1b[0m\x1b[6n";

bool has(const std::string& output, const std::string& part) {
  return output.find(part) != std::string::npos;
}

struct Fixture {
  explicit Fixture(bool locale_utf8 = true, bool interactive = true,
                   const std::function<void(VirtualTerminal&)>& setup = {}) {
    terminal.set_locale_utf8(locale_utf8);
    terminal.set_interactive(interactive);
    if (setup) setup(terminal);
    console = std::make_unique<Console>(terminal, terminal, folder.path());
    console->start();
  }
  // Runs one end of the program, returning what it sent.
  std::string end_by(const std::function<void(Console&)>& end) {
    terminal.clear_output();
    try {
      end(*console);
    } catch (const ProgramEnd&) {
    }
    return terminal.output();
  }
  support::TempFolder folder{"quillbox-modes"};
  VirtualTerminal terminal;
  std::unique_ptr<Console> console;
};

TEST(TerminalModes, AnInteractiveTerminalIsAskedForTheModesAndChecked) {
  Fixture f;
  const std::string& out = f.terminal.output();
  for (const std::string& part : {kPasteOn, kAltEscOn, kOtherKeysOn, kCharsetCheck}) {
    EXPECT_TRUE(has(out, part)) << part.substr(1);
  }
  EXPECT_LT(out.find(kCharsetCheck), out.find("\x1b[c")) << "DA1 goes last";
}

TEST(TerminalModes, PipedInputGetsNoModesNorQueries) {
  Fixture f(true, false);
  EXPECT_EQ(f.terminal.output().find("\x1b[?"), std::string::npos);
  EXPECT_EQ(f.terminal.output().find("\x1b[6n"), std::string::npos);
  EXPECT_EQ(f.terminal.leave_bytes().find(kPasteOff), std::string::npos);
}

TEST(TerminalModes, EveryEndGivesTheModesBack) {
  struct End {
    const char* name;
    std::function<void(Fixture&)> script;
    std::function<void(Console&)> end;
  };
  const End ends[] = {
      {"end_program", [](Fixture&) {}, [](Console& c) { c.end_program(); }},
      {"fatal_end", [](Fixture& f) { f.terminal.type("k"); }, [](Console& c) { c.fatal_end(); }},
      {"break end", [](Fixture& f) { f.terminal.type("k"); }, [](Console& c) { c.break_end(); }},
      {"termination signal", [](Fixture& f) { f.terminal.terminate(SIGTERM); },
       [](Console& c) { c.wait_for_key(); }},
      {"hang-up", [](Fixture& f) { f.terminal.hang_up(); }, [](Console& c) { c.wait_for_key(); }},
      {"end of input", [](Fixture&) {}, [](Console& c) { c.wait_for_key(); }},
  };
  // A locked diary's screen (kept private) is wiped, with its scroll-back, and the main screen
  // comes back; a plain diary's last screen stays.
  for (const bool private_screen : {false, true}) {
    for (const End& e : ends) {
      SCOPED_TRACE(std::string(e.name) + (private_screen ? " private" : ""));
      Fixture f;
      if (private_screen) {
        f.console->keep_private();
        EXPECT_TRUE(has(f.terminal.output(), kAltScreenOn));
        EXPECT_TRUE(has(f.terminal.enter_bytes(), kAltScreenOn)) << "after a stop";
        EXPECT_TRUE(has(f.terminal.leave_bytes(), kWipe + kAltScreenOff)) << "at a stop, a crash";
      }
      e.script(f);
      const std::string out = f.end_by(e.end);
      for (const std::string& part : {kPasteOff, kAltEscOff, kOtherKeysOff}) {
        EXPECT_TRUE(has(out, part)) << part.substr(1);
      }
      EXPECT_FALSE(has(out, kKittyPop)) << "popped what was never pushed";
      EXPECT_EQ(has(out, kWipe + kAltScreenOff), private_screen);
    }
  }
}

TEST(TerminalModes, AStopAndACrashGiveTheModesBackAndAStopTakesThemAgain) {
  Fixture f;
  for (const std::string& part : {kPasteOff, kAltEscOff, kOtherKeysOff, std::string("\x1b[?25h")}) {
    EXPECT_TRUE(has(f.terminal.leave_bytes(), part)) << part.substr(1);
  }
  for (const std::string& part : {kPasteOn, kAltEscOn, kOtherKeysOn}) {
    EXPECT_TRUE(has(f.terminal.enter_bytes(), part)) << part.substr(1);
  }
}

TEST(TerminalModes, KittyGrantedReplacesModifyOtherKeysAndIsPoppedAtTheEnd) {
  Fixture f;
  f.terminal.type("\x1b[?0u\x1b[?62c").wait(milliseconds(100));
  f.terminal.clear_output();
  f.console->poll_key();
  EXPECT_TRUE(has(f.terminal.output(), kOtherKeysOff + kKittyPush));
  EXPECT_TRUE(has(f.terminal.leave_bytes(), kKittyPop));
  EXPECT_FALSE(has(f.terminal.leave_bytes(), kOtherKeysOff));
  EXPECT_TRUE(has(f.terminal.enter_bytes(), kKittyPush));
  EXPECT_FALSE(has(f.terminal.enter_bytes(), kOtherKeysOn));
  const std::string out = f.end_by([](Console& c) { c.end_program(); });
  EXPECT_TRUE(has(out, kKittyPop));
  EXPECT_TRUE(has(out, kPasteOff));
}

// The cursor style goes back as the terminal reported it at the start, at every end and at a
// stop; a report of 0 (DEC's blinking block) as 1, the unambiguous form; none: the default.
TEST(TerminalModes, TheCursorStyleGoesBackAsTheTerminalReportedIt) {
  struct Style {
    std::string reply;
    std::string given_back;
  };
  const Style styles[] = {{"\x1bP1$r1 q\x1b\\", "\x1b[1 q"}, {"\x1bP1$r0 q\x1b\\", "\x1b[1 q"},
                          {"\x1bP1$r2 q\x1b\\", "\x1b[2 q"}, {"\x1bP1$r6 q\x1b\\", "\x1b[6 q"},
                          {"\x1bP0$r\x1b\\", "\x1b[0 q"},    {"", "\x1b[0 q"}};
  for (const Style& style : styles) {
    SCOPED_TRACE(style.given_back);
    Fixture f;
    f.terminal.type(style.reply + "\x1b[?62c").wait(milliseconds(100));
    f.console->poll_key();
    const std::string leave = f.terminal.leave_bytes();
    EXPECT_EQ(leave.substr(leave.size() - style.given_back.size()), style.given_back);
    const std::string out = f.end_by([](Console& c) { c.end_program(); });
    EXPECT_EQ(out.substr(out.size() - style.given_back.size()), style.given_back);
  }
}

// Keypad transmit, where the terminal's description has it: on at the start and after a stop,
// off at every end, at a stop and at a crash; never where it has none, nor on piped input.
TEST(TerminalModes, KeypadTransmitIsOnForTheRunWhereTheTerminalHasIt) {
  const std::string on = "\x1b[?1h\x1b=";
  const std::string off = "\x1b[?1l\x1b>";
  Fixture f(true, true, [](VirtualTerminal& t) { t.set_keypad_transmit(true); });
  EXPECT_TRUE(has(f.terminal.output(), on));
  EXPECT_TRUE(has(f.terminal.enter_bytes(), on));
  EXPECT_TRUE(has(f.terminal.leave_bytes(), off));
  EXPECT_TRUE(has(f.end_by([](Console& c) { c.end_program(); }), off));

  Fixture without;
  EXPECT_FALSE(has(without.terminal.output(), "\x1b="));
  EXPECT_FALSE(has(without.end_by([](Console& c) { c.end_program(); }), "\x1b>"));
  Fixture piped(true, false, [](VirtualTerminal& t) { t.set_keypad_transmit(true); });
  EXPECT_FALSE(has(piped.terminal.output(), "\x1b="));
  Fixture console(true, true, [](VirtualTerminal& t) {
    t.set_keypad_transmit(true);
    t.set_profile(TerminalProfile::linux_console);
  });
  EXPECT_FALSE(has(console.terminal.output(), "\x1b="));
}

// Without colour the Linux console's character set check hides nothing in black on black.
TEST(TerminalModes, WithoutColourNoColourGoesOutAtTheStart) {
  for (const TerminalProfile profile :
       {TerminalProfile::standard, TerminalProfile::gnu_screen, TerminalProfile::linux_console}) {
    Fixture f(true, true, [profile](VirtualTerminal& t) {
      t.set_colour(false);
      t.set_profile(profile);
    });
    ScreenEmulator term;
    term.feed(f.terminal.output());
    EXPECT_EQ(term.colour_parameters(), 0);
    EXPECT_TRUE(has(f.terminal.output(), "\x1b[6n"));
  }
}

// The character set: the locale's guess, then the terminal's answer to the check.
struct CharsetCase {
  const char* name;
  bool locale_utf8;
  std::string answer;  // typed by the terminal; empty: no answer
  Nanos delay;         // how long after the start it comes
  bool utf8_after;
  bool repainted;  // the whole screen drawn again when the answer came
};

TEST(TerminalModes, TheCharacterSetIsTheTerminalsAnswerElseTheLocalesGuess) {
  const CharsetCase cases[] = {
      {"UTF-8 locale, UTF-8 terminal", true, "\x1b[2;2R", milliseconds(5), true, false},
      {"UTF-8 locale, 8-bit terminal", true, "\x1b[2;3R", milliseconds(5), false, true},
      {"C locale, UTF-8 terminal", false, "\x1b[2;2R", milliseconds(5), true, true},
      {"C locale, 8-bit terminal", false, "\x1b[2;3R", milliseconds(5), false, false},
      {"no answer keeps a UTF-8 guess", true, "", milliseconds(5), true, false},
      {"no answer keeps an 8-bit guess", false, "", milliseconds(5), false, false},
      {"a late answer applies when it comes", true, "\x1b[2;3R", std::chrono::seconds(30), false,
       true},
      {"a report of another place is no answer", true, "\x1b[7;3R", milliseconds(5), true, false},
  };
  for (const CharsetCase& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(c.locale_utf8);
    EXPECT_EQ(f.console->render_options().utf8, c.locale_utf8) << "the first guess";
    f.console->screen().print_text("hello");
    f.terminal.type("a");
    EXPECT_EQ(f.console->poll_key(), "a");  // the first frame is drawn meanwhile
    f.terminal.clear_output();
    f.terminal.wait(c.delay);
    if (!c.answer.empty()) f.terminal.type(c.answer);
    f.terminal.wait(milliseconds(10)).type("b");
    f.console->wait_for_key();
    EXPECT_EQ(f.console->poll_key(), "b") << "the answer is no key";
    f.console->flush();
    EXPECT_EQ(f.console->render_options().utf8, c.utf8_after);
    EXPECT_EQ(has(f.terminal.output(), "hello"), c.repainted);
  }
}

// A Latin-1 locale on a terminal without back colour erase: the answer to the check decides
// between UTF-8 and the 8-bit drawing, and neither the answer nor its lateness loses Latin-1 or
// the explicit blanks. What the terminal shows is read from everything the program sent.
struct Latin1Case {
  const char* name;
  bool locale_latin1;
  std::string answer;  // empty: no answer
  Nanos delay;
  ScreenEmulator::Encoding shown_as;
  char32_t e_acute;  // what the screen's byte 0x82 shows
};

TEST(TerminalModes, ALatin1LocaleDrawsInLatin1UnlessTheTerminalAnswersUtf8) {
  using Encoding = ScreenEmulator::Encoding;
  const Latin1Case cases[] = {
      {"the terminal answers 8-bit", true, "\x1b[2;3R", milliseconds(5), Encoding::latin1,
       U'\u00e9'},
      {"the terminal answers UTF-8", true, "\x1b[2;2R", milliseconds(5), Encoding::utf8, U'\u00e9'},
      {"no answer keeps the guess", true, "", milliseconds(5), Encoding::latin1, U'\u00e9'},
      {"a late UTF-8 answer", true, "\x1b[2;2R", std::chrono::seconds(30), Encoding::utf8,
       U'\u00e9'},
      {"an 8-bit answer under another locale is ASCII", false, "\x1b[2;3R", milliseconds(5),
       Encoding::ascii, U'e'},
  };
  for (const Latin1Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(false, true, [&](VirtualTerminal& t) {
      t.set_locale_latin1(c.locale_latin1);
      t.set_back_colour_erase(false);
    });
    EXPECT_EQ(f.console->render_options().latin1, c.locale_latin1);
    f.console->screen().print_text("caf\x82 \x03");
    f.terminal.type("a");
    EXPECT_EQ(f.console->poll_key(), "a");
    f.terminal.wait(c.delay);
    if (!c.answer.empty()) f.terminal.type(c.answer);
    f.terminal.wait(milliseconds(10)).type("b");
    f.console->wait_for_key();
    EXPECT_EQ(f.console->poll_key(), "b");
    f.console->flush();
    const RenderOptions& options = f.console->render_options();
    EXPECT_EQ(options.utf8, c.shown_as == Encoding::utf8);
    EXPECT_EQ(options.latin1, c.locale_latin1);
    EXPECT_FALSE(options.back_colour_erase);

    ScreenEmulator term;
    term.set_encoding(c.shown_as);
    term.set_back_colour_erase(false);
    term.feed(f.terminal.output());
    EXPECT_EQ(term.glyph(1, 4), c.e_acute);
    for (int r = 1; r <= TextScreen::kRows; ++r) {
      for (int col = 1; col <= TextScreen::kColumns; ++col) {
        ASSERT_EQ(term.cell(r, col).attr, f.console->screen().cell(r, col).attr)
            << "row " << r << " column " << col;
        if (col != 4 && col != 6) {
          ASSERT_EQ(term.cell(r, col).ch, f.console->screen().cell(r, col).ch)
              << "row " << r << " column " << col;
        }
      }
    }
  }
}

// Nothing waits for the check's answer: the first frame goes out at once in the locale's guess.
// An 8-bit answer after a UTF-8 frame (whose bytes 0x80..0x9F the terminal took for C1
// controls) first ends the strings, sequences and guarded area they began, then the whole screen
// is drawn again in the 8-bit drawing. Any other answer, or none, sends no such end.
struct LateAnswerCase {
  const char* name;
  bool locale_utf8;
  std::string answer;  // empty: none
  bool stray_end;      // the end of stray controls is sent
  bool utf8_after;
};

TEST(TerminalModes, TheFirstFrameGoesOutAtOnceAndAnAnswerOf8BitEndsTheStrayControls) {
  const std::string stray_end = TerminalModes().stray_controls_end();
  const LateAnswerCase cases[] = {
      {"8-bit answer after a UTF-8 frame", true, "\x1b[2;3R", true, false},
      {"UTF-8 answer after a UTF-8 frame", true, "\x1b[2;2R", false, true},
      {"no answer keeps a UTF-8 guess", true, "", false, true},
      {"8-bit answer after an 8-bit frame", false, "\x1b[2;3R", false, false},
      {"UTF-8 answer after an 8-bit frame", false, "\x1b[2;2R", false, true},
      {"no answer keeps an 8-bit guess", false, "", false, false},
  };
  for (const LateAnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string before_answer;
    Fixture f(c.locale_utf8, true, [&](VirtualTerminal& t) {
      t.wait(milliseconds(1)).check([&] { before_answer = t.output(); });
      if (!c.answer.empty()) t.type(c.answer);
      t.wait(milliseconds(10)).type("b");
    });
    // é, a double frame line (whose UTF-8 holds SPA, DCS, EPA and OSC) and a full block (SPA,
    // HTS).
    f.console->screen().print_text("caf\x82 \xc9\xcd\xbb\xbc\xdb");
    f.console->wait_for_key();
    EXPECT_EQ(f.console->poll_key(), "b") << "the answer is no key";
    f.console->flush();
    EXPECT_TRUE(has(before_answer, "caf")) << "the first frame waits for nothing";
    EXPECT_EQ(has(before_answer, "\xc3\xa9"), c.locale_utf8);
    EXPECT_EQ(f.console->render_options().utf8, c.utf8_after);
    const std::string after = f.terminal.output().substr(before_answer.size());
    const std::size_t end_at = after.find(stray_end);
    EXPECT_EQ(end_at != std::string::npos, c.stray_end);
    if (end_at == std::string::npos) continue;
    EXPECT_EQ(after.find(stray_end, end_at + 1), std::string::npos) << "sent once";

    // From the end of the stray controls on, the terminal shows the whole screen.
    ScreenEmulator term;
    term.set_encoding(ScreenEmulator::Encoding::ascii);
    term.feed(after.substr(end_at));
    EXPECT_TRUE(term.unexpected().empty()) << term.unexpected().front();
    EXPECT_EQ(term.glyph(1, 4), U'e');
    for (int r = 1; r <= TextScreen::kRows; ++r) {
      for (int col = 1; col <= TextScreen::kColumns; ++col) {
        ASSERT_EQ(term.cell(r, col).attr, f.console->screen().cell(r, col).attr)
            << "row " << r << " column " << col;
        if (r != 1 || col < 4) {  // row 1 holds the 8-bit drawing's stand-ins
          ASSERT_EQ(term.cell(r, col).ch, f.console->screen().cell(r, col).ch)
              << "row " << r << " column " << col;
        }
      }
    }
  }
}

// The keyboard sends in the character set the terminal shows: é is one Latin-1 byte from an
// 8-bit terminal and two bytes of UTF-8 from a UTF-8 one, whatever the locale guessed.
TEST(TerminalModes, TypedCharactersAreReadInTheCharacterSetTheTerminalAnswered) {
  struct Case {
    const char* name;
    bool locale_utf8;
    std::string answer;
    std::string typed;
  };
  const Case cases[] = {
      {"8-bit answer under a UTF-8 locale", true, "\x1b[2;3R", "\xe9"},
      {"UTF-8 answer under another locale", false, "\x1b[2;2R", "\xc3\xa9"},
      {"no answer, UTF-8 guess", true, "", "\xc3\xa9"},
      {"no answer, 8-bit guess", false, "", "\xe9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(c.locale_utf8, true, [&](VirtualTerminal& t) {
      if (!c.answer.empty()) t.type(c.answer);
      t.type(c.typed);
    });
    f.console->wait_for_key();
    EXPECT_EQ(f.console->poll_key(), "\x82");
  }
}

}  // namespace
}  // namespace quillbox
