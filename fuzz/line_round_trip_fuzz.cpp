// Lines written with write_line come back from read_item. The input is cut into texts at each
// byte 255; a text's first byte chooses its form: plain (kept when read_item gives it back
// unchanged: no comma, double quote at the start, line end, byte 0 or 26, and no blank at its
// start or end) or quoted (in double quotes: any text without a double quote, byte 0 or 26).
// Texts of neither form are left out. Property: the items read are the texts, in order, and
// then the file is at its end.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "basics/run_error.h"
#include "files/files.h"
#include "support/temp_folder.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

const std::string& work_dir() {
  static const quillbox::support::TempFolder folder("quillbox-lines-fuzz");
  return folder.path();
}

bool never_in_a_line(char c) {
  return c == '\0' || c == '\x1a';
}

bool plain_form(const std::string& text) {
  if (text.empty()) return true;
  for (char c : text) {
    if (never_in_a_line(c) || c == ',' || c == '\r' || c == '\n') return false;
  }
  const char first = text.front();
  return first != ' ' && first != '\t' && first != '"' && text.back() != ' ';
}

bool quoted_form(const std::string& text) {
  for (char c : text) {
    if (never_in_a_line(c) || c == '"') return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> texts;
  std::vector<bool> quoted;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= size; ++i) {
    if (i < size && data[i] != 255) continue;
    if (i > start) {
      const bool quote = (data[start] & 1) != 0;
      std::string text(reinterpret_cast<const char*>(data + start + 1), i - start - 1);
      if (quote ? quoted_form(text) : plain_form(text)) {
        texts.push_back(std::move(text));
        quoted.push_back(quote);
      }
    }
    start = i + 1;
  }

  quillbox::Files files(work_dir());
  files.open_file("o", 1, "lines.dat");
  for (std::size_t i = 0; i < texts.size(); ++i)
    files.write_line(1, quoted[i] ? "\"" + texts[i] + "\"" : texts[i]);
  files.close_file(1);

  files.open_file("i", 1, "lines.dat");
  for (const std::string& text : texts) {
    require(!files.at_end(1));
    require(files.read_item(1) == text);
  }
  require(files.at_end(1));
  files.close_file(1);
  return 0;
}
