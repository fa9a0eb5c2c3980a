// The terminal's terminfo entry: its colours and keypad-transmit mode read from compiled entries
// (made here, and the system's own where it has them), where they are looked for, and when the
// screen goes without colour.
#include "terminal/terminal_description.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quillbox {
namespace {

// Builds terminfo entries byte by byte in memory and hands them to the parser, then tries the
// machine's own entries, the search path and the choice to go without colour. `put_short` writes
// the 16-bit fields, `entry` lays out a whole entry with them, and `numbers_with_colours` fills
// the number list that `entry` takes. The parser's result, an optional description, is what
// `colourless` judges together with a setting that can turn colour off. The tests share no state,
// so they can run in any order.
void put_short(std::string& out, int value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

// A compiled entry as term(5) lays it out: `numbers` and the string capabilities (-1 absent).
std::string entry(bool wide, const std::vector<int>& numbers,
                  const std::vector<std::string>& strings, const std::vector<bool>& present) {
  const std::string names = "test|a made entry";
  std::string table;
  std::vector<int> offsets;
  for (std::size_t i = 0; i < strings.size(); ++i) {
    if (!present[i]) {
      offsets.push_back(-1);
      continue;
    }
    // The offset is taken before the text is appended, so it points at the string's first byte:
    // "a" then "bc" give 0 and 2, as each string is followed by a NUL.
    offsets.push_back(static_cast<int>(table.size()));
    table += strings[i];
    table += '\0';
  }
  std::string out;
  // The magic number tells the reader how wide the numbers are: 0432 for 16 bits, 01036 for 32.
  // The five counts after it stay 16-bit in both forms, making a header of 12 bytes.
  put_short(out, wide ? 01036 : 0432);
  put_short(out, static_cast<int>(names.size() + 1));
  put_short(out, 3);  // booleans
  put_short(out, static_cast<int>(numbers.size()));
  put_short(out, static_cast<int>(offsets.size()));
  put_short(out, static_cast<int>(table.size()));
  out += names;
  out += '\0';
  out += std::string(3, '\1');
  // Numbers must start at an even offset, or each would be read one byte off. Here 12 header
  // bytes, 18 of names with their NUL and 3 booleans make 33, so one NUL brings it to 34.
  if (out.size() % 2 != 0) out += '\0';
  // A wide number goes out low half first: 0x1000000 becomes the shorts 0x0000 and 0x0100, a value
  // that 16 bits could not hold.
  for (int n : numbers) {
    put_short(out, n);
    if (wide) put_short(out, n >> 16);  // the high half (-1 stays -1)
  }
  for (int offset : offsets)
    put_short(out, offset);
  return out + table;
}

// Terminfo finds numbers by position: columns are number 0 and colours number 13. The rest stay
// -1, which means absent, as does passing -1 for the colours.
std::vector<int> numbers_with_colours(int colours) {
  std::vector<int> numbers(15, -1);
  numbers[0] = 80;
  numbers[13] = colours;
  return numbers;
}

TEST(TerminalDescription, ColoursAndKeypadTransmitFromACompiledEntry) {
  struct Made {
    const char* name;
    bool wide;
    int colours;
    bool smkx;
    std::string smkx_text;
    int expected_colours;
    bool expected_keypad;
  };
  // A missing smkx gets the offset -1, while a cancelled one has a valid offset to a string of no
  // length; both must read as no keypad mode.
  const Made cases[] = {
      {"8 colours, smkx", false, 8, true, "\x1b[?1h\x1b=", 8, true},
      {"no colours, no smkx", false, -1, false, "", -1, false},
      {"wide numbers, 16M colours", true, 0x1000000, true, "\x1b=", 0x1000000, true},
      {"smkx cancelled (empty)", false, 256, true, "", 256, false},
  };
  for (const Made& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> strings(100, "x");
    std::vector<bool> present(100, true);
    // String 89 is smkx in terminfo's fixed order. The other 99 are filled with "x", so a reader
    // that is off by one finds a string there and fails the cases that expect none.
    strings[89] = c.smkx_text;
    present[89] = c.smkx;
    const auto description = parse_terminal_description(
        entry(c.wide, numbers_with_colours(c.colours), strings, present));
    ASSERT_TRUE(description.has_value());
    EXPECT_EQ(description->colours, c.expected_colours);
    EXPECT_EQ(description->keypad_transmit, c.expected_keypad);
  }
  // Short lists of capabilities: what is not there is absent.
  const auto short_entry = parse_terminal_description(entry(false, {80}, {"a"}, {true}));
  ASSERT_TRUE(short_entry.has_value());
  // With one number and one string, positions 13 and 89 lie past the ends of the lists, and the
  // parser must report them absent instead of reading the bytes that follow.
  EXPECT_EQ(short_entry->colours, -1);
  EXPECT_FALSE(short_entry->keypad_transmit);
}

TEST(TerminalDescription, WhatIsNoEntryIsRefused) {
  std::vector<std::string> strings(100, "x");
  const std::string good =
      entry(false, numbers_with_colours(8), strings, std::vector<bool>(100, true));
  EXPECT_FALSE(parse_terminal_description(""));
  EXPECT_FALSE(parse_terminal_description("#!/bin/sh\necho not an entry\n"));
  std::string bad_magic = good;
  // The low byte of 0432 is 0x1A, so this turns the magic number into 0433, which is neither of
  // the two known forms.
  bad_magic[0] = 0x1B;
  EXPECT_FALSE(parse_terminal_description(bad_magic));
  // The good entry is 464 bytes: 34 up to the numbers, 30 of numbers, 200 of offsets and 200 of
  // strings. The cuts fall inside the header, inside the numbers and just before the last string's
  // NUL.
  for (std::size_t cut : {std::size_t{11}, std::size_t{40}, good.size() - 1})
    EXPECT_FALSE(parse_terminal_description(good.substr(0, cut))) << cut;
  std::string negative = good;
  // Bytes 8 and 9 are the fifth short of the header, after the magic number and the counts for
  // names, booleans and numbers.
  negative[8] = '\xff';
  negative[9] = '\xff';  // a string count of -1
  EXPECT_FALSE(parse_terminal_description(negative));
}

// The system's own entries, where ncurses-base put them: xterm and tmux have smkx, the Linux
// console has none, xterm-mono has no colours.
TEST(TerminalDescription, TheSystemsEntries) {
  struct System {
    const char* term;
    bool keypad;
    bool colourless;
  };
  const System cases[] = {{"xterm", true, false},
                          {"xterm-256color", true, false},
                          {"linux", false, false},
                          {"xterm-mono", true, true},
                          {"vt100", true, true}};
  int found = 0;
  for (const System& c : cases) {
    SCOPED_TRACE(c.term);
    const auto description = find_terminal_description(c.term);
    // Machines differ in which entries they have installed, so a missing one is passed over, and
    // the test is skipped only if none was found.
    if (!description) continue;
    ++found;
    EXPECT_EQ(description->keypad_transmit, c.keypad);
    EXPECT_EQ(colourless(nullptr, description), c.colourless);
  }
  if (found == 0) GTEST_SKIP() << "no terminfo entries on this machine";
  EXPECT_FALSE(find_terminal_description("no-such-terminal-anywhere"));
  // The name becomes part of a file path, so one holding a slash must find nothing.
  EXPECT_FALSE(find_terminal_description("../x/xterm"));
}

// Each folder is tried twice, under the name's first letter and under that letter's code in hex,
// 'x' being 78. The empty item between the colons in "/a::/b" stands for the four system folders,
// so they come between /a and /b.
TEST(TerminalDescription, WhereEntriesAreLookedFor) {
  const std::vector<std::string> paths =
      terminal_description_paths("xterm", "/opt/ti", "/home/u", "/a::/b");
  const std::vector<std::string> expected = {"/opt/ti/x/xterm",
                                             "/opt/ti/78/xterm",
                                             "/home/u/.terminfo/x/xterm",
                                             "/home/u/.terminfo/78/xterm",
                                             "/a/x/xterm",
                                             "/a/78/xterm",
                                             "/etc/terminfo/x/xterm",
                                             "/etc/terminfo/78/xterm",
                                             "/lib/terminfo/x/xterm",
                                             "/lib/terminfo/78/xterm",
                                             "/usr/lib/terminfo/x/xterm",
                                             "/usr/lib/terminfo/78/xterm",
                                             "/usr/share/terminfo/x/xterm",
                                             "/usr/share/terminfo/78/xterm",
                                             "/b/x/xterm",
                                             "/b/78/xterm"};
  // This must stop the test on a short list, since the next line takes an iterator 16 places in.
  ASSERT_GE(paths.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(paths.begin(), paths.begin() + 16), expected);
  EXPECT_EQ(paths.size(), 24u);  // the system's folders once more at the end
  EXPECT_TRUE(terminal_description_paths(nullptr, nullptr, nullptr, nullptr).empty());
  EXPECT_TRUE(terminal_description_paths("", nullptr, nullptr, nullptr).empty());
  EXPECT_TRUE(terminal_description_paths("..", nullptr, nullptr, nullptr).empty());
  EXPECT_TRUE(terminal_description_paths("a/b", nullptr, nullptr, nullptr).empty());
  // With no folders given, only the system's four remain, two paths each.
  EXPECT_EQ(terminal_description_paths("xterm", nullptr, nullptr, nullptr).size(), 8u);
}

TEST(TerminalDescription, NoColourWhereNoneIsWanted) {
  const TerminalDescription eight{8, true};
  const TerminalDescription two{2, true};
  const TerminalDescription none{-1, true};
  EXPECT_FALSE(colourless(nullptr, eight));
  EXPECT_TRUE(colourless("1", eight));
  EXPECT_TRUE(colourless("no", eight));  // any value
  EXPECT_FALSE(colourless("", eight));   // an empty one is as if unset (no-color.org)
  // Two colours count as none, just like an absent number.
  EXPECT_TRUE(colourless(nullptr, two));
  EXPECT_TRUE(colourless(nullptr, none));
  EXPECT_FALSE(colourless(nullptr, std::nullopt));  // no entry: the colours stay
  EXPECT_TRUE(colourless("1", std::nullopt));
}

}  // namespace
}  // namespace quillbox
