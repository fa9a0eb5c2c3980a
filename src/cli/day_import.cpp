// Reading the text and JSON forms of an export.
#include "cli/day_import.h"

#include <algorithm>
#include <cstdint>

#include "basics/key_codes.h"
#include "cli/pasted_text.h"
#include "cli/typed_text.h"
#include "store/diary_names.h"
#include "text/cp437.h"
#include "text/text_screen.h"

namespace quillbox::cli {

namespace {

std::string at_line(std::size_t line, std::string_view what) {
  return "line " + std::to_string(line) + ": " + std::string(what);
}

std::string at_position(std::size_t position, std::string_view what) {
  return "position " + std::to_string(position) + ": " + std::string(what);
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// What was stored for characters code page 437 lacks, and how many were taken as '?'.
void add_notes(ImportResult& result, const PastedText& taken, bool replace_unknown) {
  for (std::string& line : plain_form_lines(taken)) {
    if (std::find(result.notes.begin(), result.notes.end(), line) == result.notes.end())
      result.notes.push_back(std::move(line));
  }
  if (replace_unknown) result.replaced += taken.unstorable_count;
}

// The refusals of a text that holds characters that cannot be stored, up to the listed number.
void add_unstorable(ImportResult& result, const PastedText& taken, std::string_view where) {
  for (std::string& line : unstorable_lines(taken, where)) {
    if (result.refusals.size() > kListedUnstorable) return;
    result.refusals.push_back(std::move(line));
  }
}

// The lines of a text: split at LF, a CR before it dropped; a final line end ends the last
// line (no empty line after it).
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // With no LF left, end is npos and substr takes the rest. "a\n\nb\n" gives a, an empty line
    // and b; an empty text gives no lines.
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// --- The text form -------------------------------------------------------------------------

// A Markdown heading: one to six "#" and a blank or the line's end.
bool is_heading(std::string_view line) {
  const std::size_t marks = line.find_first_not_of('#');
  const std::size_t count = marks == std::string_view::npos ? line.size() : marks;
  return count >= 1 && count <= 6 && (count == line.size() || line[count] == ' ');
}

// A heading's day: "# " and an item that names a day. Only a line after an empty line (or the
// first) can be a heading.
std::optional<Bytes> heading_date(std::string_view line) {
  if (!line.starts_with("# ")) return std::nullopt;
  Bytes date = date_of_word(line.substr(2));
  if (!names_day(date)) return std::nullopt;
  return date;
}

// One day of the text form being read: its date, the number of its first line, its lines.
struct TextDay {
  Bytes date;
  std::size_t first_line = 0;
  std::vector<std::string_view> lines;
};

ImportResult read_text(std::string_view raw, bool replace_unknown) {
  ImportResult result;
  const PastedText taken = take_pasted(raw, replace_unknown);
  add_notes(result, taken, replace_unknown);
  if (!replace_unknown && taken.unstorable_count > 0) {
    add_unstorable(result, taken, {});
    return result;
  }
  const std::string_view input = taken.text;
  std::vector<TextDay> days;
  const std::vector<std::string_view> lines = lines_of(input);
  bool after_empty = true;  // the line before was empty (or there was none)
  bool heading_just_read = false;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const std::string_view line = lines[n];
    const std::optional<Bytes> date = after_empty ? heading_date(line) : std::nullopt;
    if (!date && after_empty && is_heading(line)) {
      result.refusals.push_back(at_line(n + 1, "the heading names no day"));
      return result;
    }
    if (date) {
      // The empty line before a heading parts two days; it is no line of the day before.
      if (!days.empty() && !days.back().lines.empty()) days.back().lines.pop_back();
      days.push_back({*date, n + 2, {}});
      heading_just_read = true;
    } else if (days.empty()) {
      if (!line.empty()) {
        result.refusals.push_back(at_line(n + 1, "text before the first heading"));
        return result;
      }
    } else if (heading_just_read && line.empty()) {
      heading_just_read = false;  // the empty line under a heading
      ++days.back().first_line;
    } else {
      heading_just_read = false;
      days.back().lines.push_back(unescaped(line));
    }
    after_empty = line.empty();
  }
  for (TextDay& day : days) {
    std::string refusal;
    std::optional<Bytes> keys = keys_of_lines(day.lines, day.first_line, refusal);
    if (!keys) {
      result.refusals.push_back(refusal);
      result.days.clear();
      return result;
    }
    result.days.push_back({day.date, std::move(*keys)});
  }
  return result;
}

// --- The JSON form -------------------------------------------------------------------------

// A reader of RFC 8259 JSON enough for an export: strings in full (every escape, surrogate
// pairs), other values only passed over. Each reader returns false where the input is no JSON.
class Json {
 public:
  // A byte-order mark at the start is passed over; positions still count its bytes.
  explicit Json(std::string_view text) : text_(text) {
    if (text_.starts_with(kByteOrderMark)) at_ = kByteOrderMark.size();
  }

  std::size_t position() const { return at_ + 1; }
  // The position of the next character that is not a blank.
  std::size_t next_position() {
    blanks();
    return position();
  }
  bool at_end() {
    blanks();
    return at_ == text_.size();
  }
  bool take(char c) {
    blanks();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  bool next_is(char c) {
    blanks();
    return at_ < text_.size() && text_[at_] == c;
  }

  bool string(std::string& out) {
    if (!take('"')) return false;
    // Because the old content goes, a "date" or "text" member given twice keeps its last value.
    out.clear();
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return true;
      // The cast matters for UTF-8: where char is signed, bytes from 0x80 up would be negative and
      // be refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out.push_back(c);
      } else if (!escape(out)) {
        return false;
      }
    }
    return false;
  }

  // Any value, passed over.
  bool skip_value(int depth = 0) {
    // Each level of nesting is a recursive call, so the limit bounds the stack that an input can
    // use. The outermost value has depth 0; one at depth 65 is refused.
    if (depth > 64) return false;
    blanks();
    if (at_ == text_.size()) return false;
    const char c = text_[at_];
    if (c == '"') {
      std::string ignored;
      return string(ignored);
    }
    if (c == '[' || c == '{') return skip_container(depth);
    const std::size_t start = at_;
    while (at_ < text_.size() &&
           std::string_view("+-.0123456789eEtruefalsn").find(text_[at_]) != std::string_view::npos)
      ++at_;
    // Nothing taken means that no value starts here, which also refuses the comma before the
    // bracket in "[1,]".
    return at_ > start;
  }

 private:
  void blanks() {
    while (at_ < text_.size() &&
           std::string_view(" \t\r\n").find(text_[at_]) != std::string_view::npos)
      ++at_;
  }

  bool skip_container(int depth) {
    const char close = text_[at_] == '[' ? ']' : '}';
    ++at_;
    // An empty container has to be caught here, because the loop below demands a member first and
    // another after each comma.
    if (take(close)) return true;
    do {
      if (close == '}') {
        std::string key;
        if (!string(key) || !take(':')) return false;
      }
      if (!skip_value(depth + 1)) return false;
    } while (take(','));
    return take(close);
  }

  bool hex4(char32_t& value) {
    // at_ never passes the end of the text, so this subtraction cannot wrap around.
    if (text_.size() - at_ < 4) return false;
    value = 0;
    for (int k = 0; k < 4; ++k) {
      const char h = text_[at_++];
      const int digit = h >= '0' && h <= '9'   ? h - '0'
                        : h >= 'a' && h <= 'f' ? h - 'a' + 10
                        : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                               : -1;
      if (digit < 0) return false;
      value = value * 16 + static_cast<char32_t>(digit);
    }
    return true;
  }

  bool escape(std::string& out) {
    if (at_ == text_.size()) return false;
    const char c = text_[at_++];
    switch (c) {
      case '"':
      case '\\':
      case '/':
        out.push_back(c);
        return true;
      case 'b':
        out.push_back('\b');
        return true;
      case 'f':
        out.push_back('\f');
        return true;
      case 'n':
        out.push_back('\n');
        return true;
      case 'r':
        out.push_back('\r');
        return true;
      case 't':
        out.push_back('\t');
        return true;
      case 'u':
        return unicode_escape(out);
      default:
        return false;
    }
  }

  bool unicode_escape(std::string& out) {
    char32_t ch;
    if (!hex4(ch)) return false;
    // The second half of a surrogate pair cannot stand first; a first half has to be followed at
    // once by an escape for the second.
    if (ch >= 0xDC00 && ch <= 0xDFFF) return false;
    if (ch >= 0xD800 && ch <= 0xDBFF) {
      char32_t low;
      if (text_.substr(at_, 2) != "\\u") return false;
      at_ += 2;
      if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
      ch = 0x10000 + ((ch - 0xD800) << 10) + (low - 0xDC00);
    }
    append_utf8(out, ch);
    return true;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

// One {"date": ..., "text": ...} object, with "iso" (a string or null) beside them; any other
// member, or one given twice, is refused where it stands.
bool json_day(Json& json, std::string& date, std::string& text, std::string& refusal) {
  const std::size_t start = json.position();
  if (!json.take('{')) {
    refusal = at_position(json.position(), "not a {\"date\", \"text\"} object");
    return false;
  }
  bool has_date = false;
  bool has_text = false;
  bool has_iso = false;
  if (!json.take('}')) {
    do {
      std::string key;
      const std::size_t key_at = json.next_position();
      if (!json.string(key) || !json.take(':')) {
        refusal = at_position(json.position(), "not JSON");
        return false;
      }
      bool* seen = key == "date"   ? &has_date
                   : key == "text" ? &has_text
                   : key == "iso"  ? &has_iso
                                   : nullptr;
      if (!seen) {
        refusal = at_position(key_at, "the member \"" + key + "\" is none of a day's");
        return false;
      }
      if (*seen) {
        refusal = at_position(key_at, "the member \"" + key + "\" is given twice");
        return false;
      }
      *seen = true;
      std::string iso;
      const bool read = key == "iso" && json.next_is('n') ? json.skip_value()
                                                          : json.string(key == "date"   ? date
                                                                        : key == "text" ? text
                                                                                        : iso);
      if (!read) {
        refusal = at_position(json.position(), "not a JSON string");
        return false;
      }
    } while (json.take(','));
    if (!json.take('}')) {
      refusal = at_position(json.position(), "not JSON");
      return false;
    }
  }
  if (!has_date || !has_text) {
    refusal = at_position(start, "the object lacks its \"date\" or its \"text\"");
    return false;
  }
  return true;
}

// One object's date and text taken as pasted text; false when they hold characters that cannot
// be stored (listed in `result`).
bool take_json_day(const std::string& date, const std::string& text, std::size_t start,
                   bool replace_unknown, ImportResult& result, ImportedDay& day) {
  const std::string where = at_position(start, "");
  const PastedText taken_date = take_pasted(date, false);
  const PastedText taken_text = take_pasted(text, replace_unknown);
  add_notes(result, taken_date, replace_unknown);
  add_notes(result, taken_text, replace_unknown);
  bool whole = true;
  if (taken_date.unstorable_count > 0 || !names_day(date_of_word(taken_date.text))) {
    result.refusals.push_back(at_position(start, "the object's date names no day"));
    whole = false;
  }
  if (!replace_unknown && taken_text.unstorable_count > 0) {
    add_unstorable(result, taken_text, where);
    whole = false;
  }
  if (!whole) return false;
  day.date = date_of_word(taken_date.text);
  std::vector<std::string_view> lines = lines_of(taken_text.text);
  if (!taken_text.text.empty() && taken_text.text.back() == '\n') lines.emplace_back();
  std::string refusal;
  std::optional<Bytes> keys = keys_of_lines(lines, 1, refusal);
  if (!keys) {
    result.refusals.push_back(at_position(start, refusal));
    return false;
  }
  day.keys = std::move(*keys);
  return true;
}

ImportResult read_json(std::string_view input, bool replace_unknown) {
  ImportResult result;
  Json json(input);
  if (!json.take('[')) {
    result.refusals.push_back(
        at_position(json.position(), "no array of {\"date\", \"text\"} objects"));
    return result;
  }
  std::vector<ImportedDay> days;
  if (!json.take(']')) {
    do {
      const std::size_t start = json.position();
      std::string date;
      std::string text;
      std::string refusal;
      if (!json_day(json, date, text, refusal)) {
        result.refusals.push_back(refusal);
        return result;
      }
      ImportedDay day;
      if (take_json_day(date, text, start, replace_unknown, result, day)) {
        days.push_back(std::move(day));
      } else if (result.refusals.size() > kListedUnstorable) {
        return result;
      }
    } while (json.take(','));
    if (!json.take(']')) {
      result.refusals.push_back(at_position(json.position(), "not JSON"));
      return result;
    }
  }
  if (!json.at_end()) {
    result.refusals.push_back(at_position(json.position(), "more after the array"));
    return result;
  }
  if (result.refusals.empty()) result.days = std::move(days);
  return result;
}

}  // namespace

std::optional<Bytes> keys_of_lines(const std::vector<std::string_view>& lines,
                                   std::size_t first_line, std::string& refusal) {
  Bytes keys;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const std::size_t before = keys.size();
    if (auto refused = append_typed_keys(lines[n], keys, first_line + n)) {
      refusal = at_line(refused->line, refused->what);
      return std::nullopt;
    }
    const std::size_t length = keys.size() - before;
    const bool wraps_by_itself = length > 0 && length % TextScreen::kColumns == 0;
    if (n + 1 < lines.size() && !wraps_by_itself) keys.push_back(key::kEnter);
  }
  return keys;
}

bool needs_escape(std::string_view line) {
  return !line.empty() && (line.front() == '#' || line.front() == '\\');
}

std::string_view unescaped(std::string_view line) {
  if (line.size() >= 2 && line[0] == '\\' && (line[1] == '#' || line[1] == '\\'))
    line.remove_prefix(1);
  return line;
}

ImportResult read_export(std::string_view input, bool replace_unknown) {
  std::string_view body = input;
  if (body.starts_with(kByteOrderMark)) body.remove_prefix(kByteOrderMark.size());
  const std::size_t first = body.find_first_not_of(" \t\r\n");
  if (first != std::string_view::npos && (body[first] == '[' || body[first] == '{')) {
    return read_json(input, replace_unknown);
  }
  return read_text(input, replace_unknown);
}

}  // namespace quillbox::cli
