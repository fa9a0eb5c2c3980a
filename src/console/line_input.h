// input_line: the edited line input with its own "? ", the editing keys, the limit of 255
// characters, and the parse that keeps the first item of the line ("Redo from start").
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "basics/bytes.h"

namespace quillbox {

class Console;
class TextScreen;

Bytes input_line(Console& console);

// The first item of a typed line: spaces, tabs and line feeds skipped at its start, then a text
// in double quotes (without them; an unclosed quote runs to the end) or the text up to the first
// comma without its trailing spaces. `refused` tells that something other than spaces follows
// the item, so that the line has to be typed again.
Bytes first_item(std::string_view line, bool& refused);

// Whether a key is typed as a character: one byte that is not one of the editing keys (the
// printable characters, 127..255 and the control bytes 1, 4, 15..17, 19 and 22..26).
bool is_typed_char(const KeyText& key);

// The editing core of the line input: the text, the editing position and the insert mode, and
// what each key does to them. It knows nothing of the screen; it tells which bells to ring and
// from which position the text has to be shown again.
class LineEditor {
 public:
  static constexpr std::size_t kMaxLength = 255;
  // Characters that arrive together are typed in groups of at most this many.
  static constexpr std::size_t kGroupSize = 16;

  enum class Outcome { go_on, enter, break_end };
  // The editing keys, one action each (named in line_input.cpp).
  enum class Action : std::uint8_t;

  // Handles one key (a typed character too). Ctrl+C asks for the break end.
  Outcome apply(const KeyText& key);
  // Types characters at the editing position, inserted or overwriting; a group that would make
  // the text longer than 255 characters is refused whole, with one bell.
  void type(std::string_view chars);

  const Bytes& text() const { return text_; }
  std::size_t pos() const { return pos_; }
  bool insert_mode() const { return insert_; }

  // Bells asked for since the last call.
  int take_bells();
  // The first position whose character changed since the last call, if any.
  std::optional<std::size_t> take_changed();

 private:
  // The key groups: cursor movements, and removals of characters; each leaves alone the keys
  // of the other group.
  void move(Action action);
  void remove(Action action);
  void mark_changed(std::size_t from);
  void erase(std::size_t at, std::size_t count);

  Bytes text_;
  std::size_t pos_ = 0;
  bool insert_ = false;
  int bells_ = 0;
  std::optional<std::size_t> changed_;
};

// The typed text on the screen: written by the glyph rule from where the "? " left the cursor,
// on across rows and scrolling the text view as printing does. It keeps the place where each
// character went, moving the places up when the view scrolls.
class LineEcho {
 public:
  // The text starts at the cursor (which may be the pending wrap after column 80).
  explicit LineEcho(TextScreen& screen);

  struct Place {
    int row;  // 0: scrolled off the top of the text view
    int column;
  };

  // Writes `text` again from position `from` to its end and blanks the places that no longer
  // hold a character.
  void show(std::string_view text, std::size_t from);
  // Puts the cursor on the place of position `pos` (0..the length shown). At the pending wrap
  // after column 80 it goes on to column 1 of the next row, writing a blank there first.
  void put_cursor(std::size_t pos);
  // The cursor to the place after the last character (the break end writes there).
  void put_cursor_at_end();

  // Where each character stands, and last the place after the text.
  const std::vector<Place>& places() const { return places_; }

 private:
  void write_glyph(std::uint8_t byte);
  void go_to(const Place& place);

  TextScreen& screen_;
  // places_[i] is where character i stands; the last entry is the place after the text.
  std::vector<Place> places_;
};

}  // namespace quillbox
