// The view of characters that the text screen's printing rules (text/print_rules.h) print
// on: its start and its clearing.
#include "store/character_view.h"

#include <algorithm>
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

}  // namespace quillbox
