// The names of the diary's files: the date index, one day file per date, named by the date, and
// a locked diary's key file.
#pragma once

#include <cstddef>
#include <string_view>

#include "basics/bytes.h"

namespace quillbox {

inline constexpr std::string_view kIndexName = "qldates.lst";
// The key file of a locked diary (lock/diary_key.h holds its form).
inline constexpr std::string_view kKeyFileName = "QLPASS.KEY";

// What the diary says of a locked diary's file that fails its check.
inline constexpr std::string_view kChangedFileWords =
    "This day's file has been changed and cannot be read.";

// The longest name a day file can have in the folder: eight characters, a dot and three.
inline constexpr std::size_t kLongestDayName = 12;

// The longest index item that still names a day: the longest text the diary holds (255
// bytes), which the name rules cut to a day file's name (01-01-93.ABCD opens 01-01-93.ABC), as
// they cut a date typed at the prompt.
inline constexpr std::size_t kLongestIndexItem = 255;

// Whether a text has the form of a date: eight characters with "-" as the 3rd and 6th.
bool is_date_form(std::string_view text);

// Whether a date names a file in the diary's own folder: it holds no "/" or "\" and no drive
// letter with its colon. A date that would name a path elsewhere names no day file at all.
bool names_file_in_diary_folder(std::string_view date);

// The system date in diary form, mm-dd-yy, from the console's mm-dd-yyyy.
Bytes diary_date(std::string_view today_text);

}  // namespace quillbox
