// Reading the text and JSON forms of an export.
#include "cli/day_import.h"

#include <cstdint>

#include "basics/key_codes.h"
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

// A date the diary can write: the form mm-dd-yy, naming a file in the folder.
bool writable_date(std::string_view date) {
  return is_date_form(date) && names_file_in_diary_folder(date);
}

// The lines of a text: split at LF, a CR before it dropped; a final line end ends the last
// line (no empty line after it).
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// --- The text form -------------------------------------------------------------------------

// A heading: "# " and a date. Only a line after an empty line (or the first) can be one.
std::optional<Bytes> heading_date(std::string_view line) {
  if (!line.starts_with("# ")) return std::nullopt;
  Bytes date = date_of_word(line.substr(2));
  if (!writable_date(date)) return std::nullopt;
  return date;
}

// One day of the text form being read: its date, the number of its first line, its lines.
struct TextDay {
  Bytes date;
  std::size_t first_line = 0;
  std::vector<std::string_view> lines;
};

ImportResult read_text(std::string_view input) {
  ImportResult result;
  std::vector<TextDay> days;
  const std::vector<std::string_view> lines = lines_of(input);
  bool after_empty = true;  // the line before was empty (or there was none)
  bool heading_just_read = false;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const std::string_view line = lines[n];
    const std::optional<Bytes> date = after_empty ? heading_date(line) : std::nullopt;
    if (date) {
      // The empty line before a heading parts two days; it is no line of the day before.
      if (!days.empty() && !days.back().lines.empty()) days.back().lines.pop_back();
      days.push_back({*date, n + 2, {}});
      heading_just_read = true;
    } else if (days.empty()) {
      if (!line.empty()) {
        result.refusal = at_line(n + 1, line.starts_with("# ") ? "the heading names no date"
                                                               : "text before the first heading");
        return result;
      }
    } else if (heading_just_read && line.empty()) {
      heading_just_read = false;  // the empty line under a heading
      ++days.back().first_line;
    } else {
      heading_just_read = false;
      days.back().lines.push_back(line);
    }
    after_empty = line.empty();
  }
  for (TextDay& day : days) {
    std::string refusal;
    std::optional<Bytes> keys = keys_of_lines(day.lines, day.first_line, refusal);
    if (!keys) {
      result.refusal = refusal;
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
  explicit Json(std::string_view text) : text_(text) {}

  std::size_t position() const { return at_ + 1; }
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
    out.clear();
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return true;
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

// One {"date": ..., "text": ...} object; other members are passed over.
bool json_day(Json& json, std::string& date, std::string& text, std::string& refusal) {
  const std::size_t start = json.position();
  if (!json.take('{')) {
    refusal = at_position(json.position(), "not a {\"date\", \"text\"} object");
    return false;
  }
  bool has_date = false;
  bool has_text = false;
  if (!json.take('}')) {
    do {
      std::string key;
      if (!json.string(key) || !json.take(':')) {
        refusal = at_position(json.position(), "not JSON");
        return false;
      }
      std::string* into = key == "date" ? &date : key == "text" ? &text : nullptr;
      const bool read = into ? json.string(*into) : json.skip_value();
      if (!read) {
        refusal = at_position(json.position(), into ? "not a JSON string" : "not JSON");
        return false;
      }
      has_date = has_date || key == "date";
      has_text = has_text || key == "text";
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

ImportResult read_json(std::string_view input) {
  ImportResult result;
  Json json(input);
  if (!json.take('[')) {
    result.refusal = at_position(json.position(), "no array of {\"date\", \"text\"} objects");
    return result;
  }
  std::vector<ImportedDay> days;
  if (!json.take(']')) {
    do {
      const std::size_t start = json.position();
      std::string date;
      std::string text;
      if (!json_day(json, date, text, result.refusal)) return result;
      const Bytes cp437_date = date_of_word(date);
      if (!writable_date(cp437_date)) {
        result.refusal = at_position(start, "the object's date names no date");
        return result;
      }
      std::string refusal;
      std::vector<std::string_view> lines = lines_of(text);
      if (!text.empty() && text.back() == '\n') lines.emplace_back();
      std::optional<Bytes> keys = keys_of_lines(lines, 1, refusal);
      if (!keys) {
        result.refusal = at_position(start, refusal);
        return result;
      }
      days.push_back({cp437_date, std::move(*keys)});
    } while (json.take(','));
    if (!json.take(']')) {
      result.refusal = at_position(json.position(), "not JSON");
      return result;
    }
  }
  if (!json.at_end()) {
    result.refusal = at_position(json.position(), "more after the array");
    return result;
  }
  result.days = std::move(days);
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

ImportResult read_export(std::string_view input) {
  const std::size_t first = input.find_first_not_of(" \t\r\n");
  if (first != std::string_view::npos && (input[first] == '[' || input[first] == '{')) {
    return read_json(input);
  }
  return read_text(input);
}

}  // namespace quillbox::cli
