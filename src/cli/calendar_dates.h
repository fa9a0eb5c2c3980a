// The diary's dates on the calendar: an index item of the form mm-dd-yy that names a real day,
// its two-digit year read as 1980..2079 (80..99 the 1900s, 00..79 the 2000s). Any other item
// (a date of another form, a hand-made item such as "abc", 02-30-93) is no calendar date.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillbox::cli {

struct CalendarDate {
  int year = 0;  // with its century
  int month = 0;
  int day = 0;
  auto operator<=>(const CalendarDate&) const = default;
};

// The calendar date of an item (code page 437 bytes), when it is one.
std::optional<CalendarDate> calendar_date(std::string_view item);

// A date given on the command line (--from, --to): mm-dd-yy as the diary writes it, or
// yyyy-mm-dd with its century.
std::optional<CalendarDate> calendar_date_argument(std::string_view text);

// "1993-12-25".
std::string iso_text(const CalendarDate& date);

}  // namespace quillbox::cli
