// Day-file names, the form of a date and the diary form of the system date.
#include "store/diary_names.h"

#include "basics/run_error.h"
#include "files/file_names.h"

namespace quillbox {

// Tests on the form of names and index items, where names_day builds on
// names_file_in_diary_folder, and diary_date shortens a console date to the form that is_date_form
// accepts.
bool is_date_form(std::string_view text) {
  return text.size() == 8 && text[2] == '-' && text[5] == '-';
}

bool is_hidden_day_name(std::string_view name) {
  // The exact length comes first, so that the substr below cannot start past the end and throw.
  if (name.size() != kHiddenDayHashCharacters + kHiddenDayEnd.size()) return false;
  if (name.substr(kHiddenDayHashCharacters) != kHiddenDayEnd) return false;
  for (const char c : name.substr(0, kHiddenDayHashCharacters)) {
    if (!((c >= 'a' && c <= 'z') || (c >= '2' && c <= '7'))) return false;
  }
  return true;
}

// "01-0" passes; "1-1" fails, its dash standing at index 1, and "01-01-93" is already whole.
bool is_cut_short_date(std::string_view item) {
  if (item.empty() || item.size() >= 8) return false;
  for (std::size_t i = 0; i < item.size(); ++i) {
    const bool dash_place = i == 2 || i == 5;
    const char c = item[i];
    if (dash_place ? c != '-' : (c < '0' || c > '9')) return false;
  }
  return true;
}

bool names_file_in_diary_folder(std::string_view date) {
  if (date.find('/') != std::string_view::npos) return false;
  if (date.find('\\') != std::string_view::npos) return false;
  // Only a colon in second place counts, as in "C:x".
  if (date.size() >= 2 && date[1] == ':') return false;
  return true;
}

bool names_day(std::string_view item) {
  if (item.empty() || item.size() > kLongestIndexItem) return false;
  if (item.find_first_of("\r\n") != std::string_view::npos) return false;
  if (!names_file_in_diary_folder(item)) return false;
  try {
    // The formed name is dropped: only whether form_name raises matters.
    form_name(item, "/");
  } catch (const RunError&) {
    return false;
  }
  return true;
}

Bytes diary_date(std::string_view today_text) {
  // "01-01-1993" gives "01-01-" and then "93".
  Bytes date(today_text.substr(0, 6));
  if (today_text.size() >= 2) date += today_text.substr(today_text.size() - 2);
  return date;
}

}  // namespace quillbox
