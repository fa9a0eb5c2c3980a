// ask_date: offers the system date; N asks for a date typed as mm-dd-yy until it has that form.
#pragma once

#include "diary/program.h"
#include "store/diary_names.h"

namespace quillbox {

// Sets current_date. A subroutine: it returns to its caller.
void ask_date(Program& program);

}  // namespace quillbox
