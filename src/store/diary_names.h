// The names of the diary's files: the date index and one day file per date, named by the date.
#pragma once

#include <cstddef>
#include <string_view>

#include "console/bytes.h"

namespace quillbox {

inline constexpr std::string_view kIndexName = "qldates.lst";

// The longest name a day file can have in the folder: eight characters, a dot and three.
inline constexpr std::size_t kLongestDayName = 12;

// Whether a text has the form of a date: eight characters with "-" as the 3rd and 6th.
bool is_date_form(std::string_view text);

// Whether a date names a file in the diary's own folder: it holds no "/" or "\" and no drive
// letter with its colon. A date that would name a path elsewhere names no day file at all.
bool names_file_in_diary_folder(std::string_view date);

// The system date in diary form, mm-dd-yy, from the console's mm-dd-yyyy.
Bytes diary_date(std::string_view today_text);

}  // namespace quillbox
