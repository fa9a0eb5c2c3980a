// The one replay rule of a day file: its bytes are the keys as they were typed, each as its
// KeyText, except Backspace, which is stored as byte 29 (the cursor-left code). Replayed, each
// byte is printed as a text of its own, and byte 29 erases the character to its left: left, a
// blank, left. The reader (page by page), the day's lines of the command line and the editor's
// echo of Backspace all go through here.
#pragma once

#include <cstdint>
#include <string_view>

#include "basics/key_codes.h"
#include "files/files.h"
#include "store/character_view.h"
#include "text/text_screen.h"

namespace quillbox {

// The stored Backspace.
inline constexpr std::string_view kStoredBackspace{&key::kLeft, 1};

// Whether a stored byte erases (Backspace) rather than prints: the reader's page test does not
// run before it.
inline bool erases_left(std::uint8_t byte) {
  return byte == static_cast<std::uint8_t>(key::kLeft);
}

// Whether a byte can stand in a day's text as a character of its own: it shows its glyph when
// replayed (no control code acts instead) and does not end the file (byte 26).
inline bool can_stand_in_text(std::uint8_t byte) {
  return !TextScreen::is_control(byte) && byte != kEndByte;
}

// What a Backspace does to the screen (a TextScreen, or the CharacterView of a day's text):
// left, a blank, left.
template <class Screen>
void erase_left(Screen& screen) {
  constexpr auto left = static_cast<std::uint8_t>(key::kLeft);
  screen.print_byte(left);
  screen.print_byte(' ');
  screen.print_byte(left);
}

// One stored byte replayed on the screen.
template <class Screen>
void replay_byte(Screen& screen, std::uint8_t byte) {
  if (erases_left(byte)) {
    erase_left(screen);
  } else {
    screen.print_byte(byte);
  }
}

// A day file open for reading on `channel`. A date that would name a path outside the diary's
// folder is a day without a file: RunError 53, as for a date never written.
void open_day_for_reading(Files& files, int channel, std::string_view date);

// Stored bytes replayed in order (a day file is cut at its first byte 26 before it gets here).
void replay_keys(TextScreen& screen, std::string_view stored);
void replay_keys(CharacterView& view, std::string_view stored);

// Stored bytes replayed in order up to the reader's page test: before each byte that prints,
// the replay stops when the cursor's row (cursor_row) is `page_row` or more. Returns how many
// bytes it replayed. Runs of bytes that show are printed a row's part at a time.
std::size_t replay_until_row(TextScreen& screen, std::string_view stored, int page_row);

}  // namespace quillbox
