// TerminalDescription: what the terminal's terminfo entry (the compiled form of term(5)) says
// that the console uses: how many colours it shows, and whether it has a keypad-transmit mode.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillbox {

struct TerminalDescription {
  int colours = -1;              // max_colors; -1 where the entry has none
  bool keypad_transmit = false;  // keypad_xmit (smkx) is there and not empty
};

// Reads a compiled terminfo entry, in the legacy form (magic 0432) or the one with 32-bit
// numbers (01036); nothing when the bytes are no such entry.
std::optional<TerminalDescription> parse_terminal_description(std::string_view entry);

// Where an entry for `term` may lie, first to last, as ncurses looks: $TERMINFO, ~/.terminfo,
// each folder of $TERMINFO_DIRS (an empty one stands for the system's), then /etc/terminfo,
// /lib/terminfo, /usr/lib/terminfo and /usr/share/terminfo; in each the subfolder of the name's
// first letter, or of its code in hexadecimal. Arguments are the variables' values, null when
// unset. None for a name that could climb out of the folders ("../x", "a/b") or is empty.
std::vector<std::string> terminal_description_paths(const char* term, const char* terminfo,
                                                    const char* home, const char* terminfo_dirs);

// The description of the terminal that TERM names, from the first entry of those paths that can
// be read; nothing when there is none.
std::optional<TerminalDescription> find_terminal_description(const char* term);

// Whether the screen goes without colour: NO_COLOR set to any value but the empty one
// (no-color.org: "when present and not an empty string, regardless of its value"), or a
// terminal whose entry says it shows fewer than 8 colours (xterm-mono, vt100). A terminal
// without an entry keeps its colours. Arguments are the values, null when unset.
bool colourless(const char* no_color, const std::optional<TerminalDescription>& description);

}  // namespace quillbox
