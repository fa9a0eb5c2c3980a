// The title screen: hearts, QUILLBOX and DIARY in block letters, the version, a 15-second wait.
#pragma once

#include "screens/program.h"

namespace quillbox {

void show_title(Program& program);

}  // namespace quillbox
