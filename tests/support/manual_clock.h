// ManualClock: a clock that stands still until the test moves it on (for the file channels'
// timed saves, without a terminal).
#pragma once

#include <chrono>

#include "basics/clock.h"

namespace quillbox::support {

class ManualClock : public Clock {
 public:
  Nanos now() override { return now_; }
  CivilDate today() override { return {}; }
  void advance(Nanos length) { now_ += length; }

 private:
  Nanos now_{std::chrono::seconds(100)};
};

}  // namespace quillbox::support
