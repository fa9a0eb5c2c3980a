// R: the date prompt, the replay of a day's keys page by page, and "+" to the next date.
#pragma once

#include "diary/points.h"
#include "diary/program.h"

namespace quillbox {

Point read_entries(Program& program);
Point show_day(Program& program);
Point step_to_next_date(Program& program);
// Handler of the reader: "File Not Found !", then the menu.
Point day_not_found(Program& program);

}  // namespace quillbox
