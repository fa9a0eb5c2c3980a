// The dates of the index already dealt with, so that each is exported once, the first time it
// appears, in memory that the index cannot grow: a date is remembered only when its day file
// opened (so there are no more of them than the folder has day files and their spellings),
// and only up to a fixed number; dates without a day file are remembered up to a smaller one.
#pragma once

#include <cstddef>
#include <unordered_set>

#include "basics/bytes.h"

namespace quillbox {

// More distinct dates with day files than a lifetime of daily writing. Past them, a date with
// a day file that the index holds again is exported again.
constexpr std::size_t kRememberedDays = std::size_t{1} << 16;
// The dates without a day file whose repeats are not said again. Past them, a date without a
// day file is said each time it appears.
constexpr std::size_t kRememberedMissing = std::size_t{1} << 12;

class SeenDates {
 public:
  SeenDates(std::size_t max_days = kRememberedDays, std::size_t max_missing = kRememberedMissing)
      : max_days_(max_days), max_missing_(max_missing) {}

  bool seen(const Bytes& date) const { return days_.count(date) || missing_.count(date); }
  // A date whose day file opened.
  void add_day(const Bytes& date) {
    if (days_.size() < max_days_) days_.insert(date);
  }
  // A date whose day file could not be opened.
  void add_missing(const Bytes& date) {
    if (missing_.size() < max_missing_) missing_.insert(date);
  }

 private:
  std::size_t max_days_;
  std::size_t max_missing_;
  std::unordered_set<Bytes> days_;
  std::unordered_set<Bytes> missing_;
};

}  // namespace quillbox
