// The days a command takes, from its command line.
#include "cli/day_range.h"

#include "basics/run_error.h"
#include "store/diary_days.h"

namespace quillbox::cli {

bool DayRange::holds(std::string_view date) const {
  if (!by_calendar()) return true;
  const std::optional<CalendarDate> day = calendar_date(date);
  if (!day) return false;
  if (from && *day < *from) return false;
  if (to && *to < *day) return false;
  return true;
}

std::optional<DayRange> day_range(const CommandLine& line, std::string& refusal) {
  DayRange range;
  const auto date_of = [&refusal](const std::optional<std::string>& value, std::string_view name,
                                  std::optional<CalendarDate>& into) {
    if (!value) return true;
    into = calendar_date_argument(*value);
    if (!into) {
      refusal = std::string(name) + " '" + *value + "' is no date (mm-dd-yy or yyyy-mm-dd)";
      return false;
    }
    return true;
  };
  if (!date_of(line.from, "--from", range.from) || !date_of(line.to, "--to", range.to))
    return std::nullopt;
  if (line.last) {
    std::size_t n = 0;
    const bool digits = !line.last->empty() && line.last->size() <= 9 &&
                        line.last->find_first_not_of("0123456789") == std::string::npos;
    if (digits) n = std::stoul(*line.last);
    if (!digits) {
      refusal = "--last '" + *line.last + "' is no number of days";
      return std::nullopt;
    }
    range.last = n;
  }
  return range;
}

std::size_t count_index_days(Files& files) {
  std::size_t count = 0;
  try {
    for_each_index_date(files, {[&count](const Bytes&) {
                                  ++count;
                                  return true;
                                },
                                [](const Bytes&, std::uint64_t) {}, [] { return true; }, [] {},
                                // a date cut short by a crash is no day, as export and search
                                // pass it over
                                [](const Bytes&) {}});
  } catch (const RunError&) {
    // The reading that follows meets the same failure and says it.
  }
  return count;
}

}  // namespace quillbox::cli
