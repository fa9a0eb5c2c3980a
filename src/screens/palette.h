// The numbers of the PC text palette that the diary's screens are drawn in.
#pragma once

namespace quillbox {

inline constexpr int kBlack = 0;
inline constexpr int kCyan = 3;
inline constexpr int kRed = 4;
inline constexpr int kBrightCyan = 11;
inline constexpr int kBrightRed = 12;

}  // namespace quillbox
