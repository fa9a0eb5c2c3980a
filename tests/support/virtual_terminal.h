// VirtualTerminal: a Terminal and Clock for the tests. The program runs on a script of input,
// pauses of virtual time and checks; reading never sleeps for real, waiting moves the clock.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "basics/clock.h"
#include "terminal/terminal.h"

namespace quillbox::support {

class VirtualTerminal : public Terminal, public Clock {
 public:
  // Bytes that arrive at the program's next read.
  VirtualTerminal& type(std::string bytes);
  // Nothing arrives for this long: reads with a shorter timeout run out, time moves on.
  VirtualTerminal& wait(Nanos length);
  VirtualTerminal& wait_seconds(double seconds);
  // Runs when the program next waits for input (not on reads that only look), after every
  // earlier step has been taken.
  VirtualTerminal& check(std::function<void()> step);
  // The terminal goes away / a termination signal arrives / the window changes size.
  VirtualTerminal& hang_up();
  VirtualTerminal& terminate(int signal);
  VirtualTerminal& resize(int rows, int columns);
  // The clock moves on now, outside the script: the time that the program's own work takes
  // (a slow disk, for instance).
  void advance(Nanos length) { now_ += length; }

  // When the script has run out, the next read reports the end of input (so that a program
  // whose test forgot a key ends instead of polling forever).
  bool script_done() const { return steps_.empty(); }
  // Whether the program read past the end of its script (and so saw the input end).
  bool ran_out() const { return ended_; }

  void set_interactive(bool on) { interactive_ = on; }
  void set_today(CivilDate date) { today_ = date; }
  void set_truecolor(bool on) { truecolor_ = on; }
  void set_locale_utf8(bool on) { locale_utf8_ = on; }
  void set_locale_latin1(bool on) { locale_latin1_ = on; }
  void set_back_colour_erase(bool on) { back_colour_erase_ = on; }
  void set_profile(TerminalProfile profile) { profile_ = profile; }
  void set_colour(bool on) { colour_ = on; }
  void set_keypad_transmit(bool on) { keypad_transmit_ = on; }

  // How often the program suspended itself (Ctrl+Z), and the bytes it had set to give the
  // terminal back at a stop (and a crash) and to take it again.
  int suspends() const { return suspends_; }
  const std::string& leave_bytes() const { return leave_; }
  const std::string& enter_bytes() const { return enter_; }

  // Everything the program wrote, and the number of write calls.
  const std::string& output() const { return output_; }
  void clear_output() { output_.clear(); }
  int writes() const { return writes_; }
  // The next `count` writes fail after their first `kept` bytes (a short write, then EIO).
  void fail_writes(int count, std::size_t kept = 0) {
    failing_writes_ = count;
    kept_of_failing_ = kept;
  }
  // When each write came, on the clock, and whether it went out whole.
  struct WriteRecord {
    Nanos at;
    bool whole;
  };
  const std::vector<WriteRecord>& write_log() const { return write_log_; }
  // How many reads the program made (each is a wake-up of a real program).
  int reads() const { return reads_; }

  // Terminal
  bool write(std::string_view bytes) override;
  ReadResult read(std::string& out, std::optional<Nanos> timeout) override;
  bool interactive() const override { return interactive_; }
  TerminalSize size() override { return size_; }
  std::uint8_t erase_char() const override { return 127; }
  bool truecolor() const override { return truecolor_; }
  bool back_colour_erase() const override { return back_colour_erase_; }
  TerminalProfile profile() const override { return profile_; }
  bool colour() const override { return colour_; }
  bool keypad_transmit() const override { return keypad_transmit_; }
  bool locale_utf8() const override { return locale_utf8_; }
  bool locale_latin1() const override { return locale_latin1_; }
  bool suspend() override;
  // Whether a stop would be continued (a shell's job); else Ctrl+Z changes nothing.
  void set_job_control(bool on) { job_control_ = on; }
  void set_session_bytes(std::string enter, std::string leave) override;

  // Clock
  Nanos now() override { return now_; }
  CivilDate today() override { return today_; }

 private:
  struct Step {
    enum class Kind { input, wait, check, hang_up, terminate, resize } kind;
    std::string bytes;
    Nanos length{0};
    std::function<void()> action;
    int value = 0;
    int value2 = 0;
  };
  std::deque<Step> steps_;
  std::string output_;
  int writes_ = 0;
  int failing_writes_ = 0;
  std::size_t kept_of_failing_ = 0;
  std::vector<WriteRecord> write_log_;
  int reads_ = 0;
  Nanos now_{std::chrono::seconds(1000)};
  CivilDate today_{2026, 12, 22};
  TerminalSize size_{25, 80};
  bool interactive_ = true;
  bool truecolor_ = false;
  bool locale_utf8_ = true;
  bool locale_latin1_ = false;
  bool back_colour_erase_ = true;
  TerminalProfile profile_ = TerminalProfile::standard;
  bool colour_ = true;
  bool keypad_transmit_ = false;
  int suspends_ = 0;
  bool job_control_ = true;
  std::string enter_;
  std::string leave_;
  bool ended_ = false;
};

}  // namespace quillbox::support
