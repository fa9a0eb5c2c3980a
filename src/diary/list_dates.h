// L: every date of the index, five to a row in the print zones, 90 to a page.
#pragma once

#include "diary/points.h"
#include "diary/program.h"

namespace quillbox {

Point list_dates(Program& program);
// Handler of the list: "There are no dates currently on file .", then the menu.
Point no_dates_handler(Program& program);

}  // namespace quillbox
