// Driving the diary, GNU nano and the raw-mode echo program on a pseudo-terminal, for the
// benchmarks that set them side by side: where the programs are, the texts that mark their
// screens, the way into the diary's editor and back out of the program, the pasted text.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "pty_harness.h"

namespace bench {

// The title's last drawn row (the version's bottom) and nano's help lines.
inline constexpr const char* kTitleDone =
    "\xe2\x94\x94\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x98";
inline constexpr const char* kNanoDone = "Exit";

inline std::string find_nano() {
  for (const char* path : {"/usr/bin/nano", "/bin/nano", "/usr/local/bin/nano"}) {
    if (access(path, X_OK) == 0) return path;
  }
  return {};
}

// nano on a file of its own, without the user's settings.
inline std::vector<std::string> nano_argv(const std::string& nano) {
  return {nano, "--ignorercfile", "note.txt"};
}

inline std::string today_file_name() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char name[48];
  std::snprintf(name, sizeof name, "%02d-%02d-%02d", local.tm_mon + 1, local.tm_mday,
                local.tm_year % 100);
  return name;
}

// `size` bytes: lines of lower-case words ended by Enter (byte 13), the last byte `marker`, which
// appears nowhere else on either program's screen, so that its echo marks the paste's end.
inline std::string paste_text(std::size_t size, char marker = '#') {
  std::string text;
  const char* words[] = {"dear", "diary", "today", "the", "rain", "kept", "on", "falling"};
  std::size_t w = 0;
  std::size_t column = 0;
  while (text.size() < size - 1) {
    std::string word = words[w++ % 8];
    if (column + word.size() + 1 > 70) {
      text += '\r';
      column = 0;
      continue;
    }
    text += word;
    text += ' ';
    column += word.size() + 1;
  }
  text.resize(size - 1);
  if (text.back() == '\r') text.back() = 'x';
  text += marker;
  return text;
}

// From the start of the diary to its editor for today (a key that is no choice ends the title).
// Returns what went wrong, or an empty text.
inline std::string diary_to_editor(PtyProcess& p) {
  if (p.wait_for_text(kTitleDone, 0, 10.0) < 0) return "title screen never appeared";
  p.wait_quiet(0.2, 5.0);
  std::size_t from = p.text().size();
  p.send(" ");
  if (p.wait_for_text("Press FIRST LETTER", from, 5.0) < 0) return "main menu never appeared";
  from = p.text().size();
  p.send("W");
  if (p.wait_for_text("Is this correct", from, 5.0) < 0) return "date prompt never appeared";
  from = p.text().size();
  p.send("y");
  if (p.wait_for_text("Enter Text Now", from, 5.0) < 0) return "editor never appeared";
  p.wait_quiet(0.2, 3.0);
  return {};
}

// From a screen that waits for a key: back to the menu, Q, and the key that ends the program.
inline void quit_after_a_key(PtyProcess& p) {
  std::size_t from = p.text().size();
  p.send("x");
  p.wait_for_text("Press FIRST LETTER", from, 5.0);
  from = p.text().size();
  p.send("Q");
  p.wait_for_text("Press a Key to Quit.", from, 5.0);
  p.send("x");
}

// From the editor: Esc saves, and the program ends.
inline void diary_save_and_quit(PtyProcess& p) {
  const std::size_t from = p.text().size();
  p.send("\x1b");
  p.wait_for_text("File saved.", from, 5.0);
  quit_after_a_key(p);
  p.wait_exit(5.0);
}

// Ctrl+X, no to saving: nano ends.
inline void nano_quit(PtyProcess& p) {
  const std::size_t from = p.text().size();
  p.send("\x18");
  p.wait_for_text("Save modified buffer", from, 5.0);
  p.send("n");
  p.wait_exit(5.0);
}

// A ratio for the reports: "1.23x", or "n/a" when either figure is missing.
inline std::string ratio_text(double a, double b) {
  if (!(a == a) || !(b == b) || b <= 0) return "n/a";
  char text[32];
  std::snprintf(text, sizeof text, "%.2fx", a / b);
  return text;
}

// An Enter after this many keys of an echo measure (not timed).
inline constexpr int kEchoLineLength = 60;

// Single keys, each timed from its write to the arrival of its glyph; adds the times to
// `samples` and returns the bytes sent. `in_line` counts the keys on the current line.
inline std::string echo_samples(PtyProcess& p, int keys, int& in_line, std::vector<double>& samples,
                                int& missed) {
  std::string typed;
  for (int i = 0; i < keys; ++i) {
    if (in_line == kEchoLineLength) {
      p.send("\r");
      typed += '\r';
      p.drain_for(0.03);
      in_line = 0;
    }
    const char key = static_cast<char>('a' + i % 23);
    const std::size_t from = p.text().size();
    const double t0 = now_seconds();
    p.send(std::string_view(&key, 1));
    const double seen = p.wait_for_text(std::string_view(&key, 1), from, 2.0);
    if (seen < 0) {
      ++missed;
    } else {
      samples.push_back((seen - t0) * 1000.0);
    }
    typed += key;
    ++in_line;
    p.drain_for(0.003);  // a short rest between keys, as between real key presses
  }
  return typed;
}

}  // namespace bench
