// The terminal profiles by the bytes each is sent: at start, in a frame, at a stop and at the
// end. The Linux console gets only sequences that its console_codes(4) documents, and its own
// cursor shapes.
#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "console/console.h"
#include "support/temp_folder.h"
#include "support/virtual_terminal.h"
#include "terminal/terminal_environment.h"

namespace quillbox {
namespace {

using support::VirtualTerminal;

struct Sent {
  std::string start;
  std::string block_cursor;       // a frame that shows the cursor over the whole cell (0 to 7)
  std::string parked_cursor;      // then the shape 15 alone, which lies below the cell
  std::string eight_bit_repaint;  // the repaint once the terminal turned out to be 8-bit
  std::string stop;               // what a stop gives the terminal (the crash sends it too)
  std::string resume;
  std::string end;
};

Sent run_profile(TerminalProfile profile) {
  support::TempFolder folder{"quillbox-profile"};
  VirtualTerminal terminal;
  terminal.set_profile(profile);
  Console console(terminal, terminal, folder.path());
  Sent sent;
  console.start();
  sent.start = terminal.output();

  TextScreen& screen = console.screen();
  std::string every_byte;
  for (int b = 0; b < 256; ++b)
    every_byte += static_cast<char>(b == 7 ? 'x' : b);
  screen.set_colors(12, 11);
  screen.print_text(every_byte);
  screen.set_colors(31, 0);
  screen.print_text("blinking");
  auto frame = [&] {
    terminal.clear_output();
    console.flush();
    return terminal.output();
  };
  screen.place_cursor(3, 4, 1, 0, 7);
  sent.block_cursor = frame();
  screen.place_cursor({}, {}, {}, 15);
  sent.parked_cursor = frame();

  terminal.type("\x1b[2;3R");  // the check's character took two columns
  console.key_waiting();
  sent.eight_bit_repaint = frame();
  sent.stop = terminal.leave_bytes();
  sent.resume = terminal.enter_bytes();

  terminal.clear_output();
  try {
    console.end_program();
  } catch (const ProgramEnd&) {
  }
  sent.end = terminal.output();
  return sent;
}

bool has(const std::string& bytes, const std::string& part) {
  return bytes.find(part) != std::string::npos;
}

const std::string kXtermRestore =
    "\x1b[0m\x1b(B\x1b"
    "7\x1b[r\x1b"
    "8\x1b[?2026l\x1b[?25h\x1b[0 q";
const std::string kConsoleRestore =
    "\x1b[0m\x1b(B\x1b"
    "7\x1b[r\x1b"
    "8\x1b[?25h\x1b[?0c";

TEST(TerminalProfile, WhatEachProfileIsSent) {
  struct Row {
    const char* name;
    TerminalProfile profile;
    std::string start;
    std::string block_cursor;
    std::string parked_cursor;
    std::string stray_end;
    std::string stop;
    std::string resume;
    std::string end;
  };
  const Row rows[] = {
      {"xterm and the others", TerminalProfile::standard,
       "\x1b[?2004h\x1b[?1036;1039s\x1b[?1036;1039h\x1b[>4;2m"
       "\x1b[2;1H\x1b[8m\xc2\xa0\x1b[0m\x1b[6n"
       "\x1b[?u\x1b[?2026$p\x1bP$q q\x1b\\\x1b[c",
       "\x1b[1 q", "\x1b[4 q", "\x18\x1b\\\x1b[0\"q",
       "\x1b[>4m\x1b[?1036;1039r\x1b[?2004l" + kXtermRestore,
       "\x1b[?2004h\x1b[?1036;1039s\x1b[?1036;1039h\x1b[>4;2m",
       "\x1b[>4m\x1b[?1036;1039r\x1b[?2004l\x1b[3;4H" + kXtermRestore},
      {"inside GNU screen: Alt sends Esc passed on to the terminal outside",
       TerminalProfile::gnu_screen,
       "\x1b[?2004h\x1b[?1036;1039s\x1b[?1036;1039h"
       "\x1bP\x1b[?1036;1039s\x1b[?1036;1039h\x1b\\\x1b[>4;2m"
       "\x1b[2;1H\x1b[8m\xc2\xa0\x1b[0m\x1b[6n"
       "\x1b[?u\x1b[?2026$p\x1bP$q q\x1b\\\x1b[c",
       "\x1b[1 q", "\x1b[4 q", "\x18\x1b\\\x1b[0\"q",
       "\x1b[>4m\x1b[?1036;1039r\x1bP\x1b[?1036;1039r\x1b\\\x1b[?2004l" + kXtermRestore,
       "\x1b[?2004h\x1b[?1036;1039s\x1b[?1036;1039h"
       "\x1bP\x1b[?1036;1039s\x1b[?1036;1039h\x1b\\\x1b[>4;2m",
       "\x1b[>4m\x1b[?1036;1039r\x1bP\x1b[?1036;1039r\x1b\\\x1b[?2004l\x1b[3;4H" + kXtermRestore},
      {"the Linux console", TerminalProfile::linux_console,
       "\x1b[2;1H\x1b[30;40m\xc2\xa0\x1b[0m\x1b[6n", "\x1b[?8c", "\x1b[?2c", "\x18\x1b[4l",
       kConsoleRestore, "", "\x1b[3;4H" + kConsoleRestore},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Sent sent = run_profile(row.profile);
    EXPECT_EQ(sent.start, row.start);
    EXPECT_TRUE(has(sent.block_cursor, row.block_cursor));
    EXPECT_EQ(sent.parked_cursor, row.parked_cursor);
    EXPECT_EQ(sent.eight_bit_repaint.substr(0, row.stray_end.size()), row.stray_end);
    EXPECT_EQ(sent.stop, row.stop);
    EXPECT_EQ(sent.resume, row.resume);
    EXPECT_EQ(sent.end, row.end);
  }
}

// Every sequence the console is sent, split out of the bytes: ESC and what follows, up to the
// final byte of a CSI or the designated set of ESC (.
std::vector<std::string> sequences(const std::string& bytes) {
  std::vector<std::string> found;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\x1b' || i + 1 >= bytes.size()) continue;
    std::size_t end = i + 2;
    if (bytes[i + 1] == '[') {
      while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E))
        ++end;
      ++end;
    } else if (bytes[i + 1] == '(') {
      ++end;
    }
    found.push_back(bytes.substr(i, end - i));
    i = end - 1;
  }
  return found;
}

// What console_codes(4) documents of what the diary uses: CUU CUD CUF CUB CUP ED EL SGR DECSTBM
// with numeric parameters, DSR 6 (the cursor position report), RM 4, DECAWM, DECTECM, the G0
// mappings, DECSC and DECRC; and the kernel's vga-softcursor form of the cursor shape.
const std::regex kConsoleCodes(
    "\x1b\\[[0-9;]*[ABCDHJKmr]|\x1b\\[6n|\x1b\\[4l|\x1b\\[\\?(7|25)[hl]|\x1b\\[\\?[0-9]+c|"
    "\x1b\\([0B]|\x1b[78]");

TEST(TerminalProfile, TheLinuxConsoleGetsOnlyWhatItsConsoleCodesDocument) {
  const Sent sent = run_profile(TerminalProfile::linux_console);
  for (const std::string* part : {&sent.start, &sent.block_cursor, &sent.parked_cursor,
                                  &sent.eight_bit_repaint, &sent.stop, &sent.resume, &sent.end}) {
    for (const std::string& sequence : sequences(*part)) {
      EXPECT_TRUE(std::regex_match(sequence, kConsoleCodes)) << "ESC" << sequence.substr(1);
    }
  }
  // Of the C0 controls only those it acts on as the diary means them.
  const std::string all = sent.start + sent.block_cursor + sent.parked_cursor +
                          sent.eight_bit_repaint + sent.stop + sent.end;
  for (const char c : all) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20) continue;
    EXPECT_TRUE(byte == 0x1b || byte == '\r' || byte == '\n' || byte == '\b' || byte == 0x18)
        << int{byte};
  }
}

TEST(TerminalProfile, ChosenFromTermAndSty) {
  struct Case {
    const char* term;
    const char* sty;
    TerminalProfile profile;
  };
  const Case cases[] = {
      {"linux", nullptr, TerminalProfile::linux_console},
      {"linux-16color", nullptr, TerminalProfile::linux_console},
      {"linux-m", nullptr, TerminalProfile::linux_console},
      {"linuxconsole", nullptr, TerminalProfile::standard},
      {"xterm-256color", nullptr, TerminalProfile::standard},
      {"screen.linux", nullptr, TerminalProfile::standard},
      {"", nullptr, TerminalProfile::standard},
      {nullptr, nullptr, TerminalProfile::standard},
      {"screen.xterm-256color", "1234.pts-0.host", TerminalProfile::gnu_screen},
      {"tmux-256color", "1234.pts-0.host", TerminalProfile::gnu_screen},
      {"linux", "1234.tty1.host", TerminalProfile::linux_console},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(terminal_profile_for(c.term, c.sty), c.profile)
        << (c.term ? c.term : "unset") << (c.sty ? " in screen" : "");
  }
}

// The PC cursor's cell lines as the console's cursor sizes: the underline of 7 to 7 and of
// the shape 15 below the cell, the lower half of line input's insert mode (4 to 7), the block.
TEST(TerminalProfile, TheConsoleCursorSizes) {
  struct Case {
    int start;
    int stop;
    int size;
  };
  const Case cases[] = {{7, 7, 2}, {6, 7, 2}, {15, 15, 2}, {5, 7, 3},
                        {4, 7, 4}, {3, 7, 5}, {0, 7, 8},   {2, 7, 8}};
  for (const Case& c : cases) {
    EXPECT_EQ(Renderer::console_cursor_size_for(c.start, c.stop), c.size)
        << c.start << " to " << c.stop;
  }
}

}  // namespace
}  // namespace quillbox
