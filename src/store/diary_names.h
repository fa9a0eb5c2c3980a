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
// What the diary says of a locked diary's day file that is older than its index says.
inline constexpr std::string_view kOlderFileWords =
    "This day's file is older than the diary's index and cannot be read.";
// What the diary says once of a locked day whose last save a crash cut short (it is dropped).
inline constexpr std::string_view kTornSaveWords =
    "The end of this day's last save was cut short by a crash.";
// What the diary says of a locked diary's index that fails its check.
inline constexpr std::string_view kChangedIndexWords =
    "The date list has been changed and cannot be read.";

// The longest name a day file can have in the folder: eight characters, a dot and three.
inline constexpr std::size_t kLongestDayName = 12;

// The longest index item that still names a day: the longest text the diary holds (255
// bytes), which the name rules cut to a day file's name (01-01-93.ABCD opens 01-01-93.ABC), as
// they cut a date typed at the prompt.
inline constexpr std::size_t kLongestIndexItem = 255;

// A locked diary's day file bears a hidden name instead (lock/hidden_names.h): this many
// characters of lower-case base 32 ("a" to "z", "2" to "7") and this end, a form that no date
// and no day file of a plain diary can take (it is longer than kLongestDayName).
inline constexpr std::size_t kHiddenDayHashCharacters = 32;
inline constexpr std::string_view kHiddenDayEnd = ".qld";
static_assert(kHiddenDayHashCharacters + 4 > kLongestDayName);

// Whether a name of the folder has the form of a hidden day name.
bool is_hidden_day_name(std::string_view name);

// Whether a text has the form of a date: eight characters with "-" as the 3rd and 6th.
bool is_date_form(std::string_view text);

// Whether an index item is the start of a date that a crash cut short: fewer than eight
// characters, each what a date holds at its place (a digit, or "-" as the 3rd and 6th).
bool is_cut_short_date(std::string_view item);

// Whether a date names a file in the diary's own folder: it holds no "/" or "\" and no drive
// letter with its colon. A date that would name a path elsewhere names no day file at all.
bool names_file_in_diary_folder(std::string_view date);

// Whether an item can name a day of the index: not empty, at most kLongestIndexItem bytes, no
// line end, naming a file in the folder that the name rules accept. A date is one; so is an
// item of a hand-made index such as "abc".
bool names_day(std::string_view item);

// The system date in diary form, mm-dd-yy, from the console's mm-dd-yyyy.
Bytes diary_date(std::string_view today_text);

}  // namespace quillbox
