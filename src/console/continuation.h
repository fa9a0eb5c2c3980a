// The diary's continuation points: the places its flow goes on at. The console only stores and
// hands back these values; the screens define the enumerators (screens/points.h).
#pragma once

#include <cstdint>

namespace quillbox {

enum class Point : std::uint8_t;

}  // namespace quillbox
