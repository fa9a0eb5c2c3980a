// The diary's two kinds of file: the date index and one day file per date, named by the date.
#pragma once

#include <string_view>

#include "console/bytes.h"

namespace quillbox {

inline constexpr std::string_view kIndexName = "qldates.lst";

// A day file holds the keys as they were typed, each as its KeyText, except Backspace: it is
// stored, and replayed, as byte 29, the cursor-left code.
inline constexpr char kLeft = 29;

// Whether a date names a file in the diary's own folder: it holds no "/" or "\" and no drive
// letter with its colon. A date that would name a path elsewhere names no day file at all.
bool names_file_in_diary_folder(std::string_view date);

// The system date in diary form, mm-dd-yy, from the console's mm-dd-yyyy.
Bytes diary_date(std::string_view today_text);

}  // namespace quillbox
