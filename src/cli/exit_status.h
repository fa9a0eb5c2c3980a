// The exit statuses of the program, named once. The diary itself ends with 0 at every end that
// it controls; the commands and answers of the command line end with these.
#pragma once

namespace quillbox::cli {

// Everything asked for was done (search: a line was found).
inline constexpr int kStatusDone = 0;
// Part of what was asked could not be done: a day or the index could not be read, an answer
// could not be written, the terminal is none the diary can run on, a day is open in another
// diary, a day could not be stored. Search: no line was found.
inline constexpr int kStatusPartly = 1;
inline constexpr int kSearchNoneFound = 1;
// Refused before anything was done, or failed as a whole: a command line or an input that is
// refused, a folder that is none, output that could not be written; search: any error.
inline constexpr int kStatusFailed = 2;

}  // namespace quillbox::cli
