// Fuzzes the file name rules: any bytes are either refused with 52, 64 or 68 or formed into a
// program path of at most 129 characters, in capitals, whose every part fits 8.3.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "basics/run_error.h"
#include "files/file_names.h"

namespace {

// Splits at the first dot: without one the whole part must be 1 to 8 characters, with one both
// sides must be non-empty, so "A." and ".TXT" fail.
bool fits_short_name(std::string_view part) {
  std::size_t dot = part.find('.');
  if (dot == std::string_view::npos) return !part.empty() && part.size() <= 8;
  std::string_view extension = part.substr(dot + 1);
  // The length test alone would pass "A.B.C", whose extension "B.C" has three characters; the
  // search for a second dot rejects it.
  return dot >= 1 && dot <= 8 && !extension.empty() && extension.size() <= 3 &&
         extension.find('.') == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view name(reinterpret_cast<const char*>(data), size);
  quillbox::FormedName formed;
  try {
    formed = quillbox::form_name(name, "/work/main");
  } catch (const quillbox::RunError& e) {
    int n = e.number();
    if (n != quillbox::err::bad_file_name_or_number && n != quillbox::err::bad_file_name &&
        n != quillbox::err::device_unavailable) {
      std::abort();
    }
    return 0;
  }
  const std::string& path = formed.program_path;
  // The prefix check also rules out a path shorter than three characters, so substr(3) below
  // cannot throw.
  if (path.size() > 129 || path.compare(0, 3, "C:\\") != 0) std::abort();
  if (formed.host_path.empty() || formed.host_path[0] != '/') std::abort();
  for (char c : path) {
    if (c >= 'a' && c <= 'z') std::abort();
  }
  std::string_view rest = std::string_view(path).substr(3);
  while (!rest.empty()) {
    std::size_t end = rest.find('\\');
    // For the last part `end` is npos and substr takes all that remains, so it is checked before
    // the break. A doubled backslash gives an empty part, which aborts.
    if (!fits_short_name(rest.substr(0, end))) std::abort();
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return 0;
}
