// Fuzzes the reader of what export writes, text and JSON, on arbitrary input: it always ends;
// a refused input gives no day; every day it reads names a day and holds only keys the diary
// stores as typed (characters that show, Enter, tab); and a text export of the days it read is
// read back to the same days' text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cli/day_import.h"
#include "cli/utf8_out.h"
#include "store/day_text.h"
#include "store/diary_names.h"
#include "store/key_replay.h"

namespace {

// The text form of the days, as export writes it.
std::string text_export(const std::vector<quillbox::cli::ImportedDay>& days) {
  std::string out;
  for (const quillbox::cli::ImportedDay& day : days) {
    out += out.empty() ? "# " : "\n# ";
    quillbox::cli::append_glyphs_utf8(out, day.date);
    out += "\n\n";
    for (const quillbox::Bytes& line : quillbox::day_lines(day.keys)) {
      if (quillbox::cli::needs_escape(line)) out += '\\';
      quillbox::cli::append_glyphs_utf8(out, line);
      out += '\n';
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  for (const bool replace_unknown : {false, true}) {
    const quillbox::cli::ImportResult result = quillbox::cli::read_export(input, replace_unknown);
    if (!result.refusals.empty() && !result.days.empty()) std::abort();
    for (const quillbox::cli::ImportedDay& day : result.days) {
      if (!quillbox::names_day(day.date)) std::abort();
      for (char key : day.keys) {
        const auto byte = static_cast<std::uint8_t>(key);
        if (byte != 13 && byte != 9 && !quillbox::can_stand_in_text(byte)) std::abort();
      }
    }
    const quillbox::cli::ImportResult again = quillbox::cli::read_export(text_export(result.days));
    if (!again.refusals.empty() || again.days.size() != result.days.size()) std::abort();
    for (std::size_t d = 0; d < again.days.size(); ++d) {
      if (again.days[d].date != result.days[d].date) std::abort();
      if (quillbox::day_lines(again.days[d].keys) != quillbox::day_lines(result.days[d].keys))
        std::abort();
    }
  }
  return 0;
}
