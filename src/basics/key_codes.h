// The PC's key codes that the program acts on by name: the byte of a one-byte key, and the scan
// code that follows byte 0 in a two-byte key, as the keyboard queue holds them. The key
// decoder's tables give them from what a terminal sends; every other place names them here.
#pragma once

namespace quillbox::key {

// One-byte keys: the control characters of the PC's keyboard.
inline constexpr char kCtrlC = 3;
inline constexpr char kBackspace = 8;  // Ctrl+H too
inline constexpr char kTab = 9;
inline constexpr char kEnter = 13;
inline constexpr char kCtrlZ = 26;
inline constexpr char kEsc = 27;
// Ctrl+]: the cursor one place left. The editor stores Backspace as this byte.
inline constexpr char kLeft = 29;

// Scan codes of two-byte keys.
inline constexpr int kScanF1 = 59;
inline constexpr int kScanF10 = 68;
inline constexpr int kScanHome = 71;
inline constexpr int kScanLeft = 75;
inline constexpr int kScanRight = 77;
inline constexpr int kScanEnd = 79;
inline constexpr int kScanIns = 82;
inline constexpr int kScanDel = 83;
inline constexpr int kScanCtrlLeft = 115;
inline constexpr int kScanCtrlRight = 116;
inline constexpr int kScanCtrlEnd = 117;
inline constexpr int kScanF11 = 133;
inline constexpr int kScanF12 = 134;

}  // namespace quillbox::key
