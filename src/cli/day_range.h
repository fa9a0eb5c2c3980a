// Which days of the index a command takes: --from DATE and --to DATE (inclusive, by the
// calendar; an item that is no calendar date is outside every such range) and --last N (the
// last N days of the index, in its order).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "cli/calendar_dates.h"
#include "cli/command_line.h"
#include "files/files.h"

namespace quillbox::cli {

struct DayRange {
  std::optional<CalendarDate> from;
  std::optional<CalendarDate> to;
  std::optional<std::size_t> last;

  bool by_calendar() const { return from || to; }
  // Whether a date lies in the calendar range (every date does without one).
  bool holds(std::string_view date) const;
};

// The range a command line asks for; the refusal's words when a value is none.
std::optional<DayRange> day_range(const CommandLine& line, std::string& refusal);

// The days of the index one by one, and whether each is among the last N (`total` of them, as
// counted before).
class LastDays {
 public:
  LastDays(const DayRange& range, std::size_t total)
      : skip_(range.last && *range.last < total ? total - *range.last : 0) {}
  // The next day of the index: whether it is taken.
  bool next() { return seen_++ >= skip_; }

 private:
  std::size_t skip_;
  std::size_t seen_ = 0;
};

// How many days for_each_index_date gives from the index (none without one).
std::size_t count_index_days(Files& files);

}  // namespace quillbox::cli
