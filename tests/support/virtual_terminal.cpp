// The virtual terminal's script: input, virtual time, checks and terminal events.
#include "support/virtual_terminal.h"

#include <algorithm>

namespace quillbox::support {

// Plays a script of input, pauses, checks and events to the program under test. The builder calls
// append to steps_ and return the terminal so that they can be chained; read() takes steps from
// the front in that order and moves now_ instead of sleeping. write() collects the output and
// stamps each call with the same clock.
VirtualTerminal& VirtualTerminal::type(std::string bytes) {
  steps_.push_back({Step::Kind::input, std::move(bytes), Nanos(0), {}, 0, 0});
  return *this;
}

VirtualTerminal& VirtualTerminal::wait(Nanos length) {
  steps_.push_back({Step::Kind::wait, {}, length, {}, 0, 0});
  return *this;
}

VirtualTerminal& VirtualTerminal::wait_seconds(double seconds) {
  return wait(std::chrono::duration_cast<Nanos>(std::chrono::duration<double>(seconds)));
}

VirtualTerminal& VirtualTerminal::check(std::function<void()> step) {
  steps_.push_back({Step::Kind::check, {}, Nanos(0), std::move(step), 0, 0});
  return *this;
}

VirtualTerminal& VirtualTerminal::hang_up() {
  steps_.push_back({Step::Kind::hang_up, {}, Nanos(0), {}, 0, 0});
  return *this;
}

VirtualTerminal& VirtualTerminal::terminate(int signal) {
  steps_.push_back({Step::Kind::terminate, {}, Nanos(0), {}, signal, 0});
  return *this;
}

VirtualTerminal& VirtualTerminal::resize(int rows, int columns) {
  steps_.push_back({Step::Kind::resize, {}, Nanos(0), {}, rows, columns});
  return *this;
}

bool VirtualTerminal::write(std::string_view bytes) {
  ++writes_;
  const bool whole = failing_writes_ == 0;
  if (whole) {
    output_.append(bytes);
  } else {
    --failing_writes_;
    // After fail_writes(1, 3), writing "hello" keeps "hel" and returns false; the next write goes
    // out whole.
    output_.append(bytes.substr(0, std::min(kept_of_failing_, bytes.size())));
  }
  write_log_.push_back({now_, whole});
  return whole;
}

bool VirtualTerminal::suspend() {
  // As a stopped job that is continued at once: the terminal given back, then taken again.
  if (!job_control_) return false;
  ++suspends_;
  output_ += leave_;
  output_ += enter_;
  return true;
}

void VirtualTerminal::set_session_bytes(std::string enter, std::string leave) {
  enter_ = std::move(enter);
  leave_ = std::move(leave);
}

ReadResult VirtualTerminal::read(std::string& out, std::optional<Nanos> timeout) {
  ++reads_;
  ReadResult result;
  // A zero or negative timeout makes a read that takes input and events at the front but stops at
  // a check or a pause, leaving it queued.
  const bool looking_only = timeout && *timeout <= Nanos(0);
  // No timeout means an unlimited budget, so a pause is passed whole and the read goes on to the
  // next step.
  Nanos budget = timeout ? *timeout : Nanos::max();
  while (!steps_.empty()) {
    Step& step = steps_.front();
    switch (step.kind) {
      case Step::Kind::input:
        out += step.bytes;
        steps_.pop_front();
        return result;
      case Step::Kind::check:
        if (looking_only) return result;
        {
          // The action is moved out and its step removed before it runs, so a script_done() or
          // read() inside it does not meet the same check again.
          auto action = std::move(step.action);
          steps_.pop_front();
          action();
        }
        continue;
      case Step::Kind::wait:
        if (looking_only) return result;
        // A pause as long as the budget is used up whole, and input queued right behind it still
        // arrives in this read.
        if (step.length <= budget) {
          now_ += step.length;
          budget -= step.length;
          steps_.pop_front();
          continue;
        }
        now_ += budget;
        // The rest stays queued: a 5 s pause met by a 2 s timeout moves the clock 2 s and leaves 3
        // s for later reads.
        step.length -= budget;
        return result;
      case Step::Kind::hang_up:
        steps_.pop_front();
        result.ended = true;
        result.terminated = 1;  // SIGHUP
        return result;
      case Step::Kind::terminate:
        // Unlike a hang-up, this does not set ended. The value is copied first because pop_front
        // destroys the step.
        result.terminated = step.value;
        steps_.pop_front();
        return result;
      case Step::Kind::resize:
        size_ = {step.value, step.value2};
        steps_.pop_front();
        result.resized = true;
        return result;
    }
  }
  // The script has run out: time passes for a read that would wait, then the input ends.
  if (!looking_only && timeout) now_ += *timeout;
  result.ended = true;
  // Remembered for ran_out(); a read that only looks also gets here once the script is empty.
  ended_ = true;
  return result;
}

}  // namespace quillbox::support
