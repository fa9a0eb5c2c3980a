// SystemClock: the host's monotonic clock and local calendar date.
#pragma once

#include "basics/clock.h"

namespace quillbox {

class SystemClock : public Clock {
 public:
  Nanos now() override;
  CivilDate today() override;
};

}  // namespace quillbox
