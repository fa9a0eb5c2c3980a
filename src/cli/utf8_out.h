// Code page 437 text as UTF-8 for the command line's output: every byte as the glyph the
// screen shows for it, so that no byte of a diary's files reaches a terminal as a control code.
#pragma once

#include <string>
#include <string_view>

namespace quillbox::cli {

// Appends the UTF-8 form of each byte's glyph (bytes 0 and 255 as a blank, 1 to 31 and 127
// as their pictures).
void append_glyphs_utf8(std::string& out, std::string_view cp437);

std::string glyphs_utf8(std::string_view cp437);

}  // namespace quillbox::cli
