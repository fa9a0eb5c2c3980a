// "+" through the date index, from the top once and then from the last step's place.
#include "store/index_steps.h"

#include <utility>

#include "store/date_index.h"

namespace quillbox {

IndexSteps::Step IndexSteps::next_after(Files& files, int channel, const Bytes& date) {
  if (mark_ && mark_->date == date && files.read_from(channel, mark_->offset)) {
    return read_on(files, channel, std::move(*std::exchange(mark_, std::nullopt)));
  }
  mark_.reset();
  Mark mark;
  Step step;
  while (!index_at_end(files, channel)) {
    step.item = next_index_item(files, channel);
    if (step.item == date) {
      mark.date = date;
      return read_on(files, channel, std::move(mark));
    }
    mark.before.insert(step.item);
  }
  return step;
}

// Reads the item after `mark.date`, whose first item has just been read; the place after it
// is kept for the next step when that item is its date's first.
IndexSteps::Step IndexSteps::read_on(Files& files, int channel, Mark mark) {
  if (index_at_end(files, channel)) return {false, mark.date};
  Step step{true, next_index_item(files, channel)};
  mark.before.insert(std::move(mark.date));
  if (mark.before.count(step.item) == 0) {
    mark.date = step.item;
    mark.offset = files.read_position(channel);
    mark_ = std::move(mark);
  }
  return step;
}

}  // namespace quillbox
