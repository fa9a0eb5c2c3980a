// The text of a day: its day file's bytes replayed by the one replay rule (store/key_replay.h)
// on a blank 80-column screen whose text view is rows 1 to 21 (its characters alone, in a
// CharacterView), from where the editor starts (row 5, column 1), and read off as the lines the
// writer saw.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "basics/bytes.h"
#include "store/character_view.h"

namespace quillbox {

// The text view's last row: a day is replayed on rows 1 to 21.
inline constexpr int kTextViewBottom = 21;

// Takes a day file's bytes in pieces of any size and hands on its lines in order: every row
// that scrolls out at the top of the text view, then rows 1 to 21 at the end. A line is code
// page 437 bytes without its trailing blanks; bytes 0 and 255, which show as blanks, come as
// byte 32. The empty rows above the editor's first row that come before any text, and empty
// lines at the very end, are dropped. Memory stays the same whatever the length.
class DayText {
 public:
  using LineSink = std::function<void(std::string_view line)>;

  explicit DayText(LineSink sink);

  // The next file, on the same screen: blank again, the cursor home.
  void restart();

  // The next bytes of the file. Its first byte 26 ends it: that byte and every later one are
  // never replayed.
  void replay(std::string_view bytes);
  // The end of the file: hands on what stands on the screen.
  void finish();

  // After finish: whether the next character typed would start a line of its own (the cursor
  // at column 1 of an empty row, or a wrap pending).
  bool at_line_start() const;

  // Where the editor puts the cursor on its empty view.
  static constexpr int kFirstRow = 5;

 private:
  void take_row(CharacterView::Row row);

  LineSink sink_;
  CharacterView view_;
  bool ended_ = false;
  // Empty lines not yet handed on: they go out only when a line with text follows.
  std::size_t held_empty_ = 0;
  // Rows above the editor's first row not yet read off, and whether a line with text was.
  int rows_above_ = kFirstRow - 1;
  bool any_text_ = false;
  std::array<char, CharacterView::kColumns> line_{};  // the row read off, without its blanks
};

// Every line of a whole day file at once.
std::vector<Bytes> day_lines(std::string_view day_file);

}  // namespace quillbox
