// The text of a day: the replay of its keys on a model screen, and the rows read off it.
#include "store/day_text.h"

#include <array>
#include <cstring>
#include <utility>

#include "console/files.h"
#include "store/key_replay.h"

namespace quillbox {

namespace {

// The editor's text view, in which the day was typed.
constexpr int kViewBottom = 21;

// The byte a cell shows as: bytes 0 and 255 show as blanks. Written without a table, so that
// the copy of a row is a loop the compiler can do many cells at a time.
char shown(std::uint8_t byte) {
  return static_cast<char>(byte == 0 || byte == 255 ? ' ' : byte);
}

// The length of a row without the cells at its end that show as blanks; four plain blanks are
// passed over at a time.
std::size_t without_trailing_blanks(std::span<const Cell, TextScreen::kColumns> row) {
  static_assert(sizeof(Cell) == 2);
  std::size_t length = row.size();
  // Four cells in a word: their character bytes, whichever byte of each cell they are.
  std::uint64_t blanks;
  const Cell four_blanks[4] = {{' ', 0}, {' ', 0}, {' ', 0}, {' ', 0}};
  std::memcpy(&blanks, four_blanks, sizeof blanks);
  std::uint64_t chars;
  const Cell four_chars[4] = {{0xff, 0}, {0xff, 0}, {0xff, 0}, {0xff, 0}};
  std::memcpy(&chars, four_chars, sizeof chars);
  for (; length >= 4; length -= 4) {
    std::uint64_t word;
    std::memcpy(&word, &row[length - 4], sizeof word);
    if ((word & chars) != blanks) break;
  }
  while (length > 0 && shown(row[length - 1].ch) == ' ')
    --length;
  return length;
}

}  // namespace

DayText::DayText(LineSink sink) : sink_(std::move(sink)) {
  screen_.view_rows(1, kViewBottom);
  screen_.set_scroll_observer(
      [this](std::span<const Cell, TextScreen::kColumns> row) { take_row(row); });
}

void DayText::restart() {
  screen_.clear_view();  // the view's rows, in the colours they had; the cursor home
  screen_.take_scrolls();
  ended_ = false;
  held_empty_ = 0;
}

void DayText::replay(std::string_view bytes) {
  if (ended_) return;
  const char* end_byte =
      static_cast<const char*>(std::memchr(bytes.data(), kEndByte, bytes.size()));
  if (end_byte != nullptr) {
    bytes = bytes.substr(0, static_cast<std::size_t>(end_byte - bytes.data()));
    ended_ = true;
  }
  replay_keys(screen_, bytes);
  screen_.take_bells();  // the bell rings nothing here
}

void DayText::finish() {
  ended_ = true;
  for (int row = 1; row <= kViewBottom; ++row)
    take_row(
        std::span<const Cell, TextScreen::kColumns>(&screen_.cell(row, 1), TextScreen::kColumns));
  held_empty_ = 0;
}

void DayText::take_row(std::span<const Cell, TextScreen::kColumns> row) {
  // The line ends with its last cell that does not show as a blank.
  const std::size_t length = without_trailing_blanks(row);
  if (length == 0) {
    ++held_empty_;
    return;
  }
  char* out = line_.data();  // held apart, so that no store to the line reloads it
  for (std::size_t i = 0; i < length; ++i)
    out[i] = shown(row[i].ch);
  for (; held_empty_ > 0; --held_empty_)
    sink_({});
  sink_(std::string_view(line_.data(), length));
}

std::vector<Bytes> day_lines(std::string_view day_file) {
  std::vector<Bytes> lines;
  DayText text([&lines](std::string_view line) { lines.emplace_back(line); });
  text.replay(day_file);
  text.finish();
  return lines;
}

}  // namespace quillbox
