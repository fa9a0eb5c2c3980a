// The host's time: std::chrono::steady_clock for waits, the local time zone for the date.
#include "basics/system_clock.h"

#include <ctime>

namespace quillbox {

Nanos SystemClock::now() {
  return std::chrono::duration_cast<Nanos>(std::chrono::steady_clock::now().time_since_epoch());
}

CivilDate SystemClock::today() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return {};
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace quillbox
