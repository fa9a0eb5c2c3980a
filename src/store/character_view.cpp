// The printing rules of the text screen on a view of characters: each case as TextScreen has it
// (console/text_screen.cpp), for a view from row 1 to its bottom.
#include "store/character_view.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace quillbox {

CharacterView::CharacterView(int bottom, ScrollObserver observer)
    : bottom_(std::clamp(bottom, 1, kMaxRows)), observer_(std::move(observer)) {
  chars_.fill(' ');
}

void CharacterView::clear_view() {
  std::fill_n(chars_.begin(), static_cast<std::size_t>(bottom_) * kColumns, ' ');
  top_ = 0;
  row_ = 1;
  column_ = 1;
}

std::size_t CharacterView::print_glyphs(std::string_view glyphs, int stop_row) {
  const std::size_t n = glyphs.size();
  std::size_t done = 0;
  while (done < n && cursor_row() < stop_row) {
    if (column_ > kColumns) new_line();
    const std::size_t part = std::min(n - done, static_cast<std::size_t>(kColumns + 1 - column_));
    std::memcpy(row_chars(row_) + (column_ - 1), glyphs.data() + done, part);
    column_ += static_cast<int>(part);
    done += part;
  }
  return done;
}

int CharacterView::cursor_row() const {
  if (column_ <= kColumns) return row_;
  return row_ == bottom_ ? bottom_ : row_ + 1;
}

}  // namespace quillbox
