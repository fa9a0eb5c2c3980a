// A text's bytes as the lock takes a password or a key file: the same bytes, not copied.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace quillbox::support {

inline std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace quillbox::support
