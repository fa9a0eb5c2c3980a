// Terminal: what stands between the console and the host's terminal. The POSIX side talks to a
// real tty; the virtual side, in the tests, replays a script of input on a virtual clock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "basics/clock.h"

namespace quillbox {

// Which set of sequences the terminal takes, chosen from TERM and STY. `standard`: xterm's,
// which the other terminals in use follow or quietly ignore where they lack a feature.
// `gnu_screen`: the same inside GNU screen, which keeps the keyboard modes to itself: the one
// that makes Alt send Esc is passed on to the terminal outside as well. `linux_console`: the
// Linux console's, which takes only what console_codes(4) documents (an older kernel prints the
// rest of a sequence it does not parse as text), has its own cursor shapes and answers no query
// but the cursor position and DA.
enum class TerminalProfile : std::uint8_t { standard, gnu_screen, linux_console };

struct TerminalSize {
  int rows = 25;
  int columns = 80;
};

// What happened while the console waited on the terminal.
struct ReadResult {
  bool ended = false;    // end of input, or the terminal went away (hang-up)
  int terminated = 0;    // a termination signal arrived (its number), 0 if none
  bool resized = false;  // the window changed size
  bool repaint = false;  // what the terminal shows is unknown (resumed after a stop)
};

class Terminal {
 public:
  virtual ~Terminal() = default;

  // Sends bytes to the terminal, all of them. False when that failed part-way (or was given up
  // because the program is asked to end while the terminal takes nothing): the terminal then
  // shows something unknown.
  virtual bool write(std::string_view bytes) = 0;

  // Waits until input arrives, an event happens or `timeout` runs out (nullopt: no limit;
  // zero: only what is already there), and appends the input bytes to `out`.
  virtual ReadResult read(std::string& out, std::optional<Nanos> timeout) = 0;

  // True when input and output are a keyboard and a screen (a tty); false for piped input,
  // which the console then takes one byte per poll, undecoded.
  virtual bool interactive() const = 0;

  virtual TerminalSize size() = 0;

  // The terminal's erase character (termios VERASE), which the PC reads as Backspace.
  virtual std::uint8_t erase_char() const = 0;

  // Whether the terminal says it shows 24-bit colour (COLORTERM=truecolor or 24bit).
  virtual bool truecolor() const = 0;

  // Whether the screen may be drawn in colour (no NO_COLOR, a terminal of 8 colours or more):
  // off, bold and reverse stand for what colour sets apart.
  virtual bool colour() const { return true; }

  // Whether the terminal's description has a keypad-transmit mode (smkx), which the diary then
  // turns on for its run.
  virtual bool keypad_transmit() const { return false; }

  // Whether erased cells take the current background (back_colour_erase_expected).
  virtual bool back_colour_erase() const { return true; }

  // The set of sequences the terminal takes.
  virtual TerminalProfile profile() const { return TerminalProfile::standard; }

  // Whether the locale's character set is UTF-8: the first guess of what the terminal shows.
  virtual bool locale_utf8() const { return true; }
  // Whether the locale's character set shows Latin-1 for bytes 160..255 (ISO 8859-1 and the
  // like): what the 8-bit drawing may use besides ASCII and the DEC set.
  virtual bool locale_latin1() const { return false; }

  // Ctrl+Z: gives the terminal back (the `leave` bytes, the attributes from before) and stops
  // the process as a job until it is continued; then takes the terminal again, and returns
  // true. Where no stop would ever be continued (an orphaned process group, stops ignored from
  // the start) it returns false at once, the terminal untouched.
  virtual bool suspend() { return false; }

  // Bytes that put the terminal into the program's modes (`enter`) and give them back
  // (`leave`): the POSIX side sends them around a stop (Ctrl+Z from outside) and at a crash.
  // By value: the implementations keep them. NOLINTNEXTLINE(performance-unnecessary-value-param)
  virtual void set_session_bytes(std::string enter, std::string leave) {
    (void)enter;
    (void)leave;
  }
};

}  // namespace quillbox
