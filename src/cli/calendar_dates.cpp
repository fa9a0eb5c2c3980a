// Dates of the index on the calendar.
#include "cli/calendar_dates.h"

#include <cstdio>

namespace quillbox::cli {

namespace {

// The number that two or four digits make; nothing for anything else.
std::optional<int> number(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    // Callers pass two or four digits, so the value stays at or below 9999 and cannot overflow; a
    // sign or blank has already been refused.
    value = value * 10 + (c - '0');
  }
  return value;
}

// Century years are leap only when 400 divides them: 2000 is, 1900 is not.
bool is_leap(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1..12, as it indexes the table.
int days_in(int year, int month) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

std::optional<CalendarDate> checked(int year, int month, int day) {
  // The month is tested first, so that days_in is never reached with one outside its table.
  if (month < 1 || month > 12 || day < 1 || day > days_in(year, month)) return std::nullopt;
  return CalendarDate{year, month, day};
}

}  // namespace

std::optional<CalendarDate> calendar_date(std::string_view item) {
  // The length is tested before the dashes, which keeps every index below within the item.
  if (item.size() != 8 || item[2] != '-' || item[5] != '-') return std::nullopt;
  const std::optional<int> month = number(item.substr(0, 2));
  const std::optional<int> day = number(item.substr(3, 2));
  const std::optional<int> yy = number(item.substr(6, 2));
  if (!month || !day || !yy) return std::nullopt;
  // The century is settled before the day is checked, since February depends on it: 02-29-00
  // becomes 2000 and passes, 02-29-93 fails.
  return checked(*yy >= 80 ? 1900 + *yy : 2000 + *yy, *month, *day);
}

std::optional<CalendarDate> calendar_date_argument(std::string_view text) {
  // Ten characters against eight: no text can fit both forms.
  if (text.size() == 10 && text[4] == '-' && text[7] == '-') {
    const std::optional<int> year = number(text.substr(0, 4));
    const std::optional<int> month = number(text.substr(5, 2));
    const std::optional<int> day = number(text.substr(8, 2));
    if (!year || !month || !day) return std::nullopt;
    return checked(*year, *month, *day);
  }
  return calendar_date(text);
}

std::string iso_text(const CalendarDate& date) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
  return text;
}

}  // namespace quillbox::cli
