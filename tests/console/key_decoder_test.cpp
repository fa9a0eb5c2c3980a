// KeyDecoder: terminal bytes, fed at given times, against the PC KeyTexts and replies they give.
#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <ostream>

#include "text/cp437.h"

namespace quillbox {

void PrintTo(const InputEvent& e, std::ostream* os) {
  static const char* const kNames[] = {"key",  "silent", "break",        "kitty_flags",
                                       "da1",  "mode",   "cursor_style", "cursor_position",
                                       "paste"};
  *os << kNames[static_cast<int>(e.kind)];
  if (e.kind == InputEvent::Kind::key || e.kind == InputEvent::Kind::paste) {
    *os << "{";
    for (std::size_t i = 0; i < e.key.size(); ++i)
      *os << (i ? "," : "") << int{byte_at(e.key, i)};
    *os << "}";
  }
  if (e.value != 0 || e.value2 != 0) *os << "(" << e.value << "," << e.value2 << ")";
}

namespace {

using namespace std::string_literals;
using Kind = InputEvent::Kind;

InputEvent K(int byte) {
  return {Kind::key, one_byte(byte), 0, 0};
}
InputEvent S(int scan) {
  return {Kind::key, scan_key(scan), 0, 0};
}
InputEvent P(std::string text) {
  return {InputEvent::Kind::paste, std::move(text), 0, 0};
}
const InputEvent kSilent{Kind::silent_key, {}, 0, 0};
// A typed character without a byte: silent, but told apart for the password's prompt.
const InputEvent kForeign{Kind::silent_key, {}, InputEvent::kForeignCharacter, 0};
// A paste that left out such a character.
InputEvent PF(std::string text) {
  return {InputEvent::Kind::paste, std::move(text), 0, InputEvent::kForeignCharacter};
}
const InputEvent kBreak{Kind::break_key, {}, 0, 0};

std::vector<InputEvent> text(std::string_view s) {
  std::vector<InputEvent> events;
  for (char c : s)
    events.push_back(K(static_cast<unsigned char>(c)));
  return events;
}

Nanos ms(int n) {
  return std::chrono::milliseconds(n);
}

struct Feed {
  std::string bytes;
  int at_ms = 0;
};

struct Case {
  const char* name;
  std::vector<Feed> feeds;
  std::vector<InputEvent> expected;
  int expire_at_ms = -1;  // expire() is called at this time after the feeds; -1: not called
  int deadline_ms = -1;   // the deadline left at the end; -1: nothing pending
  std::uint8_t erase = 127;
  bool kitty = false;  // the kitty keyboard protocol was pushed
};

// The case's bytes in one feed at time 0.
Case at0(const char* name, std::string bytes, std::vector<InputEvent> expected) {
  return {name, {{std::move(bytes), 0}}, std::move(expected)};
}

// A table, as long as the keys it lists.
std::vector<Case> cases() {  // NOLINT(readability-function-size)
  std::vector<Case> c = {
      // Characters and control bytes.
      at0("printable ASCII", "aZ 9~", text("aZ 9~")),
      at0("control bytes as themselves", "\x01\x03\x09\x0a\x0d\x1a\x1c\x1d\x1e\x1f",
          text("\x01\x03\x09\x0a\x0d\x1a\x1c\x1d\x1e\x1f")),
      at0("byte 0 is Ctrl+2", "\0"s, {S(3)}),
      at0("erase 127: Backspace and Ctrl+H", "\x7f\x08", {K(8), K(8)}),
      {"erase 8: Backspace and Ctrl+Backspace", {{"\x08\x7f", 0}}, {K(8), K(127)}, -1, -1, 8},
      at0("UTF-8 to code page 437", "\xC3\xA9\xC2\xA3\xE2\x96\x91\xC2\xA0",
          {K(130), K(156), K(176), K(255)}),
      at0("a pictorial character of a control byte yields nothing", "\xE2\x98\xBA", {kForeign}),
      at0("a pasted arrow is not Esc", "\xE2\x86\x90", {kForeign}),
      at0("character without a byte", "\xE2\x82\xAC\xF0\x9F\x98\x80", {kForeign, kForeign}),
      {"UTF-8 split across feeds", {{"x\xE2\x96", 0}, {"\x91y", 3}}, {K('x'), K(176), K('y')}},
      {"UTF-8 half kept", {{"\xE2\x96", 0}}, {}, -1, 1000},
      {"UTF-8 half dropped at timeout", {{"\xE2\x96", 0}}, {}, 1000},
      at0("invalid UTF-8 dropped",
          "\xFF"
          "a\x80"
          "b\xC0\xAF"
          "c\xED\xA0\x80"
          "d\xC3(\xF5\x80",
          text("abcd(")),

      // Esc timing.
      {"lone Esc at 49 ms", {{"\x1b", 0}}, {}, 49, 50},
      {"lone Esc at 50 ms", {{"\x1b", 0}}, {K(27)}, 50},
      {"Esc then a letter after the timeout", {{"\x1b", 0}, {"a", 60}}, {K(27), K('a')}},
      {"Esc then a letter in time is Alt", {{"\x1b", 0}, {"m", 10}}, {S(50)}},
      {"Esc Esc", {{"\x1b\x1b", 0}}, {K(27), K(27)}, 50},
      at0("Esc Esc then a sequence is Alt with its key (Alt+Up: none on the PC)", "\x1b\x1b[A",
          {kSilent}),
      {"Esc Esc waits as one Esc did", {{"\x1b\x1b", 0}}, {}, -1, 50},
      {"Esc Esc Esc then a sequence", {{"\x1b\x1b\x1b[11~", 0}}, {K(27), S(104)}},
      {"Esc Esc then a letter", {{"\x1b\x1bm", 0}}, {K(27), S(50)}},
      {"Esc Esc then ESC O alone", {{"\x1b\x1bO", 0}}, {K(27), S(24)}, 1000},

      // Alt as an Esc prefix.
      at0("Alt+letters either case",
          "\x1bq\x1bP\x1b"
          "a\x1bL\x1bz\x1bM",
          {S(16), S(25), S(30), S(38), S(44), S(50)}),
      at0("Alt+top row",
          "\x1b"
          "1\x1b"
          "9\x1b"
          "0\x1b-\x1b=",
          {S(120), S(128), S(129), S(130), S(131)}),
      at0("Alt+other keys yield nothing", "\x1b,\x1b\x7f\x1b\r\x1b\x01",
          {kSilent, kSilent, kSilent, kSilent}),
      at0("Ctrl+Alt+C is the break key", "\x1b\x03", {kBreak}),
      at0("Esc Tab is Shift+Tab", "\x1b\t", {S(15)}),
      at0("Alt with a non-ASCII character", "\x1b\xC3\xA9x", {kSilent, K('x')}),

      // xterm and VT220 cursor, editing and function keys.
      at0("CSI cursor keys", "\x1b[A\x1b[B\x1b[C\x1b[D\x1b[H\x1b[F",
          {S(72), S(80), S(77), S(75), S(71), S(79)}),
      at0("SS3 cursor keys and F1-F4", "\x1bOA\x1bOH\x1bOF\x1bOP\x1bOQ\x1bOR\x1bOS",
          {S(72), S(71), S(79), S(59), S(60), S(61), S(62)}),
      at0("editing keys", "\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~\x1b[7~\x1b[8~",
          {S(71), S(82), S(83), S(79), S(73), S(81), S(71), S(79)}),
      at0("F1-F12 in ~ form",
          "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~"
          "\x1b[23~\x1b[24~",
          {S(59), S(60), S(61), S(62), S(63), S(64), S(65), S(66), S(67), S(68), S(133), S(134)}),
      at0("Ctrl with cursor keys", "\x1b[1;5D\x1b[1;5C\x1b[1;5F\x1b[6;5~\x1b[1;5H\x1b[5;5~",
          {S(115), S(116), S(117), S(118), S(119), S(132)}),
      at0("modified F1 and F3", "\x1b[1;2P\x1b[1;5P\x1b[1;3P\x1b[1;2R\x1b[1;5R",
          {S(84), S(94), S(104), S(86), S(96)}),
      at0("modified F10 to F12",
          "\x1b[21;2~\x1b[21;3~\x1b[21;9~\x1b[23;2~\x1b[24;2~\x1b[23;5~\x1b[24;5~\x1b[23;3~"
          "\x1b[24;3~",
          {S(93), S(113), S(113), S(135), S(136), S(137), S(138), S(139), S(140)}),
      at0("Shift with cursor and editing keys is the plain key", "\x1b[1;2D\x1b[1;2A\x1b[3;2~",
          {S(75), S(72), S(83)}),
      at0("combinations without a KeyText",
          "\x1b[1;5A\x1b[1;3D\x1b[1;6P\x1b[2;5~\x1b[3;5~\x1b[E\x1b[G\x1b[1;17D",
          {kSilent, kSilent, kSilent, kSilent, kSilent, kSilent, kSilent, kSilent}),
      // Keypad 5 with Num Lock off yields nothing, with any modifier and in every form.
      at0("keypad 5 with modifiers",
          "\x1b[1;2E\x1b[1;3E\x1b[1;5E\x1b[1;8E\x1bO5E\x1bO2E\x1b[1;5G\x1b[57427;5u"
          "\x1b[57427;3u\x1b[57427;2u",
          std::vector<InputEvent>(10, kSilent)),
      // The rest of the keys without a KeyText: Ctrl+Up and Down, Ctrl+Ins and Del, Ctrl+Tab,
      // Alt with Esc, Backspace, Enter, Tab, punctuation or a cursor or editing key, Ctrl or Alt
      // with a keypad operator, Ctrl+Num Lock.
      at0("other combinations without a KeyText",
          "\x1b[1;5B\x1bOb\x1b[2;5~\x1b[3;5~\x1b[9;5u\x1b[27;5;9~\x1b[27;3u\x1b[127;3u"
          "\x1b[13;3u\x1b[9;3u\x1b;\x1b[1;3A\x1b[5;3~\x1b[2;3~\x1bO5k\x1bO3j\x1b[57413;5u"
          "\x1b[57410;3u\x1b[57360;5u",
          std::vector<InputEvent>(19, kSilent)),
      at0("Shift+Tab", "\x1b[Z", {S(15)}),
      at0("SS3 keypad", "\x1bOM\x1bOj\x1bOk\x1bOm\x1bOn\x1bOo\x1bOp\x1bOy\x1bOX",
          {K(13), K('*'), K('+'), K('-'), K('.'), K('/'), K('0'), K('9'), K('=')}),
      at0("SS3 with the modifier alone", "\x1bO5D\x1bO2P", {S(115), S(84)}),
      at0("cursor position report", "\x1b[12;40R\x1b[2;3R",
          {{Kind::cursor_position, {}, 12, 40}, {Kind::cursor_position, {}, 2, 3}}),
      at0("row 1 is F3 with modifiers, not a report", "\x1b[1;2R", {S(86)}),
      at0("modifyOtherKeys", "\x1b[27;5;105~\x1b[27;3;120~", {K(9), S(45)}),
      at0("modifyOtherKeys Ctrl+Enter, Ctrl+Backspace, Ctrl+2",
          "\x1b[27;5;13~\x1b[27;5;127~\x1b[27;5;8~\x1b[27;5;50~\x1b[27;2;9~",
          {K(10), K(127), K(127), S(3), S(15)}),

      // Linux console.
      at0("Linux F1-F5", "\x1b[[A\x1b[[B\x1b[[E\x1b[[Z", {S(59), S(60), S(63)}),

      // rxvt.
      at0("rxvt Shift+arrows", "\x1b[a\x1b[d", {S(72), S(75)}),
      at0("rxvt Ctrl+arrows", "\x1bOc\x1bOd\x1bOa", {S(116), S(115), kSilent}),
      at0("rxvt Ctrl forms", "\x1b[11^\x1b[7^\x1b[8^\x1b[5^\x1b[6^\x1b[23^",
          {S(94), S(119), S(117), S(132), S(118), S(137)}),
      at0("rxvt Shift and Ctrl+Shift forms", "\x1b[23$\x1b[3$\x1b[11@", {S(135), S(83), kSilent}),
      at0("rxvt Shift+F3 and Shift+F10", "\x1b[25~\x1b[34~", {S(86), S(93)}),

      // Split sequences and their timeouts.
      {"CSI split after the opener", {{"\x1b[", 0}, {"1;5D", 5}}, {S(115)}},
      {"CSI split after the ESC", {{"\x1b", 0}, {"[A", 10}}, {S(72)}},
      {"unfinished sequence waits", {{"\x1b[1;5", 0}}, {}, 999, 1000},
      {"unfinished sequence dropped at 1 s", {{"\x1b[1;5", 0}}, {}, 1000},
      {"unfinished sequence dropped, later bytes fresh", {{"\x1b[1;5", 0}, {"D", 1200}}, {K('D')}},
      {"ESC O alone is Alt+O", {{"\x1bO", 0}}, {S(24)}, 1000},
      {"ESC [ alone is Alt+[", {{"\x1b[", 0}}, {kSilent}, 1000},
      {"ESC P alone is Alt+P", {{"\x1bP", 0}}, {S(25)}, 1000},

      // Garbage never leaks.
      at0("control byte breaks a CSI", "\x1b[12\x01x", {K(1), K('x')}),
      at0("ESC breaks a CSI", "\x1b[1;5\x1b[A", {S(72)}),
      at0("opener broken at once", "\x1bO\x01\x1bPx", {S(24), K(1), S(25), K('x')}),
      at0("unknown sequences", "\x1b[99~\x1b[1;2Y\x1b[>1;2c\x1b[=5u\x1bO;;;~", {}),
      at0("parameter after intermediate", "\x1b[1 2qz", {K('z')}),
      at0("over-long CSI", "\x1b[" + std::string(100, '1') + "Ab", {K('b')}),
      at0("over-long DCS", "\x1bP1$r" + std::string(600, 'x') + "\x1b\\c", {K('c')}),
      at0("OSC ended by BEL and ST", "\x1b]11;rgb:0/0/0\x07z\x1b]0;title\x1b\\y", text("zy")),
      at0("OSC broken by a sequence", "\x1b]0;t\x1b[A", {S(72)}),
      at0("ESC ] without a digit is Alt+]", "\x1b]x", {kSilent, K('x')}),

      // Replies to the console's queries.
      at0("kitty flags reply", "\x1b[?1u\x1b[?0u",
          {{Kind::kitty_flags, {}, 1, 0}, {Kind::kitty_flags, {}, 0, 0}}),
      at0("primary attributes", "\x1b[?62;22c", {{Kind::primary_attributes, {}, 0, 0}}),
      at0("mode report", "\x1b[?2026;2$y", {{Kind::mode_report, {}, 2026, 2}}),
      at0("cursor style", "\x1bP1$r2 q\x1b\\", {{Kind::cursor_style, {}, 2, 0}}),
      at0("cursor style refused", "\x1bP0$r\x1b\\", {}),
      at0("secondary attributes dropped", "\x1b[>1;10;0c", {}),

      // Bracketed paste: text as the editor types it, never a key of its own.
      at0("paste", "\x1b[200~Dear diary\x1b[201~x", {P("Dear diary"), K('x')}),
      at0("paste line ends and tabs", "\x1b[200~a\r\nb\nc\rd\te\x1b[201~", {P("a\rb\rc\rd\te")}),
      at0("paste drops other controls, Esc included",
          "\x1b[200~a\x1b\x08\x7f\x1a\x03"
          "b\x1b[201~",
          {P("ab")}),
      at0("a paste's escape sequence is text", "\x1b[200~\x1b[A\x1b[20x\x1b[201~", {P("[A[20x")}),
      at0("paste in UTF-8", "\x1b[200~\xC3\xA9\xE2\x96\x91\xE2\x82\xAC\xFF!\x1b[201~",
          {PF("\x82\xB0!")}),
      at0("a paste of a character without a byte alone", "\x1b[200~\xE2\x82\xAC\x1b[201~",
          {PF("")}),
      at0("an empty paste is nothing", "\x1b[200~\x01\x1b[201~", {}),
      {"paste without its end ends a second after its last byte",
       {{"\x1b[200~ab", 0}, {"c", 500}},
       {P("abc")},
       1500},
      {"paste end split across feeds", {{"\x1b[200~ab\x1b[2", 0}, {"01~", 5}}, {P("ab")}},
  };

  // The kitty keyboard protocol.
  const std::vector<Case> kitty = {
      at0("kitty Esc Enter Tab Backspace",
          "\x1b[27u\x1b[13u\x1b[13;5u\x1b[9u\x1b[9;2u\x1b[127u\x1b[127;5u",
          {K(27), K(13), K(10), K(9), S(15), K(8), K(127)}),
      at0("kitty Ctrl+letters", "\x1b[97;5u\x1b[104;5u\x1b[122;6u", {K(1), K(8), K(26)}),
      at0("kitty Ctrl+punctuation",
          "\x1b[91;5u\x1b[92;5u\x1b[93;5u\x1b[50;5u\x1b[32;5u\x1b[54;5u\x1b[45;5u\x1b[46;5u",
          {K(27), K(28), K(29), S(3), S(3), K(30), K(31), kSilent}),
      at0("kitty Alt", "\x1b[97;3u\x1b[49;3u\x1b[61;3u\x1b[44;3u",
          {S(30), S(120), S(131), kSilent}),
      at0("kitty Ctrl+Alt", "\x1b[99;7u\x1b[120;7u", {kBreak, kSilent}),
      at0("kitty Pause and PrintScreen", "\x1b[57362u\x1b[57362;5u\x1b[57361;5u\x1b[57361u",
          {kSilent, kBreak, S(114), kSilent}),
      at0("kitty keypad",
          "\x1b[57399u\x1b[57408u\x1b[57409u\x1b[57413u\x1b[57414u\x1b[57417u\x1b[57426u"
          "\x1b[57427u\x1b[57411;5u",
          {K('0'), K('9'), K('.'), K('+'), K(13), S(75), S(83), kSilent, kSilent}),
      at0("kitty modifier and lock keys", "\x1b[57441;2u\x1b[57358u\x1b[57376u",
          {kSilent, kSilent, kSilent}),
      at0("kitty release dropped, repeat kept", "\x1b[97;5:3u\x1b[1;5:3D\x1b[97;5:2u", {K(1)}),
      at0("kitty lock bits masked", "\x1b[97;69u\x1b[1;133D", {K(1), S(115)}),
      at0("kitty characters", "\x1b[97;2u\x1b[233u\x1b[8364u\x1b[97;2;65u\x1b[97;17u",
          {K('A'), K(130), kForeign, K('A'), kSilent}),
      {"kitty F keys",
       {{"\x1b[P\x1b[13~\x1b[1;2S\x1b[24;5~", 0}},
       {S(59), S(61), S(87), S(138)},
       -1,
       -1,
       127,
       true},
      {"kitty raw lone Esc still times out", {{"\x1b", 0}}, {K(27)}, 50},
  };
  c.insert(c.end(), kitty.begin(), kitty.end());
  return c;
}

TEST(KeyDecoder, Table) {
  for (const Case& test : cases()) {
    SCOPED_TRACE(test.name);
    KeyDecoder decoder(test.erase);
    decoder.set_kitty_keys(test.kitty);
    std::vector<InputEvent> out;
    for (const Feed& feed : test.feeds)
      decoder.feed(feed.bytes, ms(feed.at_ms), out);
    if (test.expire_at_ms >= 0) decoder.expire(ms(test.expire_at_ms), out);
    EXPECT_EQ(out, test.expected);
    if (test.deadline_ms < 0) {
      EXPECT_EQ(decoder.deadline(), std::nullopt);
    } else {
      EXPECT_EQ(decoder.deadline(), std::optional<Nanos>(ms(test.deadline_ms)));
    }
  }
}

// An 8-bit terminal under a UTF-8 locale (xterm +u8) shows bytes as Latin-1 but its keyboard
// still sends UTF-8, while one under a Latin-1 locale sends é as one byte. So after
// set_utf8(false) bytes that form a valid UTF-8 character are read as one and every other byte
// is a Latin-1 character; a byte that may start a UTF-8 character waits as long as an Esc for
// the rest of it.
TEST(KeyDecoder, AnEightBitTerminalReadsUtf8WhereTheBytesFormItAndLatin1Elsewhere) {
  const Case cases[] = {
      at0("Latin-1 to code page 437",
          "a\xa3\xa0"
          "b",
          {K('a'), K(156), K(255), K('b')}),
      at0("UTF-8 letters", "\xc3\xbc\xc3\xb6\xc3\xa4\xc3\xa9\xe2\x96\x91",
          {K(129), K(148), K(132), K(130), K(176)}),
      {"a lone lead byte waits as an Esc does", {{"\xe9", 0}}, {}, 49, 50},
      {"then it is a Latin-1 letter", {{"\xe9", 0}}, {K(130)}, 50},
      {"the rest of a UTF-8 letter in time", {{"\xc3", 0}, {"\xa9", 20}}, {K(130)}},
      {"Latin-1 letters typed apart", {{"\xe4", 0}, {"\xe9", 60}}, {K(132)}, -1, 110},
      at0("a byte that breaks a UTF-8 letter", "\xe9x\xfc\xf6\xe4\xe9.",
          {K(130), K('x'), K(129), K(148), K(132), K(130), K('.')}),
      at0("a broken letter's bytes are each Latin-1", "\xe2\x96z\xc3\xc3\xa9",
          {K(131), kSilent, K('z'), kForeign, K(130)}),
      at0("no code page 437 form is a silent key", "\xbe", {kForeign}),
      at0("C1 bytes are Alt with a control key", "\x83\x85\x9b", {kBreak, kSilent, kSilent}),
      at0("Alt with a character", "\x1b\xe9x\x1b\xc3\xa9y", {kSilent, K('x'), kSilent, K('y')}),
      at0("a paste in Latin-1 and in UTF-8", "\x1b[200~caf\xe9 caf\xc3\xa9\r\n\x85\x1b[201~",
          {P("caf\x82 caf\x82\r")}),
      at0("sequences as usual", "\x1b[A\x1b[2;3R", {S(72), {Kind::cursor_position, {}, 2, 3}}),
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    KeyDecoder decoder;
    decoder.set_utf8(false);
    std::vector<InputEvent> out;
    for (const Feed& feed : test.feeds)
      decoder.feed(feed.bytes, ms(feed.at_ms), out);
    if (test.expire_at_ms >= 0) decoder.expire(ms(test.expire_at_ms), out);
    EXPECT_EQ(out, test.expected);
    if (test.deadline_ms < 0) {
      EXPECT_EQ(decoder.deadline(), std::nullopt);
    } else {
      EXPECT_EQ(decoder.deadline(), std::optional<Nanos>(ms(test.deadline_ms)));
    }
  }
}

// What one byte alone gives from an 8-bit terminal, once its wait is over; and the same byte
// inside a paste.
TEST(KeyDecoder, EveryByteAloneFromAnEightBitTerminal) {
  KeyDecoder utf8_decoder;
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const std::string byte(1, static_cast<char>(b));
    KeyDecoder decoder;
    decoder.set_utf8(false);
    std::vector<InputEvent> out;
    decoder.feed(byte, ms(0), out);
    decoder.expire(ms(50), out);
    std::vector<InputEvent> pasted;
    decoder.feed("\x1b[200~" + byte + "\x1b[201~", ms(100), pasted);
    if (b < 0x80) {
      // ASCII and its control bytes as from any terminal.
      std::vector<InputEvent> expected;
      utf8_decoder.feed(byte, ms(0), expected);
      utf8_decoder.expire(ms(50), expected);
      EXPECT_EQ(out, expected);
      continue;
    }
    ASSERT_EQ(out.size(), 1u);
    if (b < 0xA0) {
      EXPECT_EQ(out[0], b == 0x83 ? kBreak : kSilent);
      EXPECT_TRUE(pasted.empty());
      continue;
    }
    const auto cp437 = unicode_to_cp437(static_cast<char32_t>(b));
    if (cp437 && *cp437 >= 32) {
      EXPECT_EQ(out[0], K(*cp437));
      EXPECT_EQ(pasted, std::vector<InputEvent>{P(std::string(1, static_cast<char>(*cp437)))});
    } else {
      EXPECT_EQ(out[0], kForeign);
      EXPECT_EQ(pasted, std::vector<InputEvent>{PF("")});
    }
  }
}

// Every character of code page 437 typed in UTF-8 gives its byte, from a UTF-8 terminal and from
// an 8-bit one alike, typed and pasted; the pictures of the control bytes yield nothing.
TEST(KeyDecoder, EveryCodePage437CharacterInUtf8GivesItsByteInEitherTerminal) {
  for (const bool utf8 : {true, false}) {
    for (int b = 1; b < 256; ++b) {
      SCOPED_TRACE(std::to_string(b) + (utf8 ? " UTF-8" : " 8-bit"));
      // Byte 255 shows as a blank; the no-break space U+00A0 is its character.
      const char32_t ch = b == 255 ? U'\u00a0' : cp437_to_unicode(static_cast<std::uint8_t>(b));
      std::string typed;
      append_utf8(typed, ch);
      KeyDecoder decoder;
      decoder.set_utf8(utf8);
      std::vector<InputEvent> out;
      decoder.feed(typed + "\x1b[200~" + typed + "\x1b[201~", ms(0), out);
      EXPECT_EQ(decoder.deadline(), std::nullopt);
      const bool picture = b < 32 || b == 127;
      if (picture) {
        EXPECT_EQ(out, (std::vector<InputEvent>{kForeign, PF("")}));
      } else {
        const std::string key(1, static_cast<char>(b));
        EXPECT_EQ(out, (std::vector<InputEvent>{K(b), P(key)}));
      }
    }
  }
}

// A terminal whose Alt sets the eighth bit sends Ctrl+Alt+C as the C1 control 0x83, in UTF-8 as
// U+0083 (xterm without metaSendsEscape, and tmux or GNU screen passing on what it sent).
TEST(KeyDecoder, AC1ControlIsAltWithAControlKey) {
  KeyDecoder decoder;
  std::vector<InputEvent> out;
  decoder.feed("\xc2\x83\xc2\x8d\xc2\x9b", ms(0), out);
  EXPECT_EQ(out, (std::vector<InputEvent>{kBreak, kSilent, kSilent}));
}

// The README's table "PC keys a terminal lacks", row by row: what each terminal it names sends
// for the key (as read from xterm 379, tmux 3.3a and GNU screen 4.09 in xterm, with the settings
// the table gives) and what the diary makes of it. Alt+keypad codes have no row: no terminal
// sends them.
TEST(KeyDecoder, TheReadmeKeyTable) {
  struct Row {
    const char* readme_row;
    const char* terminal;
    std::string bytes;
    std::vector<InputEvent> expected;
    bool utf8 = true;
  };
  const Row rows[] = {
      {"Ctrl+Break",
       "Alt sends Esc (xterm asked, screen passing it on, the Linux console)",
       "\x1b\x03",
       {kBreak}},
      {"Ctrl+Break", "xterm's modifyOtherKeys 2", "\x1b[27;7;99~", {kBreak}},
      {"Ctrl+Break",
       "kitty protocol, Ctrl+Alt+C and Ctrl+Pause",
       "\x1b[99;7u\x1b[57362;5u",
       {kBreak, kBreak}},
      {"Ctrl+Break",
       "Alt sets the eighth bit, in UTF-8 (as screen passes it on)",
       "\xc2\x83",
       {kBreak}},
      {"Ctrl+Break", "Alt sets the eighth bit, 8-bit terminal", "\x83", {kBreak}, false},
      {"Alt+letter, Alt+digit",
       "Alt sends Esc",
       "\x1b"
       "a\x1b"
       "1",
       {S(30), S(120)}},
      {"Alt+letter, Alt+digit",
       "xterm's modifyOtherKeys 2",
       "\x1b[27;3;97~\x1b[27;3;49~",
       {S(30), S(120)}},
      {"Alt+letter, Alt+digit", "kitty protocol", "\x1b[97;3u\x1b[49;3u", {S(30), S(120)}},
      {"Alt+letter, Alt+digit",
       "tmux in xterm without the settings: the letter a",
       "\xc3\xa1",
       {K(160)}},
      {"Ctrl+Backspace, Ctrl+Enter, Ctrl+2",
       "kitty protocol",
       "\x1b[127;5u\x1b[13;5u\x1b[50;5u",
       {K(127), K(10), S(3)}},
      {"Ctrl+Backspace, Ctrl+Enter, Ctrl+2",
       "xterm's modifyOtherKeys 2",
       "\x1b[27;5;13~\x1b[27;5;50~\x7f",
       {K(10), S(3), K(8)}},
      {"Ctrl+Backspace, Ctrl+Enter, Ctrl+2",
       "tmux with extended-keys",
       "\x1b[13;5u\x00"s,
       {K(10), S(3)}},
      {"Ctrl+Backspace, Ctrl+Enter, Ctrl+2",
       "elsewhere: as Ctrl+H, Enter, Ctrl+Space",
       "\x08\r\x00"s,
       {K(8), K(13), S(3)}},
      {"F1 to F5 on the Linux console",
       "the Linux console",
       "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
       {S(59), S(60), S(61), S(62), S(63)}},
      {"Ctrl+Break", "urxvt: Ctrl+C, which the date line takes as Ctrl+Break", "\x03", {K(3)}},
      {"Alt with a function, cursor or editing key",
       "Alt as an Esc prefix: urxvt, mlterm, the Linux console",
       "\x1b\x1b[11~\x1b\x1bOP\x1b\x1b[[A\x1b\x1b[A\x1b\x1b[3~",
       {S(104), S(104), S(104), kSilent, kSilent}},
      {"st's editing keys",
       "st without keypad transmit",
       "\x1b[P\x1b[4h\x1b[J",
       {S(83), S(82), S(117)}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.readme_row) + ": " + row.terminal);
    KeyDecoder decoder;
    decoder.set_utf8(row.utf8);
    std::vector<InputEvent> out;
    decoder.feed(row.bytes, ms(0), out);
    EXPECT_EQ(out, row.expected);
    EXPECT_EQ(decoder.deadline(), std::nullopt);
  }
}

// Alt sent as an Esc prefix (rxvt, mlterm, the Linux console): ESC and at once a key's whole
// sequence is Alt with that key, in the PC's form where it has one and nothing where it has
// none, never the Esc key and then the key. Replies and a paste after an Esc keep the Esc.
TEST(KeyDecoder, EscBeforeAKeysSequenceIsAltWithThatKey) {
  struct Prefixed {
    const char* name;
    std::string sequence;  // as the terminal sends the key alone
    std::vector<InputEvent> expected;
  };
  const Prefixed cases[] = {
      {"F1 (SS3)", "\x1bOP", {S(104)}},
      {"F1 (rxvt, VT220)", "\x1b[11~", {S(104)}},
      {"F1 (Linux console)", "\x1b[[A", {S(104)}},
      {"F5 (Linux console)", "\x1b[[E", {S(108)}},
      {"F4 (CSI)", "\x1b[S", {S(107)}},
      {"F10", "\x1b[21~", {S(113)}},
      {"F11", "\x1b[23~", {S(139)}},
      {"F12", "\x1b[24~", {S(140)}},
      {"Up", "\x1b[A", {kSilent}},
      {"Left in application mode", "\x1bOD", {kSilent}},
      {"Ins", "\x1b[2~", {kSilent}},
      {"Del", "\x1b[3~", {kSilent}},
      {"Home", "\x1b[1~", {kSilent}},
      {"Home (xterm)", "\x1b[H", {kSilent}},
      {"End", "\x1b[4~", {kSilent}},
      {"End (rxvt)", "\x1b[8~", {kSilent}},
      {"PgUp", "\x1b[5~", {kSilent}},
      {"PgDn", "\x1b[6~", {kSilent}},
      {"Shift+F1: Alt and Shift", "\x1b[1;2P", {kSilent}},
      {"Ctrl+F1 (rxvt): Alt and Ctrl", "\x1b[11^", {kSilent}},
      {"Shift+F3 (rxvt)", "\x1b[25~", {kSilent}},
      {"Del (st)", "\x1b[P", {kSilent}},
      {"Ctrl+End (st)", "\x1b[J", {kSilent}},
      {"F3 with Alt already (no more)", "\x1b[1;3R", {S(106)}},
      {"Shift+Tab", "\x1b[Z", {kSilent}},
      {"keypad 5", "\x1b[E", {kSilent}},
      {"a cursor position report keeps the Esc",
       "\x1b[2;3R",
       {K(27), InputEvent{InputEvent::Kind::cursor_position, {}, 2, 3}}},
      {"a paste keeps the Esc", "\x1b[200~ab\x1b[201~", {K(27), P("ab")}},
      {"the cursor style reply keeps the Esc",
       "\x1bP1$r2 q\x1b\\",
       {K(27), InputEvent{InputEvent::Kind::cursor_style, {}, 2, 0}}},
  };
  for (const Prefixed& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool split : {false, true}) {
      KeyDecoder decoder;
      std::vector<InputEvent> out;
      if (split) {
        // The Esc and the key's sequence in two reads, 10 ms apart.
        decoder.feed("\x1b", ms(0), out);
        decoder.feed(c.sequence, ms(10), out);
      } else {
        decoder.feed("\x1b" + c.sequence, ms(0), out);
      }
      EXPECT_EQ(out, c.expected) << (split ? "split" : "whole");
      EXPECT_EQ(decoder.deadline(), std::nullopt);
    }
  }
  // A lone Esc is still Esc, and one that stood alone for its wait is Esc before the key.
  KeyDecoder decoder;
  std::vector<InputEvent> out;
  decoder.feed("\x1b", ms(0), out);
  decoder.feed("\x1bOP", ms(60), out);
  EXPECT_EQ(out, (std::vector<InputEvent>{K(27), S(59)}));
}

// st while its keypad is not in transmit mode sends the editing keys as editing functions:
// Del as DCH, Ins as SM 4, Ctrl+End as ED; they are read as those keys. With the kitty
// protocol pushed, CSI P is F1 again.
TEST(KeyDecoder, StsEditingKeysWithoutKeypadTransmit) {
  const Case cases[] = {
      at0("Del", "\x1b[P", {S(83)}),
      at0("Shift+Del", "\x1b[2K", {S(83)}),
      at0("Ctrl+Del: none on the PC", "\x1b[M", {kSilent}),
      at0("Ins", "\x1b[4h", {S(82)}),
      at0("Shift+Ins", "\x1b[4l", {S(82)}),
      at0("Ctrl+Ins: none on the PC", "\x1b[L", {kSilent}),
      at0("Ctrl+End", "\x1b[J", {S(117)}),
      at0("Shift+End", "\x1b[K", {S(79)}),
      at0("Home", "\x1b[H", {S(71)}),
      at0("Shift+Home", "\x1b[2J", {S(71)}),
      at0("Ctrl+Home", "\x1b[1;5H", {S(119)}),
      at0("End", "\x1b[4~", {S(79)}),
      at0("F1 and modified F1 stay F1", "\x1bOP\x1b[1;5P\x1b[1;2P", {S(59), S(94), S(84)}),
      {"kitty's F1", {{"\x1b[P\x1b[1;5P", 0}}, {S(59), S(94)}, -1, -1, 127, true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    KeyDecoder decoder(test.erase);
    decoder.set_kitty_keys(test.kitty);
    std::vector<InputEvent> out;
    for (const Feed& feed : test.feeds)
      decoder.feed(feed.bytes, ms(feed.at_ms), out);
    EXPECT_EQ(out, test.expected);
  }
}

TEST(KeyDecoder, EverySplitOfASequenceGivesTheSameKeys) {
  const std::string bytes = "\x1b[1;5D\xE2\x96\x91\x1bOP\x1b[?2026;2$y\x1bP1$r4 q\x1b\\\x1b[97;5u";
  const std::vector<InputEvent> expected = {
      S(115), K(176), S(59), {Kind::mode_report, {}, 2026, 2}, {Kind::cursor_style, {}, 4, 0},
      K(1)};
  for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    KeyDecoder decoder;
    std::vector<InputEvent> out;
    decoder.feed(std::string_view(bytes).substr(0, cut), ms(0), out);
    decoder.feed(std::string_view(bytes).substr(cut), ms(1), out);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(decoder.deadline(), std::nullopt);
  }
}

// A paste longer than a piece comes out in pieces as its bytes arrive, none cut: together the
// text of the whole, whichever bytes stand at the seams (a CR LF, a UTF-8 character).
TEST(KeyDecoder, ALongPasteComesInPiecesThatMakeTheWhole) {
  const std::size_t piece = KeyDecoder::kPastePiece;
  struct Case {
    const char* name;
    std::string seam;  // what stands across the first piece's end
    std::string text;  // what the seam is typed as
  };
  const Case cases[] = {
      {"CR LF", "\r\n", "\r"},
      {"two-byte character", "\xC3\xA9", "\x82"},
      {"three-byte character", "\xE2\x96\x91", "\xB0"},
  };
  for (const Case& c : cases) {
    for (std::size_t before = 1; before < c.seam.size(); ++before) {
      SCOPED_TRACE(std::string(c.name) + " split after " + std::to_string(before));
      const std::string head(piece - before, 'a');
      const std::string tail(3 * piece, 'b');
      KeyDecoder decoder;
      std::vector<InputEvent> out;
      // The bytes arrive in reads of 4 KiB, as a terminal's burst does.
      const std::string bytes = "\x1b[200~" + head + c.seam + tail + "\x1b[201~";
      for (std::size_t at = 0; at < bytes.size(); at += 4096)
        decoder.feed(std::string_view(bytes).substr(at, 4096), ms(0), out);
      ASSERT_GE(out.size(), 4u);
      std::string whole;
      for (std::size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].kind, Kind::paste);
        EXPECT_EQ(out[i].value, i == 0 ? 0 : 1);
        EXPECT_LE(out[i].key.size(), piece);
        whole += out[i].key;
      }
      EXPECT_EQ(whole, head + c.text + tail);
    }
  }
}

TEST(KeyDecoder, LongPaste) {
  std::string paste(100'000, 'a');
  for (std::size_t i = 0; i < paste.size(); i += 7)
    paste[i] = 'Q';
  paste += "\x1b[A";
  KeyDecoder decoder;
  std::vector<InputEvent> out;
  decoder.feed(paste, ms(0), out);
  ASSERT_EQ(out.size(), 100'001u);
  for (std::size_t i = 0; i < 100'000; ++i) {
    ASSERT_EQ(out[i], K(i % 7 == 0 ? 'Q' : 'a')) << i;
  }
  EXPECT_EQ(out.back(), S(72));
}

}  // namespace
}  // namespace quillbox
