// Letters without regard to case, for searching a diary's text: the ASCII letters and the
// code page 437 letters whose other case code page 437 also holds (Ä and ä, Σ and σ, ...).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quillbox {

// The byte that stands for `byte` when case does not count: a capital letter becomes its small
// letter; every other byte stays itself.
std::uint8_t fold_case(std::uint8_t byte);

// `text` with every byte folded into `out` (which is overwritten).
void fold_case(std::string_view text, std::string& out);

}  // namespace quillbox
