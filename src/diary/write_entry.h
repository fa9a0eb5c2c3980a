// W: the date prompt, the index search, the new-date and existing-date paths, the bare editor.
#pragma once

#include "diary/points.h"
#include "diary/program.h"

namespace quillbox {

Point write_entry(Program& program);
Point new_date_path(Program& program);
Point existing_date_path(Program& program);
// Handler for every failure of writing (the search of the index included: a missing index, or
// one whose rest is blank, only means a new date): a notice naming what failed, then the menu.
Point write_failed(Program& program);

}  // namespace quillbox
