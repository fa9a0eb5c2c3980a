// The screen on a terminal of 24 rows: what the renderer makes such a terminal show, against
// the screen's rows it should show (1 to 24 while row 25 is blank, else 2 to 25).
#pragma once

#include <string>

#include "text/text_screen.h"

namespace quillbox::support {

// Whether the screen's row 25 counts as blank for the view of 24 rows: blanks of one background
// and no cursor there.
bool last_row_blank(const TextScreen& screen);

// Draws `screen` from scratch on an emulated terminal of 24 rows and compares every cell and the
// cursor with the rows it should show; empty when they match, else the first differences.
std::string short_view_difference(const TextScreen& screen);

}  // namespace quillbox::support
