// PosixTerminal: the host's tty as the console's Terminal. Raw mode while the program runs, the
// signals that concern it turned into read results through a self-pipe, and the terminal given
// back exactly at the end, at a stop (Ctrl+Z from outside) and at a crash.
#pragma once

#include <termios.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/terminal.h"
#include "terminal/terminal_description.h"
#include "terminal/terminal_guard.h"

namespace quillbox {

class PosixTerminal : public Terminal {
 public:
  // Takes over the terminal on these descriptors (standard input and output unless told):
  // raw mode when both are a tty, the signal handlers in any case. One at a time per process.
  explicit PosixTerminal(int in_fd = 0, int out_fd = 1);
  ~PosixTerminal() override;
  PosixTerminal(const PosixTerminal&) = delete;
  PosixTerminal& operator=(const PosixTerminal&) = delete;

  bool write(std::string_view bytes) override;
  ReadResult read(std::string& out, std::optional<Nanos> timeout) override;
  bool interactive() const override { return interactive_; }
  TerminalSize size() override;
  std::uint8_t erase_char() const override { return erase_char_; }
  bool truecolor() const override;
  bool back_colour_erase() const override;
  bool colour() const override;
  bool keypad_transmit() const override;
  TerminalProfile profile() const override;
  bool locale_utf8() const override;
  bool locale_latin1() const override;
  bool suspend() override;
  void set_session_bytes(std::string enter, std::string leave) override;

  // Gives the terminal back: the attributes it had, the signal handlers there were before.
  // Output already written drains first. Idempotent; the destructor calls it too.
  void restore();

 private:
  void apply_raw_mode();
  ReadResult wait_and_read(std::string& out, std::optional<Nanos> timeout);
  // write() once the program is asked to end: within what is left of the end's time.
  bool write_while_ending(std::string_view bytes);
  void handle_signal(int signo, ReadResult& result);
  // Gives the terminal back, stops as a job and takes the terminal again; false, with nothing
  // done, when no stop can happen (can_stop).
  bool stop_self();
  // Whether a stop would be continued: stops were not ignored when the program started, and its
  // process group is not orphaned (the kernel would discard the stop).
  static bool can_stop();
  // Reads what fd 0 has now (it said it was readable); false when the input has ended.
  bool read_available(std::string& out);

  int in_fd_;
  int out_fd_;
  bool interactive_ = false;
  bool raw_applied_ = false;
  bool restored_ = false;
  // The end's writes: whether they began, until when they may wait, and the descriptor of the
  // output that they go through (-1 none of its own).
  bool ending_ = false;
  std::chrono::steady_clock::time_point ending_deadline_;
  int ending_fd_ = -1;
  std::uint8_t erase_char_ = 127;
  termios saved_{};
  // What the terminfo entry of TERM says, read once at the start.
  std::optional<TerminalDescription> description_;
  // Gives the terminal back if the program ends without doing so (kill -9); on a tty only.
  std::unique_ptr<TerminalGuard> guard_;
  std::string enter_;
  std::string leave_;
};

}  // namespace quillbox
