// The names of the diary's days: which texts have a date's form, which name a file in the
// diary's own folder, and the system date in diary form.
#include "store/diary_names.h"

#include <gtest/gtest.h>

#include <string>

namespace quillbox {
namespace {

TEST(DiaryNames, TheFormOfADate) {
  struct Case {
    std::string text;
    bool date_form;
  };
  const Case cases[] = {
      {"12-25-93", true},   {"ab-cd-ef", true},  {"\x82\x82-01-93", true}, {"--------", true},
      {"12-25x93", false},  {"12x25-93", false}, {"1225-93-", false},      {"12-25-9", false},
      {"12-25-933", false}, {"", false},         {"12/25/93", false},      {"12-25-93 ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(is_date_form(c.text), c.date_form);
  }
}

TEST(DiaryNames, ADateNamesAFileInTheFolderOnly) {
  struct Case {
    std::string date;
    bool in_folder;
  };
  const Case cases[] = {
      {"12-25-93", true},   {"c-25-93:", true},  {"12/25/93", false}, {"..-..-/x", false},
      {"12\\25-93", false}, {"c:-25-93", false}, {":c-25-93", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    EXPECT_EQ(names_file_in_diary_folder(c.date), c.in_folder);
  }
}

TEST(DiaryNames, TheSystemDateInDiaryForm) {
  EXPECT_EQ(diary_date("12-25-1993"), "12-25-93");
  EXPECT_EQ(diary_date("01-02-2027"), "01-02-27");
}

}  // namespace
}  // namespace quillbox
