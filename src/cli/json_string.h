// JSON strings (RFC 8259) for the export's --json form.
#pragma once

#include <string>
#include <string_view>

namespace quillbox::cli {

// Appends the contents of a JSON string for a UTF-8 text, without the quotes around it:
// the quotation mark and the reverse solidus escaped with a reverse solidus, every control
// character (U+0000 to U+001F) as \u00XX; every other byte unchanged.
void append_json_chars(std::string& out, std::string_view utf8);

// The whole JSON string, quotes included.
std::string json_string(std::string_view utf8);

}  // namespace quillbox::cli
