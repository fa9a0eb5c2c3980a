// KeyDecoder: turns the bytes a terminal sends into PC KeyTexts and terminal replies. Pure: bytes
// and the time they arrived go in, events come out; a lone Esc is told from the start of a
// sequence by a timeout measured on the times given.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/bytes.h"
#include "console/clock.h"

namespace quillbox {

struct InputEvent {
  enum class Kind {
    key,                 // a key with a KeyText (in `key`)
    silent_key,          // a key press that yields nothing (ends a sleep, enters no queue)
    break_key,           // the key that stands for Ctrl+Break
    kitty_flags,         // reply to the kitty keyboard query: `value` = flags
    primary_attributes,  // reply to DA1 (CSI ? ... c)
    mode_report,         // DECRQM reply: `value` = mode, `value2` = state
    cursor_style,        // DECRQSS reply for DECSCUSR: `value` = Ps
  };
  Kind kind = Kind::key;
  KeyText key;
  int value = 0;
  int value2 = 0;
  bool operator==(const InputEvent&) const = default;
};

class KeyDecoder {
 public:
  // How long a lone Esc, or an unfinished sequence, waits for the rest of its bytes.
  static constexpr Nanos kEscTimeout = std::chrono::milliseconds(50);
  static constexpr Nanos kSequenceTimeout = std::chrono::milliseconds(1000);

  explicit KeyDecoder(std::uint8_t erase_char = 127) : erase_(erase_char) {}

  // With the kitty keyboard protocol on, Esc arrives as CSI 27 u and needs no timeout.
  void set_kitty(bool on) { kitty_ = on; }
  bool kitty() const { return kitty_; }

  // Decodes bytes that arrived at `now`, appending events in order.
  void feed(std::string_view bytes, Nanos now, std::vector<InputEvent>& out);

  // Ends what is pending once its time has run out at `now` (a lone Esc becomes the Esc key;
  // an unfinished sequence is dropped).
  void expire(Nanos now, std::vector<InputEvent>& out);

  // When `expire` should next be called; nullopt when nothing is pending.
  std::optional<Nanos> deadline() const;

 private:
  std::uint8_t erase_;
  bool kitty_ = false;
  std::string pending_;
  Nanos pending_since_{0};
  // Further state of the implementation.
  std::uint32_t utf8_code_ = 0;
  int utf8_left_ = 0;
};

}  // namespace quillbox
