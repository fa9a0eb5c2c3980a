// The title screen: hearts, QUILLBOX and DIARY in block letters, the version, a 15-second wait.
#pragma once

#include "console/console.h"

namespace quillbox {

void show_title(Console& console);

}  // namespace quillbox
