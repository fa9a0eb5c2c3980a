// The text of a day: its day file's bytes replayed by the one replay rule (store/key_replay.h)
// on a blank 80-column screen whose text view is rows 1 to 21 (its characters alone, in a
// CharacterView), and read off as the lines the writer saw.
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

// Takes a day file's bytes in pieces of any size and hands on its lines in order: every row
// that scrolls out at the top of the text view, then rows 1 to 21 at the end. A line is code
// page 437 bytes without its trailing blanks; bytes 0 and 255, which show as blanks, come as
// byte 32. Empty lines at the very end are dropped. Memory stays the same whatever the length.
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

 private:
  void take_row(CharacterView::Row row);

  LineSink sink_;
  CharacterView view_;
  bool ended_ = false;
  // Empty lines not yet handed on: they go out only when a line with text follows.
  std::size_t held_empty_ = 0;
  std::array<char, CharacterView::kColumns> line_{};  // the row read off, without its blanks
};

// Every line of a whole day file at once.
std::vector<Bytes> day_lines(std::string_view day_file);

}  // namespace quillbox
