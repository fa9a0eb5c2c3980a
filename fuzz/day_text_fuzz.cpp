// Any day file read as the text of a day, as export and search read it. Properties: the lines
// are the same whatever pieces the file arrives in; no line is longer than the screen's 80
// columns or ends in a blank, none holds byte 0 or 255, the last is not empty; and the lines
// written as UTF-8 hold no control character.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cli/utf8_out.h"
#include "store/day_text.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

std::vector<quillbox::Bytes> lines_in_pieces(std::string_view file, std::size_t piece) {
  std::vector<quillbox::Bytes> lines;
  quillbox::DayText text([&lines](std::string_view line) { lines.emplace_back(line); });
  for (std::size_t at = 0; at < file.size(); at += piece)
    text.replay(file.substr(at, piece));
  text.finish();
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = 1 + data[0] % 97;
  const std::string_view file(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::vector<quillbox::Bytes> lines = quillbox::day_lines(file);
  check(lines_in_pieces(file, piece) == lines);
  check(lines.empty() || !lines.back().empty());
  for (const quillbox::Bytes& line : lines) {
    check(line.size() <= 80);
    check(line.empty() || line.back() != ' ');
    check(line.find('\0') == std::string::npos && line.find('\xff') == std::string::npos);
    for (const char c : quillbox::glyphs_utf8(line)) {
      const auto byte = static_cast<unsigned char>(c);
      check(byte >= 0x20 && byte != 0x7f);
    }
  }
  return 0;
}
