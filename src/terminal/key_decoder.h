// KeyDecoder: turns the bytes a terminal sends into PC KeyTexts and terminal replies. Pure: bytes
// and the time they arrived go in, events come out; a lone Esc is told from the start of a
// sequence by a timeout measured on the times given.
#pragma once

#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "basics/bytes.h"
#include "basics/clock.h"

namespace quillbox {

struct InputEvent {
  enum class Kind {
    key,                 // a key with a KeyText (in `key`)
    silent_key,          // a key press that yields nothing (ends a sleep, enters no queue);
                         // `value` kForeignCharacter for a typed character without a byte
    break_key,           // the key that stands for Ctrl+Break
    kitty_flags,         // reply to the kitty keyboard query: `value` = flags
    primary_attributes,  // reply to DA1 (CSI ? ... c)
    mode_report,         // DECRQM reply: `value` = mode, `value2` = state
    cursor_style,        // DECRQSS reply for DECSCUSR: `value` = Ps
    cursor_position,     // CPR (CSI row ; column R, not row 1): `value` = row, `value2` = column
    paste,               // a bracketed paste, or a piece of a long one: `key` holds its
                         // text as the editor types it; `value` 1 for a piece that continues
                         // the paste of the piece before, `value2` kForeignCharacter
                         // when a character without a byte was left out of it
  };
  // A character that a key types but that has no byte as text (code page 437 lacks it, or its
  // byte would act as a control): nothing for a screen, refused by the password's prompt.
  static constexpr int kForeignCharacter = 1;
  Kind kind = Kind::key;
  // The KeyText of a key; for a paste its characters as code page 437 bytes 32..255 (not 127),
  // with 13 for each line end (CR, LF or CR LF) and 9 for a tab, nothing else.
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
  // A paste whose end never comes is taken as it stands once its bytes stop for this long.
  static constexpr Nanos kPasteTimeout = kSequenceTimeout;
  // A paste of any length is given out in pieces of about this many bytes as they arrive, so
  // that no paste is cut and none is held whole.
  static constexpr std::size_t kPastePiece = 64 * 1024;

  // The kitty keyboard protocol's CSI u forms are decoded whether or not the protocol was
  // pushed; only its CSI P (below) depends on it.
  explicit KeyDecoder(std::uint8_t erase_char = 127) : erase_(erase_char) {}

  // Whether the terminal shows UTF-8 (the console's character set check says). Either way the
  // bytes that form a valid UTF-8 character are read as one: an 8-bit terminal under a UTF-8
  // locale (xterm +u8) still sends typed letters in UTF-8. From an 8-bit terminal every other
  // byte 160..255 is one Latin-1 character; from a UTF-8 one it is dropped.
  void set_utf8(bool on) { utf8_ = on; }

  // Whether the kitty keyboard protocol was pushed: its F1 without a modifier is CSI P, which
  // elsewhere is st's Del.
  void set_kitty_keys(bool on) { kitty_keys_ = on; }

  // Decodes bytes that arrived at `now`, appending events in order.
  void feed(std::string_view bytes, Nanos now, std::vector<InputEvent>& out);

  // Ends what is pending once its time has run out at `now` (a lone Esc becomes the Esc key;
  // an unfinished sequence is dropped).
  void expire(Nanos now, std::vector<InputEvent>& out);

  // When `expire` should next be called; nullopt when nothing is pending.
  std::optional<Nanos> deadline() const;

  // The scan codes of the extended keys (byte 0 and the scan code) that the decoder's key tables
  // can give, whatever the terminal sends.
  static std::bitset<256> scan_codes();

  // The storage of the bytes being gathered, whole up to its capacity: for a check that what
  // was typed does not stay there once decoded.
  std::vector<std::string_view> storage() const;

 private:
  // Where the decoder stands between two bytes.
  enum class State : std::uint8_t {
    ground,      // nothing pending
    esc,         // ESC seen: the Esc key, an Alt key or the start of a sequence
    csi,         // ESC [ and its parameter and intermediate bytes
    ss3,         // ESC O and its parameter bytes
    linux_fkey,  // ESC [ [ of the Linux console's F1..F5
    dcs_intro,   // ESC P: Alt+P, or a device control string when more follows
    dcs,         // a device control string, up to its ST (ESC \)
    dcs_esc,     // an ESC inside a device control string
    osc_intro,   // ESC ]: Alt+], or an operating system command when a digit follows
    osc,         // an operating system command, up to BEL or ST
    osc_esc,     // an ESC inside an operating system command
    utf8,        // a UTF-8 character with continuation bytes still to come
    paste,       // inside a bracketed paste, up to CSI 201 ~
  };

  // Decodes one byte, going round again while a handler hands it back.
  void step(std::uint8_t byte, Nanos now, std::vector<InputEvent>& out);
  // The handler of the current state.
  bool take(std::uint8_t byte, Nanos now, std::vector<InputEvent>& out);
  // The handlers, one per state: true when the byte was taken, false when it broke what was
  // being gathered and is to be decoded again in the state left behind.
  bool ground_byte(std::uint8_t byte, Nanos now, std::vector<InputEvent>& out);
  bool esc_byte(std::uint8_t byte, Nanos now, std::vector<InputEvent>& out);
  bool csi_byte(std::uint8_t byte, Nanos now, std::vector<InputEvent>& out);
  bool ss3_byte(std::uint8_t byte, Nanos now, std::vector<InputEvent>& out);
  bool linux_fkey_byte(std::uint8_t byte, Nanos now, std::vector<InputEvent>& out);
  bool dcs_intro_byte(std::uint8_t byte, Nanos now, std::vector<InputEvent>& out);
  bool dcs_byte(std::uint8_t byte, Nanos now, std::vector<InputEvent>& out);
  bool dcs_esc_byte(std::uint8_t byte, Nanos now, std::vector<InputEvent>& out);
  bool osc_intro_byte(std::uint8_t byte, Nanos now, std::vector<InputEvent>& out);
  bool osc_byte(std::uint8_t byte, Nanos now, std::vector<InputEvent>& out);
  bool osc_esc_byte(std::uint8_t byte, Nanos now, std::vector<InputEvent>& out);
  bool utf8_byte(std::uint8_t byte, Nanos now, std::vector<InputEvent>& out);
  bool paste_byte(std::uint8_t byte, Nanos now, std::vector<InputEvent>& out);
  void end_paste(std::vector<InputEvent>& out);
  // Gives out the paste gathered so far, but for its last bytes where the next ones may still
  // change what they mean (a CR before an LF, the start of a UTF-8 character).
  void paste_piece(std::vector<InputEvent>& out);
  void emit_paste(Bytes text, bool foreign, std::vector<InputEvent>& out);
  // Nothing gathered yet after the opener: the opener alone is also an Alt key.
  bool opener_only() const;
  // Starts gathering a UTF-8 character at its lead byte; false when `lead` starts none.
  bool start_utf8(std::uint8_t lead, bool alt, Nanos now);
  // An 8-bit terminal's gathered bytes that form no UTF-8 character, as Latin-1 characters.
  void emit_latin1(std::vector<InputEvent>& out) const;
  void gather(std::uint8_t byte, std::size_t cap);
  void dispatch_csi(std::uint8_t final_byte, std::vector<InputEvent>& out) const;
  void dispatch_ss3(std::uint8_t final_byte, std::vector<InputEvent>& out) const;
  void dispatch_dcs(std::vector<InputEvent>& out) const;
  void reset();

  std::uint8_t erase_;
  bool utf8_ = true;
  bool kitty_keys_ = false;
  State state_ = State::ground;
  // The bytes of the sequence being gathered, after its opener (ESC [, ESC O, ESC P), or those
  // of the UTF-8 character being gathered.
  std::string pending_;
  // When the ESC that opened what is pending arrived (or the first byte of a UTF-8 character).
  Nanos pending_since_{0};
  bool intermediate_ = false;  // the CSI being gathered has reached its intermediate bytes
  bool overflow_ = false;      // outgrown or malformed: the rest is skipped, then all dropped
  // The UTF-8 character being gathered.
  std::uint32_t utf8_code_ = 0;
  int utf8_left_ = 0;
  std::uint8_t utf8_low_ = 0x80;  // the range of the next continuation byte
  std::uint8_t utf8_high_ = 0xBF;
  bool utf8_alt_ = false;  // it came after an ESC: Alt with a character, which is nothing
  // Two ESCs came at once: the second opens what follows, and the first is Alt held with the key
  // that sequence stands for, or else an Esc press of its own.
  bool alt_prefix_ = false;
  // The bracketed paste being gathered, as the terminal sent it, and how much of its end
  // (CSI 201 ~) has come.
  std::string paste_;
  std::size_t paste_end_matched_ = 0;
  bool paste_begun_ = false;  // a piece of the paste being gathered was given out
};

}  // namespace quillbox
