// The console's source of time: a monotonic clock and the local calendar date.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace quillbox {

using Nanos = std::chrono::nanoseconds;

struct CivilDate {
  int year = 2000;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
};

// The date as the console gives it: mm-dd-yyyy.
inline std::string civil_date_text(const CivilDate& d) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", d.month % 100, d.day % 100, d.year % 10000);
  return text;
}

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic time since an arbitrary start.
  virtual Nanos now() = 0;
  // The local system date.
  virtual CivilDate today() = 0;
};

}  // namespace quillbox
