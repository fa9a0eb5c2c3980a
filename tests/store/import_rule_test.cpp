// The import rule over a table of days and imports: nothing when the day ends with the
// imported text, the rest when the import continues the day, else a line of its own; and the
// day's replay after the addition.
#include "store/import_rule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/day_text.h"

namespace quillbox {
namespace {

struct RuleCase {
  const char* name;
  std::string day;
  std::string keys;
  ImportAddition addition;
  std::string added;
  std::vector<Bytes> lines_after;
};

const std::string k80(80, 'a');

const std::vector<RuleCase> kCases = {
    {"an empty day gets the whole text",
     "",
     "abc\rdef",
     ImportAddition::rest,
     "abc\rdef",
     {"abc", "def"}},
    {"a day that ends with the text gets nothing",
     "old\rabc\rdef",
     "abc\rdef",
     ImportAddition::nothing,
     "",
     {"old", "abc", "def"}},
    {"the same text again gets nothing", "abc", "abc", ImportAddition::nothing, "", {"abc"}},
    {"typing that was corrected is the same text",
     "abx\x1d"
     "c",
     "abc",
     ImportAddition::nothing,
     "",
     {"abc"}},
    {"an empty import gets nothing", "abc", "", ImportAddition::nothing, "", {"abc"}},
    {"a day the import continues gets the rest, on a line of its own",
     "abc",
     "abc\rXYZ",
     ImportAddition::rest,
     "\rXYZ",
     {"abc", "XYZ"}},
    {"a day that ends with Enter gets the rest without another",
     "abc\r",
     "abc\rXYZ\rend",
     ImportAddition::rest,
     "XYZ\rend",
     {"abc", "XYZ", "end"}},
    {"a row that wrapped by itself gets the rest without an Enter",
     k80,
     k80 + "b",
     ImportAddition::rest,
     "b",
     {k80, "b"}},
    {"other text goes on a line of its own, never run on",
     "abc",
     "XYZ",
     ImportAddition::own_line,
     "\rXYZ",
     {"abc", "XYZ"}},
    {"a day that ends with Enter takes other text on the next line",
     "abc\r",
     "XYZ",
     ImportAddition::own_line,
     "XYZ",
     {"abc", "XYZ"}},
    {"a day the import holds only part of gets the import whole",
     "abc\rdef",
     "abc\rxyz",
     ImportAddition::own_line,
     "\rabc\rxyz",
     {"abc", "def", "abc", "xyz"}},
};

TEST(ImportRule, WhatADayGets) {
  for (const RuleCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const ImportKeys got = keys_to_import(c.day, c.keys);
    EXPECT_EQ(got.addition, c.addition);
    EXPECT_EQ(got.keys, c.added);
    EXPECT_EQ(day_lines(c.day + got.keys), c.lines_after);
    // Importing the same text once more adds nothing.
    EXPECT_EQ(keys_to_import(c.day + got.keys, c.keys).addition, ImportAddition::nothing);
  }
}

TEST(ImportRule, KeysOfRowsGiveTheRowsBack) {
  const std::vector<Bytes> rows = {"abc", "", k80, "after the wrap", std::string(79, 'x'), "z"};
  EXPECT_EQ(day_lines(keys_of_rows(rows)), rows);
}

}  // namespace
}  // namespace quillbox
