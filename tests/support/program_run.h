// ProgramRun: the whole diary on the virtual terminal, in a fresh folder of its own.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "diary/program_flow.h"
#include "support/screen_text.h"
#include "support/short_view.h"
#include "support/temp_folder.h"
#include "support/virtual_terminal.h"

namespace quillbox::support {

// Keys as a terminal sends them (the virtual terminal's erase character is 127).
namespace keys {
inline const std::string esc = "\x1b";
inline const std::string enter = "\r";
inline const std::string backspace = "\x7f";
inline const std::string up = "\x1b[A";
inline const std::string down = "\x1b[B";
inline const std::string right = "\x1b[C";
inline const std::string left = "\x1b[D";
inline const std::string f1 = "\x1bOP";
inline const std::string ctrl_c = "\x03";
}  // namespace keys

class ProgramRun {
 public:
  // `host`: the file calls the program makes (a FaultyFiles, for instance); the host's own
  // when none is given.
  explicit ProgramRun(HostFiles* host = nullptr)
      : seam_(host != nullptr ? *host : host_file_calls()),
        console_(std::make_unique<Console>(terminal_, terminal_, folder_.path(), &seam_)) {}

  VirtualTerminal& terminal() { return terminal_; }
  Console& console() { return *console_; }
  // The sealing layer that the console's file channels were handed.
  SealedFiles& seam() { return seam_; }
  TextScreen& screen() { return console_->screen(); }
  const std::string& dir() const { return folder_.path(); }

  // Skips the title screen: its 15 seconds pass with no key.
  ProgramRun& past_title() {
    terminal_.wait_seconds(15.0);
    return *this;
  }
  // A lone Esc at the end is told from a sequence by a short wait: let that time pass.
  ProgramRun& type(const std::string& bytes) {
    terminal_.type(bytes);
    if (!bytes.empty() && bytes.back() == '\x1b') terminal_.wait(std::chrono::milliseconds(60));
    return *this;
  }
  // A check of the whole screen against a golden file, when the program next waits; and of
  // what a terminal of 24 rows shows of it (short_view.h).
  ProgramRun& expect_screen(const std::string& golden) {
    terminal_.check([this, golden] {
      std::string diff = compare_with_golden(screen(), golden);
      EXPECT_TRUE(diff.empty()) << diff;
      std::string short_diff = short_view_difference(screen());
      EXPECT_TRUE(short_diff.empty()) << golden << " at 24 rows:\n" << short_diff;
    });
    return *this;
  }
  ProgramRun& wait_seconds(double seconds) {
    terminal_.wait_seconds(seconds);
    return *this;
  }
  ProgramRun& check(std::function<void()> step) {
    terminal_.check(std::move(step));
    return *this;
  }

  // Runs the program until it ends; the script should end it (Q and a key, usually). A script
  // that ends in a lone Esc leaves part of the wait after it untaken: `whole_script` false.
  ProgramEnd run(bool whole_script = true) {
    ProgramEnd end = run_leaving_script();
    if (whole_script) {
      EXPECT_TRUE(terminal_.script_done()) << "the program ended before its script did";
    }
    return end;
  }
  // Runs the program until it ends, whatever is left of the script: for an end that should
  // come before the script's last steps (keys that must not be waited for).
  // A new password costs the least key derivation that libsodium allows, so the tests stay
  // fast; the program itself uses the MODERATE limits.
  ProgramEnd run_leaving_script() {
    console_->start();
    return run_program(*console_, seam_, diary_key::smallest(), lock_after_);
  }
  // A locked diary's idle lock (the program's default unless set; zero: none).
  void set_lock_after(Nanos length) { lock_after_ = length; }

  std::string path(const std::string& name) const { return folder_.path(name); }
  void write_file(const std::string& name, const std::string& bytes) const {
    folder_.write(name, bytes);
  }
  std::string read_file(const std::string& name) const { return folder_.read(name); }
  bool exists(const std::string& name) const { return folder_.exists(name); }

 private:
  TempFolder folder_;
  VirtualTerminal terminal_;
  SealedFiles seam_;
  std::unique_ptr<Console> console_;
  Nanos lock_after_ = kLockAfter;
};

}  // namespace quillbox::support
