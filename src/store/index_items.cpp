// Reading the items of the date index with a bounded hold on each.
#include "store/index_items.h"

#include <algorithm>

#include "basics/run_error.h"
#include "files/item_grammar.h"

namespace quillbox {

// One more byte of an item: counted always, kept while the item is short enough.
void IndexItem::add(char byte) {
  if (text.size() < keep) text.push_back(byte);
  ++length;
}

void IndexItem::add_spaces(std::uint64_t count) {
  const std::uint64_t room = keep - text.size();
  text.append(static_cast<std::size_t>(std::min(room, count)), ' ');
  length += count;
}

int IndexItems::take() {
  if (next_ == count_) {
    count_ = files_.read_block(channel_, block_.data(), block_.size());
    next_ = 0;
    if (count_ == 0) return item_grammar::kItemEnd;
  }
  return static_cast<unsigned char>(block_[next_++]);
}

bool IndexItems::at_end() {
  if (take() == item_grammar::kItemEnd) return true;
  put_back();
  return false;
}

IndexItem IndexItems::next() {
  IndexItem item;
  item.keep = keep_;
  if (!item_grammar::read_item(*this, item)) throw RunError(err::input_past_end);
  return item;
}

}  // namespace quillbox
