// The import rule: the day's replayed lines beside the import's.
#include "store/import_rule.h"

#include <algorithm>

#include "store/day_text.h"
#include "text/text_screen.h"

namespace quillbox {

namespace {

constexpr char kEnter = 13;

// The lines of a day file and whether the next character would start a line of its own.
struct Replayed {
  std::vector<Bytes> lines;
  bool at_line_start = true;
};

Replayed replayed(std::string_view bytes) {
  Replayed day;
  DayText text([&day](std::string_view line) { day.lines.emplace_back(line); });
  text.replay(bytes);
  text.finish();
  day.at_line_start = text.at_line_start();
  return day;
}

}  // namespace

Bytes keys_of_rows(std::span<const Bytes> rows) {
  Bytes keys;
  for (std::size_t n = 0; n < rows.size(); ++n) {
    keys += rows[n];
    const std::size_t length = rows[n].size();
    const bool wraps_by_itself = length > 0 && length % TextScreen::kColumns == 0;
    if (n + 1 < rows.size() && !wraps_by_itself) keys.push_back(kEnter);
  }
  return keys;
}

ImportKeys keys_to_import(std::string_view day_bytes, std::string_view keys) {
  const Replayed day = replayed(day_bytes);
  const std::vector<Bytes> imported = day_lines(keys);
  const std::vector<Bytes>& have = day.lines;
  if (imported.size() <= have.size() &&
      std::equal(imported.begin(), imported.end(),
                 have.end() - static_cast<long>(imported.size()))) {
    return {ImportAddition::nothing, {}};
  }
  ImportKeys result;
  // The day holds the first of these very keys (an import cut short): the rest of them.
  if (!day_bytes.empty() && keys.starts_with(day_bytes)) {
    result.addition = ImportAddition::rest;
    result.keys = keys.substr(day_bytes.size());
    return result;
  }
  if (!day.at_line_start) result.keys.push_back(kEnter);
  if (have.empty()) {
    result.addition = ImportAddition::rest;
    result.keys += keys;
    return result;
  }
  const bool continues =
      have.size() < imported.size() && std::equal(have.begin(), have.end(), imported.begin());
  if (continues) {
    result.addition = ImportAddition::rest;
    result.keys += keys_of_rows(std::span<const Bytes>(imported).subspan(have.size()));
  } else {
    result.addition = ImportAddition::own_line;
    result.keys += keys;
  }
  return result;
}

}  // namespace quillbox
