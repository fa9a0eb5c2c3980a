// The JSON string encoder: only what RFC 8259 requires to be escaped is escaped.
#include "cli/json_string.h"

namespace quillbox::cli {

void append_json_chars(std::string& out, std::string_view utf8) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (byte < 0x20) {
      out += "\\u00";
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0x0F]);
    } else {
      out.push_back(c);
    }
  }
}

std::string json_string(std::string_view utf8) {
  std::string out = "\"";
  append_json_chars(out, utf8);
  out.push_back('"');
  return out;
}

}  // namespace quillbox::cli
