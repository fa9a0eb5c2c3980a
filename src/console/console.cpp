// The console's keyboard queue, waits, bell, date and the ends of the program.
#include "console/console.h"

#include <algorithm>
#include <cstdio>

#include "basics/secret_bytes.h"

namespace quillbox {

namespace {

// How long an empty poll rests on the terminal: a key still wakes it at once, and an idle
// program wakes only a few times a second.
constexpr Nanos kPollRest = std::chrono::milliseconds(250);

// The read buffer's room from the start, more than a burst of typing sends at once.
constexpr std::size_t kTypingRoom = 4096;

// The pause of fatal_end before it takes a key, so that a key already on its way does not
// dismiss the message unseen.
constexpr Nanos kFatalPause = std::chrono::milliseconds(200);

// How often long work over a file (a replay, a search or a list of a huge file) shows what it
// drew and looks at the terminal: often enough that a signal to end is answered within 0.1 s.
constexpr Nanos kWorkLook = std::chrono::milliseconds(50);

// A frame that the terminal did not take whole is drawn again whole without waiting for a key:
// 100 ms later, then after twice as long each time the repaint is lost too, up to 3.2 s, so that
// a terminal that keeps failing is not sent the whole screen all the time.
constexpr Nanos kRepaintFirst = std::chrono::milliseconds(100);
constexpr Nanos kRepaintLongest = std::chrono::milliseconds(3200);

}  // namespace

Console::Console(Terminal& terminal, Clock& clock, std::string current_dir, HostFiles* host)
    : terminal_(terminal),
      clock_(clock),
      files_(std::move(current_dir), host),
      decoder_(terminal.erase_char()),
      modes_(terminal.locale_utf8(), terminal.profile()) {
  // Room for any read of typing: the read buffer is not moved while it holds typed keys (a move
  // would free a copy unwiped). A paste may still grow it, past this.
  input_.reserve(kTypingRoom);
  files_.set_block_hook([this] { look_during_work(); });
  files_.set_clock(clock_);
  files_.set_lock_wait([this](Nanos length) {
    pause(length);
    return !input_ended_ && terminate_signal_ == 0;
  });
}

void Console::start() {
  RenderOptions options;
  options.truecolor = terminal_.truecolor();
  options.back_colour_erase = terminal_.back_colour_erase();
  options.utf8 = modes_.utf8();
  options.latin1 = terminal_.locale_latin1();
  options.profile = terminal_.profile();
  options.colour = terminal_.colour();
  options.screen_reader = screen_reader_;
  modes_.set_colour(options.colour);
  modes_.set_keypad_transmit(terminal_.keypad_transmit());
  decoder_.set_utf8(options.utf8);
  renderer_.set_options(options);
  renderer_.set_size(terminal_.size());
  renderer_.invalidate();
  if (terminal_.interactive()) send(modes_.start_bytes());
  update_session_bytes();
}

std::string Console::leave_bytes() const {
  std::string bytes = modes_.leave_bytes();
  bytes += renderer_.restore_sequence();
  if (modes_.cursor_style_at_start() >= 0) {
    bytes += Renderer::cursor_style_sequence(modes_.cursor_style_at_start());
  }
  return bytes;
}

void Console::keep_private(bool wipe_first) {
  const std::string bytes = modes_.keep_private(wipe_first);
  if (terminal_.interactive()) send(bytes);
  renderer_.invalidate();
  update_session_bytes();
}

void Console::wipe_terminal() {
  if (terminal_.interactive()) send(TerminalModes::wipe_bytes());
  renderer_.invalidate();
}

void Console::update_session_bytes() {
  terminal_.set_session_bytes(modes_.enter_bytes(), leave_bytes());
}

bool Console::send(std::string_view bytes) {
  if (bytes.empty()) return true;
  if (terminal_.write(bytes)) {
    repaint_at_.reset();
    repaint_delay_ = Nanos(0);
    return true;
  }
  // The terminal shows part of it at most: the next frame is the whole screen, when it is due.
  renderer_.invalidate();
  repaint_delay_ =
      repaint_delay_ == Nanos(0) ? kRepaintFirst : std::min(2 * repaint_delay_, kRepaintLongest);
  repaint_at_ = clock_.now() + repaint_delay_;
  return false;
}

void Console::flush() {
  if (!repaint_waits()) draw(true);
}

bool Console::repaint_waits() {
  return repaint_at_ && clock_.now() < *repaint_at_;
}

void Console::draw(bool ring_bells) {
  std::string out;
  const bool stray_controls = stray_controls_;
  if (stray_controls) out += modes_.stray_controls_end();
  stray_controls_ = false;
  renderer_.render(screen_, out, ring_bells);
  if (out.empty()) return;
  if (renderer_.options().utf8) utf8_drawn_ = true;
  // What the lost frame was to end, the repaint ends.
  if (!send(out)) stray_controls_ = stray_controls;
}

std::optional<Nanos> Console::wait_length(std::optional<Nanos> timeout, Nanos now,
                                          bool key_wait) const {
  // The wait ends for a sequence's timeout, for a repaint after a lost frame, for bytes that
  // are due on the disk and, waiting for a key, for the idle lock: with none of them, it costs
  // no wake-up at all. Only a key wait locks, so no other wait wakes for a lock that is due.
  const std::optional<Nanos> idle = key_wait ? idle_due() : std::nullopt;
  for (const std::optional<Nanos>& due :
       {decoder_.deadline(), repaint_at_, files_.save_due(), idle}) {
    if (!due) continue;
    const Nanos until = std::max(Nanos(0), *due - now);
    if (!timeout || until < *timeout) timeout = until;
  }
  return timeout;
}

void Console::take_input(std::optional<Nanos> timeout, bool key_wait) {
  // Here, once the screen is drawn: the key typed last shows before its save.
  save_if_due();
  Nanos now = clock_.now();
  timeout = wait_length(timeout, now, key_wait);
  input_.clear();
  ReadResult result = terminal_.read(input_, timeout);
  now = clock_.now();
  last_look_ = now;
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
  // What was typed is wiped as soon as it is decoded: a password typed at a prompt leaves no
  // copy in the buffers it passed through. Only the bytes of this read: those of every read
  // before were wiped in their turn.
  wipe_bytes(input_.data(), input_.size());
  input_.clear();
  const std::uint64_t presses_before = presses_;
  handle_events();
  if (presses_ != presses_before) last_press_ = now;
  handle_read_result(result);
}

void Console::set_idle_lock(Nanos after, std::function<void()> lock) {
  idle_after_ = after;
  idle_lock_ = std::move(lock);
  last_press_ = clock_.now();
}

std::optional<Nanos> Console::idle_due() const {
  if (idle_after_ <= Nanos(0) || !idle_lock_ || idle_locking_) return std::nullopt;
  return last_press_ + idle_after_;
}

void Console::lock_if_idle() {
  const std::optional<Nanos> due = idle_due();
  if (!due || clock_.now() < *due || !queue_.empty()) return;
  // Not again while it runs: its own prompt waits for keys too.
  struct Running {
    bool& flag;
    explicit Running(bool& f) : flag(f) { flag = true; }
    ~Running() { flag = false; }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
  } running(idle_locking_);
  const std::function<void()> lock = idle_lock_;
  lock();
  last_press_ = clock_.now();
}

std::vector<std::string_view> Console::input_storage() const {
  std::vector<std::string_view> storage = decoder_.storage();
  storage.emplace_back(input_.data(), input_.capacity());
  return storage;
}

void Console::save_if_due() {
  // The syncs run on the sync thread: a slow disk never holds up the keys.
  files_.take_finished_saves();
  if (const auto due = files_.save_due(); due && *due <= clock_.now()) files_.start_save();
}

void Console::save_now() {
  if (files_.save_due() || files_.saves_pending()) files_.save_buffered();
}

void Console::look_during_work() {
  if (clock_.now() - last_look_ < kWorkLook) return;
  // The work goes on, as if the program waited for a moment: the screen shows how far it got
  // (its bells ring when the work is done: a whole day file of them is one frame's worth),
  // keys typed meanwhile are queued, and a hang-up or a signal to end ends it at once (the keys
  // queued were meant for screens that will not come).
  progress_.show(screen_, files_, clock_.now());
  if (!repaint_waits()) draw(false);
  take_input(Nanos(0));
  if (terminate_signal_ != 0) finish(0, terminate_signal_);
  if (input_ended_ && terminal_.interactive()) finish(0, 0);
}

void Console::handle_events() {
  for (InputEvent& event : events_) {
    switch (event.kind) {
      case InputEvent::Kind::key:
        queue_.push_back(store(event.key, Entry::key));
        ++presses_;
        break;
      case InputEvent::Kind::paste:
        if (password_keys_ && event.value2 == InputEvent::kForeignCharacter) {
          // The paste is refused whole: none of its characters is typed.
          if (event.value == 0) {
            queue_.push_back(store(kForeignKey, Entry::key));
            ++presses_;
          }
          break;
        }
        // The pieces of one long paste are one key press.
        queue_.push_back(store({}, event.value != 0 ? Entry::paste_rest : Entry::paste));
        pastes_.push_back(std::move(event.key));
        if (event.value == 0) ++presses_;
        break;
      case InputEvent::Kind::silent_key:
        if (password_keys_ && event.value == InputEvent::kForeignCharacter) {
          queue_.push_back(store(kForeignKey, Entry::key));
        }
        ++presses_;
        break;
      case InputEvent::Kind::break_key:
        queue_.push_back(store({}, Entry::break_key));
        ++presses_;
        break;
      case InputEvent::Kind::kitty_flags:
        send(modes_.on_kitty_flags());
        decoder_.set_kitty_keys(modes_.kitty_pushed());
        update_session_bytes();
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
        modes_.on_cursor_style(event.value);
        update_session_bytes();
        break;
      case InputEvent::Kind::cursor_position:
        if (auto utf8 = modes_.on_cursor_position(event.value, event.value2)) apply_charset(*utf8);
        break;
      case InputEvent::Kind::primary_attributes:
        break;
    }
  }
  for (InputEvent& event : events_)
    wipe_string(event.key);
  events_.clear();
}

void Console::apply_charset(bool utf8) {
  // Only the character set changes: Latin-1, the erase and the colours stay as they were.
  RenderOptions options = renderer_.options();
  if (options.utf8 == utf8) return;
  options.utf8 = utf8;
  renderer_.set_options(options);
  // The keyboard sends what the terminal shows.
  decoder_.set_utf8(utf8);
  // What the terminal shows was drawn in the other character set. An 8-bit terminal took the
  // UTF-8 frames' bytes 0x80..0x9F for C1 controls, which may have left it inside a string.
  renderer_.invalidate();
  if (!utf8 && utf8_drawn_) stray_controls_ = true;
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

Console::StoredKey Console::store(const KeyText& key, Entry entry) {
  // A KeyText is one byte, or byte 0 and a scan code.
  StoredKey stored{{0, 0}, static_cast<std::uint8_t>(std::min<std::size_t>(key.size(), 2)), entry};
  for (std::size_t i = 0; i < stored.length; ++i)
    stored.bytes[i] = key[i];
  return stored;
}

QueuedKey Console::take_front() {
  StoredKey& front = queue_.front();
  QueuedKey key{KeyText(front.bytes, front.length), front.entry == Entry::break_key};
  pop_key();
  return key;
}

void Console::pop_key() {
  // Wiped where it stands: the queue's storage keeps no key once it is taken.
  wipe_bytes(&queue_.front(), sizeof(StoredKey));
  queue_.pop_front();
}

void Console::pop_paste() {
  pop_key();
  wipe_string(pastes_.front());
  pastes_.pop_front();
}

void Console::unfold_paste(bool printable_only) {
  Bytes text = std::move(pastes_.front());
  pop_paste();
  std::vector<StoredKey> keys;
  keys.reserve(text.size());
  for (char c : text) {
    if (printable_only && (c == '\r' || c == '\t')) continue;
    keys.push_back(store(KeyText(1, c), Entry::key));
  }
  queue_.insert(queue_.begin(), keys.begin(), keys.end());
  wipe_bytes(keys.data(), keys.size() * sizeof(StoredKey));
  wipe_string(text);
}

void Console::clear_queue() {
  while (!queue_.empty()) {
    if (paste_in_front()) {
      pop_paste();
    } else {
      pop_key();
    }
  }
}

KeyText Console::poll_key() {
  for (;;) {
    if (queue_.empty()) {
      // A signal to end that came during a pause or while keys were waiting ends the program
      // before the next wait.
      end_if_finished();
      lock_if_idle();
      flush();
      take_input(kPollRest, true);
      end_if_finished();
      if (queue_.empty()) return {};
    }
    if (!paste_in_front()) break;
    if (!type_pastes_ && !password_keys_) {
      // One key for the whole paste: the pieces after its first give nothing.
      const bool rest = queue_.front().entry == Entry::paste_rest;
      pop_paste();
      if (rest) continue;
      return kPasteKey;
    }
    unfold_paste(password_keys_);
  }
  QueuedKey key = take_front();
  if (key.is_break) return {};  // Ctrl+Break yields nothing to a poll
  return std::move(key.text);
}

void Console::wait_for_key() {
  // Keys that keep coming (a paste, fast typing) never hold up the save of the bytes before.
  if (!queue_.empty()) save_if_due();
  while (queue_.empty()) {
    end_if_finished();
    lock_if_idle();
    flush();
    take_input(std::nullopt, true);
  }
}

QueuedKey Console::next_queued_key() {
  for (;;) {
    wait_for_key();
    if (!paste_in_front()) return take_front();
    unfold_paste(true);
  }
}

bool Console::key_waiting() {
  for (;;) {
    if (queue_.empty() && !input_ended_ && terminate_signal_ == 0) take_input(Nanos(0));
    if (!paste_in_front()) return !queue_.empty();
    unfold_paste(true);
  }
}

void Console::discard_waiting_keys() {
  if (!input_ended_ && terminate_signal_ == 0) take_input(Nanos(0));
  clear_queue();
}

void Console::drop_keys_for(Nanos length) {
  pause(length);
  discard_waiting_keys();
}

void Console::suspend() {
  // A stopped program may never go on: its bytes are on the disk first.
  save_now();
  flush();
  if (!terminal_.suspend()) return;
  renderer_.set_size(terminal_.size());
  renderer_.invalidate();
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
  // A notice's wait: the bytes written before it are on the disk first.
  save_now();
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
  save_now();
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
  return civil_date_text(clock_.today());
}

void Console::end_program(int status) {
  // Keys still waiting are of no use once the program ends by its own choice.
  finish(status, 0);
}

void Console::fatal_end() {
  files_.close_all_quietly();
  if (terminal_.interactive() && !input_ended_ && terminate_signal_ == 0) {
    screen_.console_write("\r\nHit any key to return to system");
    screen_.mark_input(screen_.cursor_row(), screen_.cursor_column());
    pause(kFatalPause);
    clear_queue();
    take_input(Nanos(0));
    clear_queue();
    const std::uint64_t presses_before = presses_;
    while (presses_ == presses_before && !input_ended_ && terminate_signal_ == 0) {
      flush();
      take_input(std::nullopt);
    }
    clear_queue();
    screen_.console_write("\r\n");
  }
  finish(0, terminate_signal_);
}

void Console::break_end() {
  clear_queue();
  screen_.console_write("*Break*");
  fatal_end();
}

void Console::finish(int status, int signal) {
  files_.close_all_quietly();
  if (!released_) {
    released_ = true;
    draw(true);
    // The terminal's cursor goes where the program's cursor stands, so that what the shell
    // writes next follows the program's last screen there.
    const DisplayCursor cursor = screen_.display_cursor();
    std::string bytes = modes_.leave_bytes();
    // A private screen is gone: the main screen comes back with its own cursor.
    if (!modes_.is_private()) {
      bytes += TerminalModes::cursor_position(renderer_.terminal_row(cursor.row),
                                              std::min(cursor.column, 80));
    }
    bytes += renderer_.restore_sequence();
    if (modes_.cursor_style_at_start() >= 0) {
      bytes += Renderer::cursor_style_sequence(modes_.cursor_style_at_start());
    }
    send(bytes);
  }
  throw ProgramEnd{status, signal};
}

}  // namespace quillbox
