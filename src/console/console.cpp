// The console's keyboard queue, waits, bell, date and the ends of the program.
#include "console/console.h"

#include <algorithm>
#include <cstdio>

namespace quillbox {

namespace {

// How long an empty poll rests on the terminal: a key still wakes it at once, and an idle
// program wakes only a few times a second.
constexpr Nanos kPollRest = std::chrono::milliseconds(250);

// The pause of fatal_end before it takes a key, so that a key already on its way does not
// dismiss the message unseen.
constexpr Nanos kFatalPause = std::chrono::milliseconds(200);

// Queries sent at start; their answers arrive among the keys and are read as they come.
constexpr std::string_view kQueryKitty = "\x1b[?u";
constexpr std::string_view kQuerySync = "\x1b[?2026$p";
constexpr std::string_view kQueryCursorStyle = "\x1bP$q q\x1b\\";
constexpr std::string_view kQueryPrimary = "\x1b[c";
// Kitty keyboard protocol, flag 1: keys disambiguated, Esc sent as CSI 27 u.
constexpr std::string_view kKittyPush = "\x1b[>1u";
constexpr std::string_view kKittyPop = "\x1b[<u";

}  // namespace

Console::Console(Terminal& terminal, Clock& clock, std::string current_dir)
    : terminal_(terminal),
      clock_(clock),
      files_(std::move(current_dir)),
      decoder_(terminal.erase_char()) {}

void Console::start() {
  RenderOptions options;
  options.truecolor = terminal_.truecolor();
  options.back_colour_erase = terminal_.back_colour_erase();
  renderer_.set_options(options);
  renderer_.set_size(terminal_.size());
  renderer_.invalidate();
  if (terminal_.interactive()) {
    std::string queries;
    queries += kQueryKitty;
    queries += kQuerySync;
    queries += kQueryCursorStyle;
    queries += kQueryPrimary;
    send(queries);
  }
  terminal_.set_session_bytes({}, renderer_.restore_sequence());
}

void Console::send(std::string_view bytes) {
  if (bytes.empty()) return;
  terminal_.write(bytes);
}

void Console::flush() {
  std::string out;
  renderer_.render(screen_, out);
  send(out);
}

void Console::take_input(std::optional<Nanos> timeout) {
  Nanos now = clock_.now();
  if (auto deadline = decoder_.deadline()) {
    Nanos until = std::max(Nanos(0), *deadline - now);
    if (!timeout || until < *timeout) timeout = until;
  }
  input_.clear();
  ReadResult result = terminal_.read(input_, timeout);
  now = clock_.now();
  if (!input_.empty()) {
    if (terminal_.interactive()) {
      decoder_.feed(input_, now, events_);
    } else {
      // Piped input is taken byte by byte, as it comes.
      for (char c : input_)
        events_.push_back({InputEvent::Kind::key, KeyText(1, c), 0, 0});
    }
  }
  if (auto deadline = decoder_.deadline(); deadline && *deadline <= now) {
    decoder_.expire(now, events_);
  }
  handle_events();
  handle_read_result(result);
}

void Console::handle_events() {
  for (InputEvent& event : events_) {
    switch (event.kind) {
      case InputEvent::Kind::key:
        queue_.push_back(store(event.key, false));
        ++presses_;
        break;
      case InputEvent::Kind::silent_key:
        ++presses_;
        break;
      case InputEvent::Kind::break_key:
        queue_.push_back(store({}, true));
        ++presses_;
        break;
      case InputEvent::Kind::kitty_flags:
        if (!kitty_pushed_) {
          kitty_pushed_ = true;
          send(kKittyPush);
          std::string leave(kKittyPop);
          leave += renderer_.restore_sequence();
          terminal_.set_session_bytes(std::string(kKittyPush), leave);
        }
        break;
      case InputEvent::Kind::mode_report:
        // Mode 2026 reported as set (1) or reset (2): the terminal has synchronized output.
        if (event.value == 2026 && (event.value2 == 1 || event.value2 == 2)) {
          RenderOptions options = renderer_.options();
          options.synchronized = true;
          renderer_.set_options(options);
        }
        break;
      case InputEvent::Kind::cursor_style:
        cursor_style_at_start_ = event.value;
        break;
      case InputEvent::Kind::primary_attributes:
        break;
    }
  }
  events_.clear();
}

void Console::handle_read_result(const ReadResult& result) {
  if (result.ended) input_ended_ = true;
  if (result.terminated != 0 && terminate_signal_ == 0) terminate_signal_ = result.terminated;
  if (result.resized) renderer_.set_size(terminal_.size());
  if (result.repaint) renderer_.invalidate();
}

void Console::end_if_finished() {
  if (!queue_.empty()) return;
  if (terminate_signal_ != 0) finish(0, terminate_signal_);
  if (input_ended_) finish(0, 0);
}

Console::StoredKey Console::store(const KeyText& key, bool is_break) {
  // A KeyText is one byte, or byte 0 and a scan code.
  StoredKey stored{
      {0, 0}, static_cast<std::uint8_t>(std::min<std::size_t>(key.size(), 2)), is_break};
  for (std::size_t i = 0; i < stored.length; ++i)
    stored.bytes[i] = key[i];
  return stored;
}

QueuedKey Console::take_front() {
  const StoredKey& front = queue_.front();
  QueuedKey key{KeyText(front.bytes, front.length), front.is_break};
  queue_.pop_front();
  return key;
}

KeyText Console::poll_key() {
  if (queue_.empty()) {
    flush();
    take_input(kPollRest);
    end_if_finished();
    if (queue_.empty()) return {};
  }
  QueuedKey key = take_front();
  if (key.is_break) return {};  // Ctrl+Break yields nothing to a poll
  return std::move(key.text);
}

QueuedKey Console::next_queued_key() {
  while (queue_.empty()) {
    flush();
    take_input(std::nullopt);
    end_if_finished();
  }
  return take_front();
}

bool Console::key_waiting() {
  if (queue_.empty() && !input_ended_ && terminate_signal_ == 0) take_input(Nanos(0));
  return !queue_.empty();
}

void Console::discard_waiting_keys() {
  if (!input_ended_ && terminate_signal_ == 0) take_input(Nanos(0));
  queue_.clear();
}

void Console::beep() {
  screen_.ring_bell();
}

void Console::sleep_seconds(std::int32_t seconds) {
  std::optional<Nanos> limit;
  if (seconds >= 1 && seconds <= 131071) {
    // 18.2065 ticks a second, counted as 18 x seconds + seconds / 5 rounded to nearest.
    std::int64_t ticks = 18LL * seconds + seconds / 5 + (seconds % 5 >= 3 ? 1 : 0);
    double length = static_cast<double>(ticks) * 65536.0 / 1193182.0;
    limit = std::chrono::duration_cast<Nanos>(std::chrono::duration<double>(length));
  }
  flush();
  // What the terminal sent while the screen was drawn counts as typed before the wait.
  take_input(Nanos(0));
  const std::uint64_t presses_before = presses_;
  const Nanos start = clock_.now();
  for (;;) {
    if (presses_ != presses_before) return;
    if (input_ended_ || terminate_signal_ != 0) {
      end_if_finished();
      return;
    }
    std::optional<Nanos> rest;
    if (limit) {
      Nanos elapsed = clock_.now() - start;
      if (elapsed >= *limit) return;
      rest = *limit - elapsed;
    }
    // A resize or a stop and continue during the wait shows at once.
    flush();
    take_input(rest);
  }
}

void Console::pause(Nanos length) {
  flush();
  const Nanos start = clock_.now();
  for (;;) {
    if (input_ended_ || terminate_signal_ != 0) return;
    Nanos elapsed = clock_.now() - start;
    if (elapsed >= length) return;
    flush();
    take_input(length - elapsed);
  }
}

Bytes Console::today_text() {
  CivilDate d = clock_.today();
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", d.month % 100, d.day % 100, d.year % 10000);
  return text;
}

void Console::end_program() {
  // Keys still waiting are of no use once the program ends by its own choice.
  finish(0, 0);
}

void Console::fatal_end() {
  files_.close_all_quietly();
  if (terminal_.interactive() && !input_ended_ && terminate_signal_ == 0) {
    screen_.console_write("\r\nHit any key to return to system");
    pause(kFatalPause);
    queue_.clear();
    take_input(Nanos(0));
    queue_.clear();
    const std::uint64_t presses_before = presses_;
    while (presses_ == presses_before && !input_ended_ && terminate_signal_ == 0) {
      flush();
      take_input(std::nullopt);
    }
    queue_.clear();
    screen_.console_write("\r\n");
  }
  finish(0, terminate_signal_);
}

void Console::break_end() {
  queue_.clear();
  screen_.console_write("*Break*");
  fatal_end();
}

void Console::finish(int status, int signal) {
  files_.close_all_quietly();
  if (!released_) {
    released_ = true;
    flush();
    // The terminal's cursor goes where the program's cursor stands, so that what the shell
    // writes next follows the program's last screen there.
    const DisplayCursor cursor = screen_.display_cursor();
    std::string bytes = "\x1b[" + std::to_string(cursor.row) + ";" +
                        std::to_string(std::min(cursor.column, 80)) + "H";
    if (kitty_pushed_) bytes += kKittyPop;
    bytes += renderer_.restore_sequence();
    if (cursor_style_at_start_ >= 0) {
      bytes += Renderer::cursor_style_sequence(cursor_style_at_start_);
    }
    send(bytes);
  }
  throw ProgramEnd{status, signal};
}

}  // namespace quillbox
