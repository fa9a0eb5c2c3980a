// The console's source of time: a monotonic clock and the local calendar date.
#pragma once

#include <chrono>

namespace quillbox {

using Nanos = std::chrono::nanoseconds;

struct CivilDate {
  int year = 2000;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic time since an arbitrary start.
  virtual Nanos now() = 0;
  // The local system date.
  virtual CivilDate today() = 0;
};

}  // namespace quillbox
