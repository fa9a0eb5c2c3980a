// The text and JSON forms of exported days.
#include "cli/day_formats.h"

#include "cli/calendar_dates.h"
#include "cli/day_import.h"
#include "cli/json_string.h"
#include "cli/utf8_out.h"

namespace quillbox::cli {

namespace {

class TextFormat : public DayFormat {
 public:
  explicit TextFormat(OutputStream& out) : out_(out) {}

  void begin_day(std::string_view date) override {
    // From the second day on, the heading brings the empty line that parts it from the day before;
    // read_text takes that line off again on import.
    scratch_.assign(first_ ? "# " : "\n# ");
    first_ = false;
    append_glyphs_utf8(scratch_, date);
    scratch_ += "\n\n";
    out_.put(scratch_);
  }
  void line(std::string_view text) override {
    scratch_.clear();
    // A line that import could take for a heading, or for an escaped one, is escaped.
    if (needs_escape(text)) scratch_.push_back('\\');
    // The escape is judged on the stored bytes and undone by unescaped(): "#tag" goes out as
    // "\#tag" and comes back as "#tag".
    append_glyphs_utf8(scratch_, text);
    scratch_.push_back('\n');
    out_.put(scratch_);
  }
  void end_day() override {}
  void finish() override {}

 private:
  // Held by reference, so the stream must outlive the format.
  OutputStream& out_;
  std::string scratch_;
  bool first_ = true;
};

// Each call writes a fragment: begin_day leaves the "text" string open, line adds to it and
// end_day closes it, so the output is JSON only when they come in that order and finish comes
// last.
class JsonFormat : public DayFormat {
 public:
  explicit JsonFormat(OutputStream& out) : out_(out) {}

  void begin_day(std::string_view date) override {
    scratch_.assign(first_ ? "[\n{\"date\": \"" : ",\n{\"date\": \"");
    first_ = false;
    append_json_chars(scratch_, glyphs_utf8(date));
    const std::optional<CalendarDate> calendar = calendar_date(date);
    // Both branches begin with the quote that closes the date's string.
    scratch_ += calendar ? "\", \"iso\": \"" + iso_text(*calendar) + "\"" : "\", \"iso\": null";
    scratch_ += ", \"text\": \"";
    out_.put(scratch_);
    first_line_ = true;
  }
  void line(std::string_view text) override {
    scratch_.assign(first_line_ ? "" : "\\u000A");
    first_line_ = false;
    utf8_.clear();
    append_glyphs_utf8(utf8_, text);
    append_json_chars(scratch_, utf8_);
    out_.put(scratch_);
  }
  void end_day() override { out_.put("\"}"); }
  // With no day begun the opening bracket was never written, so the whole empty array goes out
  // here.
  void finish() override { out_.put(first_ ? "[]\n" : "\n]\n"); }

 private:
  OutputStream& out_;
  std::string scratch_;
  std::string utf8_;
  bool first_ = true;
  bool first_line_ = true;
};

}  // namespace

std::unique_ptr<DayFormat> text_format(OutputStream& out) {
  return std::make_unique<TextFormat>(out);
}

std::unique_ptr<DayFormat> json_format(OutputStream& out) {
  return std::make_unique<JsonFormat>(out);
}

}  // namespace quillbox::cli
