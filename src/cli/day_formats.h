// The forms in which days are exported: plain text with a heading per day (Markdown readers show
// each day as a heading), and one JSON array of {"date", "text"} objects.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "cli/output_stream.h"

namespace quillbox::cli {

// Writes days one line at a time, so that a day of any length costs no memory. Dates and
// lines are code page 437 bytes; they are written as UTF-8.
class DayFormat {
 public:
  virtual ~DayFormat() = default;
  virtual void begin_day(std::string_view date) = 0;
  virtual void line(std::string_view text) = 0;
  virtual void end_day() = 0;
  // After the last day (also when there was none).
  virtual void finish() = 0;
};

// "# DATE", an empty line, the day's lines; one empty line between days. A line that begins
// with "#" or "\\" gets a backslash before it, as Markdown escapes it.
std::unique_ptr<DayFormat> text_format(OutputStream& out);

// [{"date": "12-25-93", "iso": "1993-12-25", "text": "line\u000Aline"}, ...], one day to a
// line; "iso" is null for an item that is no calendar date.
std::unique_ptr<DayFormat> json_format(OutputStream& out);

}  // namespace quillbox::cli
