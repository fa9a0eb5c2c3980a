// What an import adds to a day that may already hold text, by the day's replayed text (its
// lines as the writer saw them): a day whose text already ends with the imported text gets
// nothing; a day whose text the import continues (the import holds more) gets only the rest;
// any other day gets the imported text on a line of its own, an Enter first when the day's
// text does not end at the start of a line. A day file that holds the first of the import's very
// keys (an import cut short part-way) gets the rest of them. So importing the same text twice
// changes nothing, and no imported line runs on from the day's last one.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "basics/bytes.h"

namespace quillbox {

enum class ImportAddition : std::uint8_t {
  nothing,   // the day already ends with the imported text
  rest,      // the import continues the day's text: only what it holds beyond it
  own_line,  // the imported text whole, on a line of its own
};

struct ImportKeys {
  ImportAddition addition = ImportAddition::own_line;
  Bytes keys;  // what to append to the day file
};

// The keys to append to a day file holding `day_bytes` for an import whose keys are `keys`.
ImportKeys keys_to_import(std::string_view day_bytes, std::string_view keys);

// The keys that give rows back when replayed: each row's bytes, and an Enter between rows,
// except after a row of a multiple of 80 characters, which wraps by itself.
Bytes keys_of_rows(std::span<const Bytes> rows);

}  // namespace quillbox
