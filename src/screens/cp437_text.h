// Screen texts are written in the source as UTF-8 and shown as code page 437 bytes.
#pragma once

#include <string_view>

#include "basics/bytes.h"

namespace quillbox {

// The code page 437 bytes of a UTF-8 text; a character without a byte there is a fault of the
// program's own texts and shows as "?".
Bytes cp437_text(std::string_view utf8);

}  // namespace quillbox
