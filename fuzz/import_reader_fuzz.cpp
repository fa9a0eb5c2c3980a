// Fuzzes the reader of `quillbox import` (the text form and the JSON form) on arbitrary input.
// Properties: the input is either read into days or refused with a message that says where
// ("line N: ..." or "position N: ...", N from 1), never both; every day read has a date of the
// form mm-dd-yy that names a file in the diary's folder, and keys that are only characters that
// can stand in a day's text, Enter and Tab; and line ends written as CR LF instead of LF read
// as the same days (or are refused as well).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cli/day_import.h"
#include "store/diary_names.h"
#include "store/key_replay.h"

namespace {

using quillbox::cli::ImportResult;

void require(bool condition) {
  if (!condition) std::abort();
}

// "line N: " or "position N: " with N at least 1.
bool says_where(const std::string& refusal) {
  std::string_view rest = refusal;
  if (rest.starts_with("line ")) {
    rest.remove_prefix(5);
  } else if (rest.starts_with("position ")) {
    rest.remove_prefix(9);
  } else {
    return false;
  }
  std::size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9')
    ++digits;
  return digits > 0 && rest[0] != '0' && rest.substr(digits).starts_with(": ");
}

void check(const ImportResult& result) {
  if (!result.refusal.empty()) {
    require(result.days.empty());
    require(says_where(result.refusal));
    return;
  }
  for (const quillbox::cli::ImportedDay& day : result.days) {
    require(quillbox::is_date_form(day.date));
    require(quillbox::names_file_in_diary_folder(day.date));
    for (const char c : day.keys) {
      const auto byte = static_cast<std::uint8_t>(c);
      require(byte == 13 || byte == 9 || quillbox::can_stand_in_text(byte));
    }
  }
}

bool same_days(const ImportResult& a, const ImportResult& b) {
  if (a.refusal.empty() != b.refusal.empty() || a.days.size() != b.days.size()) return false;
  for (std::size_t i = 0; i < a.days.size(); ++i) {
    if (a.days[i].date != b.days[i].date || a.days[i].keys != b.days[i].keys) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const ImportResult result = quillbox::cli::read_export(input);
  check(result);
  // The same input with CR LF line ends (where it has no CR of its own).
  if (input.find('\r') == std::string::npos && input.find('\n') != std::string::npos) {
    std::string crlf;
    for (const char c : input) {
      if (c == '\n') crlf.push_back('\r');
      crlf.push_back(c);
    }
    const ImportResult again = quillbox::cli::read_export(crlf);
    check(again);
    require(same_days(result, again));
  }
  return 0;
}
