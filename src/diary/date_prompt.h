// ask_date: offers the system date; N asks for a date typed as mm-dd-yy until it has that form.
#pragma once

#include "diary/program.h"

namespace quillbox {

// Whether a typed date has the diary's form: eight characters with "-" as the 3rd and 6th.
bool is_date_form(std::string_view text);

// Sets current_date. A subroutine: it returns to its caller.
void ask_date(Program& program);

}  // namespace quillbox
