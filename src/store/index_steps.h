// "+" through the date index: the item after a date's first line, found from the index's top
// once and then from where the last step ended, so that a step costs the same at the end of a
// long index as at its start.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_set>

#include "basics/bytes.h"
#include "files/files.h"

namespace quillbox {

class IndexSteps {
 public:
  // What a step found: `stepped` with the item after `date`'s first item; otherwise (the date
  // is not in the index, or its item is the last) the last item read.
  struct Step {
    bool stepped = false;
    Bytes item;
  };

  // The step from `date` through the index open for reading on `channel` (as read by
  // next_index_item). Read on from the place the last step ended when that step reached
  // `date` at its first item; from the top otherwise.
  Step next_after(Files& files, int channel, const Bytes& date);

 private:
  // Where the item of `date` ends, with every item before it: `date` is its first item there.
  struct Mark {
    Bytes date;
    std::uint64_t offset = 0;
    std::unordered_set<Bytes> before;
  };
  Step read_on(Files& files, int channel, Mark mark);
  std::optional<Mark> mark_;
};

}  // namespace quillbox
