// input_line: the edited line input with its own "? ", the editing keys, the limit of 255
// characters, and the parse that keeps the first item of the line ("Redo from start").
#pragma once

#include "console/bytes.h"

namespace quillbox {

class Console;

Bytes input_line(Console& console);

}  // namespace quillbox
