// The terminfo entry of the terminal: its colours and its keypad-transmit mode, read from the
// compiled entry as term(5) lays it out.
#include "terminal/terminal_description.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace quillbox {

namespace {

// term(5): the header's six 16-bit little-endian numbers, the magic first.
constexpr int kLegacyMagic = 0432;
constexpr int kWideMagic = 01036;  // numbers of 32 bits
constexpr std::size_t kHeader = 12;
// The places of the two capabilities in the standard order (term.h: max_colors is the 14th
// number, keypad_xmit the 90th string).
constexpr int kMaxColors = 13;
constexpr int kKeypadXmit = 89;
// An entry is small; anything much larger is no entry.
constexpr std::streamsize kLargestEntry = 1 << 16;

// The int16_t cast keeps the sign: bytes FF FF come out as -1, which term(5) uses for an absent
// capability, and not as 65535. Nothing is checked here, so the caller must know that at + 1 lies
// inside `bytes`.
int short_at(std::string_view bytes, std::size_t at) {
  const auto low = static_cast<unsigned char>(bytes[at]);
  const auto high = static_cast<unsigned char>(bytes[at + 1]);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
}

// Goes from the highest byte down, in unsigned arithmetic so that the shifts cannot overflow a
// signed number; FF FF FF FF ends as -1. The caller answers for the four bytes being there.
std::int32_t long_at(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 4; i-- > 0;)
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return static_cast<std::int32_t>(value);
}

}  // namespace

std::optional<TerminalDescription> parse_terminal_description(std::string_view entry) {
  if (entry.size() < kHeader) return std::nullopt;
  const int magic = short_at(entry, 0);
  if (magic != kLegacyMagic && magic != kWideMagic) return std::nullopt;
  const int names = short_at(entry, 2);
  const int booleans = short_at(entry, 4);
  const int numbers = short_at(entry, 6);
  const int strings = short_at(entry, 8);
  const int table = short_at(entry, 10);
  // A negative count would turn into a huge size_t in the sums below, so it is refused before any
  // cast.
  if (names < 0 || booleans < 0 || numbers < 0 || strings < 0 || table < 0) return std::nullopt;
  const std::size_t number_size = magic == kWideMagic ? 4 : 2;
  std::size_t at = kHeader + static_cast<std::size_t>(names) + static_cast<std::size_t>(booleans);
  // With 20 bytes of names and 37 booleans the sum is 12 + 20 + 37 = 69, and the numbers start at
  // 70.
  at += at % 2;  // the numbers start on an even byte
  const std::size_t numbers_at = at;
  const std::size_t offsets_at = numbers_at + static_cast<std::size_t>(numbers) * number_size;
  const std::size_t table_at = offsets_at + static_cast<std::size_t>(strings) * 2;
  // Every read below relies on this check: once the last section ends inside the entry, so do the
  // ones before it. The sums cannot wrap, as each count is at most 32767.
  if (table_at + static_cast<std::size_t>(table) > entry.size()) return std::nullopt;

  TerminalDescription description;
  // An entry may stop before this number; the description then keeps its default of -1.
  if (kMaxColors < numbers) {
    const std::size_t place = numbers_at + kMaxColors * number_size;
    const std::int32_t value = number_size == 4 ? long_at(entry, place) : short_at(entry, place);
    description.colours = value < 0 ? -1 : static_cast<int>(value);
  }
  if (kKeypadXmit < strings) {
    const int offset = short_at(entry, offsets_at + kKeypadXmit * 2);
    // A negative offset wraps around here, which does no harm: `where` is used only after offset
    // >= 0 has held.
    const auto where = table_at + static_cast<std::size_t>(offset);
    description.keypad_transmit =
        offset >= 0 && offset < table && where < entry.size() && entry[where] != 0;
  }
  return description;
}

std::vector<std::string> terminal_description_paths(const char* term, const char* terminfo,
                                                    const char* home, const char* terminfo_dirs) {
  std::vector<std::string> paths;
  const std::string_view name = term != nullptr ? term : "";
  // The name becomes part of a path, so one that could lead to another folder gives no paths at
  // all.
  if (name.empty() || name.find('/') != std::string_view::npos || name == "." || name == "..")
    return paths;
  static constexpr const char* kSystem[] = {"/etc/terminfo", "/lib/terminfo", "/usr/lib/terminfo",
                                            "/usr/share/terminfo"};
  std::vector<std::string> folders;
  if (terminfo != nullptr && *terminfo != 0) folders.emplace_back(terminfo);
  if (home != nullptr && *home != 0) folders.push_back(std::string(home) + "/.terminfo");
  if (terminfo_dirs != nullptr && *terminfo_dirs != 0) {
    std::string_view dirs = terminfo_dirs;
    // Takes one folder per turn: "/a::/b" gives /a, then the system's four, then /b. A colon at
    // the end leaves an empty last piece, which also stands for the system's.
    for (;;) {
      const std::size_t colon = dirs.find(':');
      const std::string_view dir = dirs.substr(0, colon);
      if (dir.empty()) {
        folders.insert(folders.end(), std::begin(kSystem), std::end(kSystem));
      } else {
        folders.emplace_back(dir);
      }
      if (colon == std::string_view::npos) break;
      dirs.remove_prefix(colon + 1);
    }
  }
  folders.insert(folders.end(), std::begin(kSystem), std::end(kSystem));
  static constexpr char kHex[] = "0123456789abcdef";
  // Unsigned, so that a byte of 0x80 or more cannot give a negative index into kHex. For "xterm"
  // the letter x is 0x78, and each folder is tried as x/xterm and then as 78/xterm.
  const auto first = static_cast<unsigned char>(name[0]);
  const std::string hex{kHex[first >> 4], kHex[first & 15]};
  for (const std::string& folder : folders) {
    paths.push_back(folder + "/" + name[0] + "/" + std::string(name));
    paths.push_back(folder + "/" + hex + "/" + std::string(name));
  }
  return paths;
}

std::optional<TerminalDescription> find_terminal_description(const char* term) {
  for (const std::string& path : terminal_description_paths(
           term, std::getenv("TERMINFO"), std::getenv("HOME"), std::getenv("TERMINFO_DIRS"))) {
    std::ifstream file(path, std::ios::binary);
    if (!file) continue;
    std::string entry(static_cast<std::size_t>(kLargestEntry), '\0');
    file.read(entry.data(), kLargestEntry);
    // A file shorter than the buffer makes read() set the stream's fail state, yet gcount() still
    // tells how many bytes came; the rest of the buffer is cut off so that the parser's size check
    // sees the true length.
    entry.resize(static_cast<std::size_t>(file.gcount()));
    // A file that opens but does not parse doesn't end the search: the next path gets its turn.
    if (auto description = parse_terminal_description(entry)) return description;
  }
  return std::nullopt;
}

bool colourless(const char* no_color, const std::optional<TerminalDescription>& description) {
  if (no_color != nullptr && *no_color != 0) return true;
  // An entry without max_colors holds -1 and so counts as colourless, while a missing entry gives
  // false.
  return description && description->colours < 8;
}

}  // namespace quillbox
