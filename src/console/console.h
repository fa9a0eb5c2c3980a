// Console: the keyboard, bell, clock and the ends of the program, over one Terminal and one
// Clock. It owns the TextScreen and the file channels; output reaches the terminal only as the
// renderer's difference, and only when the program is about to wait.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "basics/bytes.h"
#include "basics/clock.h"
#include "console/work_progress.h"
#include "files/files.h"
#include "terminal/key_decoder.h"
#include "terminal/renderer.h"
#include "terminal/terminal.h"
#include "terminal/terminal_modes.h"
#include "text/text_screen.h"

namespace quillbox {

// Thrown by the ends of the program; the program's loop lets it through to main, which returns
// `status` (or, for a termination signal, ends by that signal once the terminal is given back).
struct ProgramEnd {
  int status = 0;
  int signal = 0;
};

// One entry of the key queue. Ctrl+Break enters it too: poll_key drops it, line input acts on it.
struct QueuedKey {
  KeyText text;
  bool is_break = false;
};

// What poll_key gives for a bracketed paste while pastes are not typed: one key that no screen
// takes for a choice (byte 0 and no scan code of any PC key).
inline const KeyText kPasteKey(2, '\0');

// What poll_key gives, while password keys are taken, for a typed character that has no byte
// as text (code page 437 lacks it) or a paste that holds one: byte 0 and no PC scan code.
inline const KeyText kForeignKey{'\0', '\xFE'};

class Console {
 public:
  // `host`: the file calls that the channels make (default: the host's own); the diary hands it
  // the sealing layer of a locked diary's files, which the console knows only as such calls.
  Console(Terminal& terminal, Clock& clock, std::string current_dir = {},
          HostFiles* host = nullptr);

  // Takes over the terminal: sends the modes and queries of TerminalModes, whose answers are
  // read as they arrive. Nothing waits for them: the first frame is drawn in the locale's guess
  // of the character set, and an answer that says otherwise repaints the screen.
  void start();

  // For a screen reader (--screen-reader): set before start(); the screens ask it too (the
  // title gives its block letters as words).
  void set_screen_reader(bool on) { screen_reader_ = on; }
  bool screen_reader() const { return screen_reader_; }

  TextScreen& screen() { return screen_; }
  Files& files() { return files_; }
  Clock& clock() { return clock_; }
  Terminal& terminal() { return terminal_; }

  // The next KeyText of the queue, or empty at once. When nothing waits it first sends the
  // screen's difference and rests on the terminal for a moment. A paste is typed as its
  // characters while `type_pastes` is on (the editor), else it is kPasteKey.
  KeyText poll_key();
  void type_pastes(bool on) { type_pastes_ = on; }
  // While on (a password's prompt), a paste is typed as its printable characters, and a
  // character without a byte, or a paste holding one, is kForeignKey.
  void take_password_keys(bool on) { password_keys_ = on; }
  bool password_keys() const { return password_keys_; }

  // A locked diary: its screen is drawn on the terminal's alternate screen from now on, and
  // every end (and `wipe_terminal`) leaves neither its text nor the scroll-back behind.
  // `wipe_first`: the main screen and the scroll-back are cleared before (a diary locked while
  // it runs showed its plain days there).
  void keep_private(bool wipe_first = false);
  bool is_private() const { return modes_.is_private(); }
  // Clears the terminal's screen and scroll-back now; the next frame is drawn whole.
  void wipe_terminal();

  // The idle lock: once a key wait has gone `after` without a key press, `lock` runs there
  // (never inside itself), and the wait goes on. `after` zero: no idle lock.
  void set_idle_lock(Nanos after, std::function<void()> lock);
  // The typed bytes that wait for their save go to the disk now.
  void save_typed() { save_now(); }
  // The whole screen is drawn again at the next frame (after the model was put back).
  void redraw_whole() { renderer_.invalidate(); }

  // Ctrl+Z: gives the terminal back and stops the program as a shell's job (where a stop would
  // be continued; elsewhere nothing happens); the screen is drawn again whole when it goes on.
  void suspend();

  // Keys typed until `length` from now, and those typed before, are dropped: a notice that
  // comes while the user types is not dismissed unseen.
  void drop_keys_for(Nanos length);

  // Waits until a key is queued (drawing first), with no wake-up until one arrives unless an
  // Esc or a sequence is still to be told apart. The screens' key loops call it before each
  // poll_key: the poll then finds the key at once, and an idle loop costs nothing.
  void wait_for_key();

  // Line input: the next queued entry, waiting for one (drawing first) while none is there. A
  // paste is typed as its printable characters.
  QueuedKey next_queued_key();
  // Whether an entry waits in the queue now (reads what the terminal already sent, no waiting).
  bool key_waiting();

  // Drops every key typed and not yet taken, those still on their way from the terminal too.
  void discard_waiting_keys();

  void beep();
  // Waits `seconds` (273 ticks for 15) or until a key arrives that was not queued at the start.
  void sleep_seconds(std::int32_t seconds);
  // A fixed delay during which keys stay queued (the screens' pauses).
  void pause(Nanos length);
  // The system date as mm-dd-yyyy.
  Bytes today_text();

  [[noreturn]] void end_program(int status = 0);
  [[noreturn]] void fatal_end();
  // Ctrl+C or Ctrl+Break while line input waits.
  [[noreturn]] void break_end();

  // Sends the difference between the screen and what the terminal shows. After a write to the
  // terminal that failed, not before the time of the repaint (see console.cpp).
  void flush();

  // The storage that typed bytes pass through on their way to the queue (the terminal's read
  // buffer and the decoder's), whole up to its capacity: for a check that a typed password
  // does not stay there.
  std::vector<std::string_view> input_storage() const;

  // Long work `what` that reads the file of `channel` through: after half a second the
  // screen's last row shows how far it got (console/work_progress.h), until the work ends.
  class Progress {
   public:
    Progress(Console& console, std::string_view what, int channel) : console_(console) {
      console_.progress_.begin(what, channel, console_.clock_.now());
    }
    ~Progress() { console_.progress_.end(console_.screen_); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

   private:
    Console& console_;
  };

  // How many bells the program rang so far, each one BEL to the terminal.
  std::uint64_t bells_rung() const { return renderer_.bells_rung(); }

  // How the screen is drawn now (the character set as the terminal's answer confirmed it).
  const RenderOptions& render_options() const { return renderer_.options(); }

 private:
  // Reads from the terminal for at most `timeout` and decodes what arrived into the queue.
  // `key_wait`: a wait for a key, which the idle lock may end (no other wait wakes for it).
  void take_input(std::optional<Nanos> timeout, bool key_wait = false);
  // Between two blocks of a file being read: now and then a look at the terminal (see
  // console.cpp), which may end the program.
  void look_during_work();
  void handle_events();
  // The files' buffered bytes to the disk: once they are due (a second after they were
  // written), or now, before a notice or a stop.
  void save_if_due();
  void save_now();
  void handle_read_result(const ReadResult& result);
  // When input has ended (or a signal asked to end) and the queue is empty: the program ends.
  void end_if_finished();
  [[noreturn]] void finish(int status, int signal);
  // The frame, its bells rung or left for a later one.
  void draw(bool ring_bells);
  // Whether a lost frame is drawn again later, not yet.
  bool repaint_waits();
  // Sends bytes; a write that fails makes the next frame a repaint, due a little later.
  bool send(std::string_view bytes);
  // A wait that would last `timeout` (nullopt: until input), shortened to end when a lost frame
  // is due to be drawn again, the decoder must tell a lone Esc from a sequence, bytes are due
  // on the disk or, for a key wait, the idle lock is due.
  std::optional<Nanos> wait_length(std::optional<Nanos> timeout, Nanos now, bool key_wait) const;
  // What the terminal is given at a stop and at a crash: the modes back, then the renderer's own.
  std::string leave_bytes() const;
  void update_session_bytes();
  // The idle lock, when a key wait has gone long enough without a key press.
  void lock_if_idle();
  std::optional<Nanos> idle_due() const;

  Terminal& terminal_;
  Clock& clock_;
  TextScreen screen_;
  Files files_;
  KeyDecoder decoder_;
  Renderer renderer_;
  // A queued key in four bytes: a paste of many thousand keys costs little memory. A bracketed
  // paste is one entry, or one for each piece of a long one (the pieces after its first are
  // `paste_rest`); its text waits in `pastes_`.
  enum class Entry : std::uint8_t { key, break_key, paste, paste_rest };
  struct StoredKey {
    char bytes[2];
    std::uint8_t length;
    Entry entry;
  };
  static StoredKey store(const KeyText& key, Entry entry);
  QueuedKey take_front();
  // Takes the key in front, or the paste in front and its text, wiping what it held.
  void pop_key();
  void pop_paste();
  bool paste_in_front() const {
    return !queue_.empty() &&
           (queue_.front().entry == Entry::paste || queue_.front().entry == Entry::paste_rest);
  }
  // Takes the paste in front and puts its characters in its place as keys (only the printable
  // ones for line input).
  void unfold_paste(bool printable_only);
  void clear_queue();
  void apply_charset(bool utf8);
  std::deque<StoredKey> queue_;
  std::deque<Bytes> pastes_;
  bool type_pastes_ = false;
  bool password_keys_ = false;
  Nanos idle_after_{0};
  std::function<void()> idle_lock_;
  bool idle_locking_ = false;
  Nanos last_press_{0};  // when the last key press came (or the idle lock ended)
  std::vector<InputEvent> events_;
  std::string input_;
  std::uint64_t presses_ = 0;  // key presses seen, silent ones included
  bool input_ended_ = false;
  Nanos last_look_{0};  // when the terminal was last read
  WorkProgress progress_;
  int terminate_signal_ = 0;
  // After a failed write: when the whole screen goes out again, and how long the wait before
  // that was (zero while writes go out whole).
  std::optional<Nanos> repaint_at_;
  Nanos repaint_delay_{0};
  TerminalModes modes_;
  // Whether a frame went out in UTF-8, and whether the terminal turned out to read it as 8-bit
  // characters: then the next frame first ends what the stray C1 controls began.
  bool utf8_drawn_ = false;
  bool stray_controls_ = false;
  bool released_ = false;
  bool screen_reader_ = false;
};

}  // namespace quillbox
