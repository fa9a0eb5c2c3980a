// Screen dumps and golden screens.
#include "support/screen_text.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "support/temp_folder.h"
#include "text/cp437.h"

#ifndef QUILLBOX_GOLDEN_DIR
// Turns a TextScreen into plain text that tests can compare and print. Glyphs go from code page
// 437 to UTF-8 and attributes to one letter each; screen_dump joins both views with a cursor line,
// and compare_with_golden either stores that dump or compares it with the stored one. The fallback
// folder set here is a relative path, so it is looked up from the working directory.
#define QUILLBOX_GOLDEN_DIR "tests/golden"
#endif

namespace quillbox::support {

std::string row_text(const TextScreen& screen, int row) {
  std::string out;
  for (int column = 1; column <= TextScreen::kColumns; ++column) {
    append_utf8(out, cp437_to_unicode(screen.cell(row, column).ch));
  }
  return out;
}

std::string text_at(const TextScreen& screen, int row, int column, int length) {
  std::string out;
  // A length that runs past the row is cut at its end: column 78 with length 5 reads columns 78,
  // 79 and 80.
  for (int c = column; c < column + length && c <= TextScreen::kColumns; ++c) {
    append_utf8(out, cp437_to_unicode(screen.cell(row, c).ch));
  }
  return out;
}

std::string row_colours(const TextScreen& screen, int row) {
  std::string out;
  for (int column = 1; column <= TextScreen::kColumns; ++column) {
    // The whole byte must match: 0x0F differs from 0x07 in brightness alone and still gives '?'.
    switch (screen.cell(row, column).attr) {
      case 0x07:
        out += '.';
        break;
      case 0x0C:
        out += 'r';
        break;
      case 0x04:
        out += 'R';
        break;
      case 0x03:
        out += 'c';
        break;
      case 0x0B:
        out += 'C';
        break;
      case 0x3C:
        out += 'x';
        break;
      case 0x00:
        out += 'b';
        break;
      default:
        out += '?';
        break;
    }
  }
  return out;
}

std::string screen_dump(const TextScreen& screen) {
  std::ostringstream out;
  for (int row = 1; row <= TextScreen::kRows; ++row)
    out << row_text(screen, row) << "|\n";
  out << "--\n";
  for (int row = 1; row <= TextScreen::kRows; ++row)
    out << row_colours(screen, row) << "\n";
  DisplayCursor c = screen.display_cursor();
  out << "cursor " << c.row << "," << c.column << (c.visible ? " shown " : " hidden ") << c.start
      << "-" << c.stop << "\n";
  return out.str();
}

std::string compare_with_golden(const TextScreen& screen, const std::string& name) {
  const std::string path = std::string(QUILLBOX_GOLDEN_DIR) + "/" + name + ".screen";
  const std::string actual = screen_dump(screen);
  const char* update = std::getenv("QUILLBOX_UPDATE_SCREENS");
  // Updating returns before the old file is read, and its empty result counts as a match.
  if (update && std::string(update) == "1") {
    write_file(path, actual);
    return {};
  }
  // read_file gives an empty string for a missing file, so without this test each line would be
  // listed as a difference.
  if (!std::filesystem::exists(path)) return "no golden screen " + path + "; actual:\n" + actual;
  const std::string expected = read_file(path);
  if (expected == actual) return {};
  // Line by line, so that the difference reads as rows.
  std::istringstream e(expected), a(actual);
  std::string el, al, diff = "screen differs from " + path + ":\n";
  for (int line = 1;; ++line) {
    // Both streams are read before the end test, so the loop runs on to the end of the longer
    // text.
    const bool more_expected = static_cast<bool>(std::getline(e, el));
    const bool more_actual = static_cast<bool>(std::getline(a, al));
    if (!more_expected && !more_actual) break;
    // A getline on a stream already at its end leaves the old line in the string; clearing it
    // makes a missing line compare as empty.
    if (!more_expected) el.clear();
    if (!more_actual) al.clear();
    if (el != al) {
      diff += "line " + std::to_string(line) + "\n  want: " + el + "\n  got:  " + al + "\n";
    }
  }
  // Texts that differ just in a final newline add no line entry, but the heading alone keeps the
  // result non-empty.
  return diff;
}

}  // namespace quillbox::support
