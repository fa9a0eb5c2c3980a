// The screen as text for the tests: rows in UTF-8, colours as one letter a cell, and golden
// screens kept in files under tests/golden/.
#pragma once

#include <string>
#include <vector>

#include "text/text_screen.h"

namespace quillbox::support {

// Row `row` (1..25) as UTF-8 text, 80 characters, the cells' code page 437 glyphs.
std::string row_text(const TextScreen& screen, int row);

// `length` cells of row `row` from `column` (1-based), as UTF-8 text.
std::string text_at(const TextScreen& screen, int row, int column, int length);

// Row `row`'s attributes, one letter a cell: . 07 white on black, r 0C bright red, R 04 red,
// c 03 cyan, C 0B bright cyan, x 3C bright red on cyan, b 00 black on black; any other
// attribute shows as '?'.
std::string row_colours(const TextScreen& screen, int row);

// The whole screen: 25 text rows, a line "--", 25 colour rows, and the cursor line.
std::string screen_dump(const TextScreen& screen);

// Compares the screen with the golden file tests/golden/<name>.screen. With the environment
// variable QUILLBOX_UPDATE_SCREENS=1 the file is (re)written instead. Returns an empty string
// when they match, else a readable difference.
std::string compare_with_golden(const TextScreen& screen, const std::string& name);

}  // namespace quillbox::support
