// KeyDecoder: the terminal's keyboard bytes (xterm, VT220, Linux console, rxvt and the kitty
// keyboard protocol) decoded into the PC's KeyTexts, and the replies to the console's queries.
//
// What a key without a PC KeyText gives: a key the terminal reports but the PC table has no text
// for (Ctrl+Up, Alt+Enter, Ctrl+Ins, a character outside code page 437, ...) becomes a
// silent_key event, since it is still a key press that ends a sleep. Bytes that are no key at all
// (broken or unknown sequences, invalid UTF-8, key releases, replies the console never asked
// for) give no event.
//
// Typed characters go to their code page 437 bytes, the pictures of the control bytes included:
// a typed U+2190 (the picture of byte 27) gives byte 27, as Alt with 27 on the PC's keypad does.
// A UTF-8 character split between two reads waits for its last byte, up to the sequence timeout.
#include "terminal/key_decoder.h"

#include <algorithm>
#include <iterator>

#include "basics/secret_bytes.h"
#include "text/cp437.h"
#include "text/utf8.h"

namespace quillbox {

namespace {

// The byte of a typed (or pasted) character. The pictures that code page 437 shows for the
// control bytes (a pasted arrow, a smiley) yield nothing: typed as text they would act as
// keys, and a pasted arrow would end the editor as Esc does.
int typed_character(std::uint32_t ch) {
  auto byte = unicode_to_cp437(ch);
  if (!byte || *byte < 32 || *byte == 127) return 0;
  return *byte;
}

// Whether `ch`, a character that typed_character gave no byte of its own as text, is one that
// a key types (no control character): then code page 437 lacks it, or its byte would act as a
// control.
bool foreign_character(char32_t ch) {
  return ch >= 0xA0 || (ch >= 0x20 && ch < 0x7F);
}

// A bracketed paste as the editor types it: its UTF-8 characters as code page 437 bytes, each
// line end (CR, LF or CR LF) as one 13, a tab as 9, every other control character and every
// character without a code page 437 form left out (`foreign` is set when one of the latter
// was). From an 8-bit terminal the bytes that form no UTF-8 character are Latin-1 ones, as its
// typed keys are; otherwise they are left out.
Bytes pasted_text(std::string_view raw, bool utf8, bool& foreign) {
  Bytes text;
  text.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size();) {
    const std::uint8_t lead = byte_at(raw, i);
    if (lead < 0x80) {
      ++i;
      if (lead == '\r' || lead == '\n') {
        if (lead == '\r' && i < raw.size() && raw[i] == '\n') ++i;
        text += '\r';
      } else if (lead == '\t' || (lead >= 0x20 && lead < 0x7F)) {
        text += static_cast<char>(lead);
      }
      continue;
    }
    char32_t ch = 0;
    if (const std::optional<char32_t> decoded = next_code_point(raw, i)) {
      ch = *decoded;  // `i` is past it
    } else {
      ++i;
      if (utf8 || lead < 0xA0) continue;
      ch = lead;
    }
    if (const int byte = typed_character(ch); byte != 0) {
      text += static_cast<char>(byte);
    } else if (foreign_character(ch)) {
      foreign = true;
    }
  }
  return text;
}

// What a key yields, packed into 16 bits so that the key tables stay plain data:
// 0 nothing (a silent key), 1..255 that byte, kScan | scan the extended key, kBreak the key that
// stands for Ctrl+Break.
using Code = std::uint16_t;
constexpr Code kScan = 0x100;
constexpr Code kBreak = 0x200;
// A typed character without a byte of its own: a silent key that the password refuses.
constexpr Code kForeign = 0x400;
constexpr Code scan(int code) {
  return static_cast<Code>(kScan | code);
}

// A C1 control character (U+0080..U+009F) is no key that anyone types: it is what a terminal
// whose Alt sets the eighth bit sends for Alt with a control key, the control byte plus 128
// (xterm(1), resources eightBitInput and metaSendsEscape: without the latter, Meta sets the
// eighth bit, and in UTF-8 mode the result goes as a UTF-8 character). Ctrl+Alt+C (0x83) stands for
// Ctrl+Break; the other combinations yield nothing.
Code meta_control(std::uint32_t c1) {
  return c1 == 0x80 + 3 ? kBreak : 0;
}

// The code of a typed character: its byte, or kForeign.
Code character_code(std::uint32_t ch) {
  const int byte = typed_character(ch);
  return byte != 0 ? static_cast<Code>(byte) : kForeign;
}

// A byte of an 8-bit terminal that forms no UTF-8 character, read as Latin-1.
Code latin1_key(std::uint8_t byte) {
  return byte >= 0xA0 ? character_code(byte) : meta_control(byte);
}

// Longest sequence kept: a CSI key or reply is far shorter; a device control string (the
// cursor style reply) is short too, but other strings may run long. Past the cap the rest of the
// sequence is still read up to its end, and the whole sequence is dropped.
constexpr std::size_t kMaxSequence = 64;
constexpr std::size_t kMaxString = 512;

// One key in its four PC forms: alone (or with Shift where the PC ignores Shift), with Shift,
// with Ctrl, with Alt. Two or more of Shift, Ctrl and Alt together yield nothing.
struct KeyRow {
  Code plain = 0;
  Code shift = 0;
  Code ctrl = 0;
  Code alt = 0;
};

constexpr KeyRow kUp{scan(72), scan(72), 0, 0};
constexpr KeyRow kDown{scan(80), scan(80), 0, 0};
constexpr KeyRow kRight{scan(77), scan(77), scan(116), 0};
constexpr KeyRow kLeft{scan(75), scan(75), scan(115), 0};
constexpr KeyRow kHome{scan(71), scan(71), scan(119), 0};
constexpr KeyRow kEnd{scan(79), scan(79), scan(117), 0};
constexpr KeyRow kPageUp{scan(73), scan(73), scan(132), 0};
constexpr KeyRow kPageDown{scan(81), scan(81), scan(118), 0};
constexpr KeyRow kInsert{scan(82), scan(82), 0, 0};
constexpr KeyRow kDelete{scan(83), scan(83), 0, 0};
constexpr KeyRow kNothing{};  // keypad 5 with Num Lock off, and the like
constexpr KeyRow kEnter{13, 13, 10, 0};

// F1..F10: 59..68, Shift 84..93, Ctrl 94..103, Alt 104..113.
constexpr KeyRow function_key(int n) {
  return {scan(58 + n), scan(83 + n), scan(93 + n), scan(103 + n)};
}
constexpr KeyRow kF11{scan(133), scan(135), scan(137), scan(139)};
constexpr KeyRow kF12{scan(134), scan(136), scan(138), scan(140)};
// F13..F20 are what rxvt and the Linux console's own keymap send for Shift+F3..Shift+F10 (their
// Shift+F1 and Shift+F2 send F11 and F12, which are read as F11 and F12 as xterm sends them).
constexpr KeyRow shifted_function_key(int n) {
  return {scan(83 + n), 0, 0, 0};
}
// A keypad key that types a character when Num Lock is on; with Ctrl or Alt it yields nothing.
constexpr KeyRow keypad_char(char c) {
  return {static_cast<Code>(c), static_cast<Code>(c), 0, 0};
}

struct NumberKey {
  int number;
  KeyRow row;
};

// CSI number ~ (VT220 and xterm; rxvt's 7 and 8; rxvt ends the same numbers with $ for Shift,
// ^ for Ctrl and @ for Ctrl+Shift).
// Documented: xterm's control sequences, "PC-Style Function Keys"; rxvt-unicode's rxvt(7).
constexpr NumberKey kTildeKeys[] = {
    {1, kHome},
    {2, kInsert},
    {3, kDelete},
    {4, kEnd},
    {5, kPageUp},
    {6, kPageDown},
    {7, kHome},
    {8, kEnd},
    {11, function_key(1)},
    {12, function_key(2)},
    {13, function_key(3)},
    {14, function_key(4)},
    {15, function_key(5)},
    {17, function_key(6)},
    {18, function_key(7)},
    {19, function_key(8)},
    {20, function_key(9)},
    {21, function_key(10)},
    {23, kF11},
    {24, kF12},
    {25, shifted_function_key(3)},
    {26, shifted_function_key(4)},
    {28, shifted_function_key(5)},
    {29, shifted_function_key(6)},
    {31, shifted_function_key(7)},
    {32, shifted_function_key(8)},
    {33, shifted_function_key(9)},
    {34, shifted_function_key(10)},
};

struct FinalKey {
  char final_byte;
  KeyRow row;
};

// xterm's control sequences, "PC-Style Function Keys" (the modifier is the second parameter).
// CSI [1;mod] final. R is F3 as old xterm sends it (a cursor position report names a row other
// than 1, see dispatch_csi). rxvt's a..d are Shift+arrows, which the PC reads as the plain
// arrows.
constexpr FinalKey kCsiKeys[] = {
    {'A', kUp},
    {'B', kDown},
    {'C', kRight},
    {'D', kLeft},
    {'E', kNothing},  // keypad 5
    {'F', kEnd},
    {'G', kNothing},  // keypad 5, Linux console
    {'H', kHome},
    {'P', function_key(1)},
    {'Q', function_key(2)},
    {'R', function_key(3)},
    {'S', function_key(4)},
    {'Z', {scan(15), scan(15), 0, 0}},  // Shift+Tab
    {'a', {scan(72), 0, 0, 0}},
    {'b', {scan(80), 0, 0, 0}},
    {'c', {scan(77), 0, 0, 0}},
    {'d', {scan(75), 0, 0, 0}},
};

// What st sends for the editing keys while the keypad is not in its transmit mode (st's
// config.def.h, its key table's entries for "appkey -1"): the editing functions' own sequences
// (DCH, SM 4, ED, EL, IL, DL) instead of the VT220 keys. Ctrl+Home goes as CSI 1 ; 5 H, read above.
struct BareKey {
  std::string_view body;  // the parameter bytes between ESC [ and the final byte
  char final_byte;
  Code code;
};
constexpr BareKey kStKeys[] = {
    {"", 'P', kDelete.plain},  // DCH: Del (kitty's F1 once its protocol is on)
    {"2", 'K', kDelete.shift}, {"", 'M', kDelete.ctrl}, {"4", 'h', kInsert.plain},
    {"4", 'l', kInsert.shift}, {"", 'L', kInsert.ctrl}, {"", 'J', kEnd.ctrl},
    {"", 'K', kEnd.shift},     {"2", 'J', kHome.shift},
};

const BareKey* st_key(std::string_view body, std::uint8_t final_byte) {
  for (const BareKey& key : kStKeys) {
    if (key.body == body && static_cast<std::uint8_t>(key.final_byte) == final_byte) return &key;
  }
  return nullptr;
}

// xterm's control sequences, "PC-Style Function Keys" and "VT220-Style Function Keys" (keypad).
// SS3 [mod] final: the cursor keys and F1..F4 in application mode, the keypad in application
// keypad mode, and rxvt's Ctrl+arrows a..d (Ctrl+Up and Ctrl+Down yield nothing on the PC).
constexpr FinalKey kSs3Keys[] = {
    {'A', kUp},
    {'B', kDown},
    {'C', kRight},
    {'D', kLeft},
    {'E', kNothing},
    {'F', kEnd},
    {'H', kHome},
    {'P', function_key(1)},
    {'Q', function_key(2)},
    {'R', function_key(3)},
    {'S', function_key(4)},
    {'a', kNothing},
    {'b', kNothing},
    {'c', {scan(116), 0, 0, 0}},
    {'d', {scan(115), 0, 0, 0}},
    {'M', kEnter},
    {'X', keypad_char('=')},
    {'j', keypad_char('*')},
    {'k', keypad_char('+')},
    {'l', keypad_char(',')},
    {'m', keypad_char('-')},
    {'n', keypad_char('.')},
    {'o', keypad_char('/')},
    {'p', keypad_char('0')},
    {'q', keypad_char('1')},
    {'r', keypad_char('2')},
    {'s', keypad_char('3')},
    {'t', keypad_char('4')},
    {'u', keypad_char('5')},
    {'v', keypad_char('6')},
    {'w', keypad_char('7')},
    {'x', keypad_char('8')},
    {'y', keypad_char('9')},
};

struct KittyKey {
  std::uint32_t code;
  KeyRow row;
};

// kitty's "Comprehensive keyboard handling in terminals", "Functional key definitions".
// Keys of the kitty protocol's CSI code u that are not plain characters. With flag 1 the terminal
// sends Enter, Tab and Backspace as bytes unless a modifier is held.
constexpr KittyKey kKittyKeys[] = {
    {9, {9, scan(15), 0, 0}},  // Tab
    {13, kEnter},
    {27, {27, 27, 0, 0}},           // Esc
    {127, {8, 8, 127, 0}},          // Backspace; Ctrl+Backspace is 127
    {8, {8, 8, 127, 0}},            // Backspace where it sends BS (modifyOtherKeys)
    {57361, {0, 0, scan(114), 0}},  // PrintScreen
    {57362, {0, 0, kBreak, 0}},     // Pause: Ctrl+Pause is Ctrl+Break
    {57399, keypad_char('0')},
    {57400, keypad_char('1')},
    {57401, keypad_char('2')},
    {57402, keypad_char('3')},
    {57403, keypad_char('4')},
    {57404, keypad_char('5')},
    {57405, keypad_char('6')},
    {57406, keypad_char('7')},
    {57407, keypad_char('8')},
    {57408, keypad_char('9')},
    {57409, keypad_char('.')},
    {57410, keypad_char('/')},
    {57411, keypad_char('*')},
    {57412, keypad_char('-')},
    {57413, keypad_char('+')},
    {57414, kEnter},
    {57415, keypad_char('=')},
    {57416, keypad_char(',')},
    {57417, kLeft},
    {57418, kRight},
    {57419, kUp},
    {57420, kDown},
    {57421, kPageUp},
    {57422, kPageDown},
    {57423, kHome},
    {57424, kEnd},
    {57425, kInsert},
    {57426, kDelete},
    {57427, kNothing},  // keypad 5 (Begin)
};
// The kitty protocol's keys without a character (modifiers, locks, F13 and beyond, media keys)
// lie in this private-use range; those not in the table above yield nothing.
constexpr std::uint32_t kFunctionalFirst = 57344;
constexpr std::uint32_t kFunctionalLast = 63743;

// Alt with a letter: the scan code of the letter's key, Q..P 16..25, A..L 30..38, Z..M 44..50.
constexpr std::uint8_t kAltLetters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                          49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// Alt with a key of the main block: letters in either case, the top row's digits, - and =.
Code alt_char(std::uint32_t ch, bool shift) {
  if (ch >= 'a' && ch <= 'z') return scan(kAltLetters[ch - 'a']);
  if (ch >= 'A' && ch <= 'Z') return scan(kAltLetters[ch - 'A']);
  if (shift) return 0;
  if (ch >= '1' && ch <= '9') return scan(120 + static_cast<int>(ch - '1'));
  if (ch == '0') return scan(129);
  if (ch == '-') return scan(130);
  if (ch == '=') return scan(131);
  return 0;
}

struct Mods {
  bool shift = false;
  bool alt = false;
  bool ctrl = false;
  bool other = false;  // hyper, or a value beyond the known bits
};

// Documented: kitty's keyboard protocol, "Modifiers"; xterm's "PC-Style Function Keys".
// The modifier parameter of xterm and kitty: 1 + Shift 1, Alt 2, Ctrl 4, then kitty's Super 8,
// Hyper 16, Meta 32 (xterm's Meta is 8). Super and Meta are read as Alt. Caps Lock 64 and Num
// Lock 128 change no key.
Mods mods_of(int param) {
  int m = param > 1 ? param - 1 : 0;
  m &= ~(64 | 128);
  Mods mods;
  mods.shift = (m & 1) != 0;
  mods.alt = (m & (2 | 8 | 32)) != 0;
  mods.ctrl = (m & 4) != 0;
  mods.other = (m & ~(1 | 2 | 4 | 8 | 32)) != 0;
  return mods;
}

// The modifier parameter with Alt added: an Esc just before a key's sequence is Alt held with
// that key, where the terminal sends Alt as an Esc prefix (rxvt, mlterm, the Linux console).
int with_alt(int param, bool alt) {
  if (!alt) return param;
  const int bits = param > 1 ? param - 1 : 0;
  return (bits | 2) + 1;
}

Code pick(const KeyRow& row, Mods m) {
  if (m.other) return 0;
  int held = int{m.shift} + int{m.alt} + int{m.ctrl};
  if (held == 0) return row.plain;
  if (held > 1) return 0;
  if (m.shift) return row.shift;
  return m.ctrl ? row.ctrl : row.alt;
}

const KeyRow* tilde_row(int number) {
  for (const NumberKey& key : kTildeKeys) {
    if (key.number == number) return &key.row;
  }
  return nullptr;
}

const KeyRow* final_row(const FinalKey* begin, const FinalKey* end, std::uint8_t final_byte) {
  for (const FinalKey* key = begin; key != end; ++key) {
    if (static_cast<std::uint8_t>(key->final_byte) == final_byte) return &key->row;
  }
  return nullptr;
}

const KeyRow* kitty_row(std::uint32_t code) {
  for (const KittyKey& key : kKittyKeys) {
    if (key.code == code) return &key.row;
  }
  return nullptr;
}

void emit(std::vector<InputEvent>& out, InputEvent::Kind kind, int value = 0, int value2 = 0) {
  out.push_back(InputEvent{kind, KeyText(), value, value2});
}

void emit_code(std::vector<InputEvent>& out, Code code) {
  if (code == 0) {
    emit(out, InputEvent::Kind::silent_key);
  } else if (code == kForeign) {
    emit(out, InputEvent::Kind::silent_key, InputEvent::kForeignCharacter);
  } else if (code == kBreak) {
    emit(out, InputEvent::Kind::break_key);
  } else if (code & kScan) {
    out.push_back(InputEvent{InputEvent::Kind::key, scan_key(code & 0xFF), 0, 0});
  } else {
    out.push_back(InputEvent{InputEvent::Kind::key, one_byte(code), 0, 0});
  }
}

// The form of ECMA-48, 5.4 "Control sequences" (and the ':' subfields of kitty's protocol).
// The parameters of a CSI or SS3 sequence: an optional private marker (< = > ?), fields
// separated by ';', each of subfields separated by ':', then the intermediate bytes.
struct Params {
  static constexpr int kFields = 8;
  static constexpr int kSubfields = 4;
  char marker = 0;
  int count = 0;
  int value[kFields][kSubfields] = {};
  bool given[kFields][kSubfields] = {};
  bool valid = true;
  std::string_view intermediates;

  int get(int field, int sub, int fallback) const {
    return field < count && given[field][sub] ? value[field][sub] : fallback;
  }
};

Params parse_params(std::string_view body) {
  Params p;
  std::size_t i = 0;
  if (!body.empty() && body[0] >= 0x3C && body[0] <= 0x3F) p.marker = body[i++];
  std::size_t end = i;
  while (end < body.size() && static_cast<std::uint8_t>(body[end]) >= 0x30)
    ++end;
  p.intermediates = body.substr(end);
  if (end == i) return p;
  int field = 0;
  int sub = 0;
  p.count = 1;
  for (; i < end; ++i) {
    char c = body[i];
    if (c >= '0' && c <= '9') {
      if (field < Params::kFields && sub < Params::kSubfields) {
        int& v = p.value[field][sub];
        v = v > 9'999'999 ? 10'000'000 : v * 10 + (c - '0');
        p.given[field][sub] = true;
      }
    } else if (c == ';') {
      ++field;
      sub = 0;
      if (field < Params::kFields) p.count = field + 1;
    } else if (c == ':') {
      ++sub;
    } else {
      p.valid = false;  // a marker byte in the middle of the parameters
    }
  }
  return p;
}

// A key of the main block with modifiers, as the kitty protocol (CSI code ; mods u) or xterm's
// modifyOtherKeys (CSI 27 ; mods ; code ~) reports it.
// Documented: xterm(1), resource modifyOtherKeys; kitty's "Disambiguate escape codes".
Code text_key(std::uint32_t code, Mods m, std::uint32_t text) {
  if (m.other) return 0;
  std::uint32_t lower = code >= 'A' && code <= 'Z' ? code + 32 : code;
  if (m.ctrl && m.alt) return lower == 'c' ? kBreak : 0;  // Ctrl+Alt+C stands for Ctrl+Break
  if (m.ctrl) {
    if (lower >= 'a' && lower <= 'z') return static_cast<Code>(lower - 'a' + 1);
    switch (code) {
      case '[':
        return 27;
      case '\\':
        return 28;
      case ']':
        return 29;
      case '2':
      case '@':
      case ' ':
        return scan(3);
      case '6':
      case '^':
        return 30;
      case '-':
      case '_':
        return 31;
      default:
        return 0;
    }
  }
  if (m.alt) return alt_char(code, m.shift);
  std::uint32_t ch = text != 0 ? text : code;
  if (text == 0 && m.shift && ch >= 'a' && ch <= 'z') ch -= 32;
  if (ch < 0x20 || ch == 0x7F || (ch >= 0x80 && ch < 0xA0)) return 0;
  return character_code(ch);
}

void kitty_key(int code, int mods_param, int text, std::vector<InputEvent>& out) {
  if (code <= 0 || code > 0x10FFFF) return;
  auto ucode = static_cast<std::uint32_t>(code);
  Mods m = mods_of(mods_param);
  if (const KeyRow* row = kitty_row(ucode)) {
    emit_code(out, pick(*row, m));
  } else if (ucode >= kFunctionalFirst && ucode <= kFunctionalLast) {
    emit_code(out, 0);
  } else {
    auto utext = text > 0 && text <= 0x10FFFF ? static_cast<std::uint32_t>(text) : 0;
    emit_code(out, text_key(ucode, m, utext));
  }
}

// rxvt's Shift form ends CSI number with '$', which is otherwise an intermediate byte (as in the
// mode report CSI ? mode ; state $ y): it is a key only after a bare number.
bool rxvt_number(std::string_view body) {
  return !body.empty() &&
         std::all_of(body.begin(), body.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Replies to the console's queries (xterm's DA1 and DECRPM; kitty's "Progressive enhancement"),
// after an Esc key typed just before them (`alt`).
void dispatch_reply(const Params& p, std::uint8_t final_byte, bool alt,
                    std::vector<InputEvent>& out) {
  if (alt) emit_code(out, 27);
  if (final_byte == 'u' && p.intermediates.empty()) {
    emit(out, InputEvent::Kind::kitty_flags, p.get(0, 0, 0));
  } else if (final_byte == 'c' && p.intermediates.empty()) {
    emit(out, InputEvent::Kind::primary_attributes);
  } else if (final_byte == 'y' && p.intermediates == "$") {
    emit(out, InputEvent::Kind::mode_report, p.get(0, 0, 0), p.get(1, 0, 0));
  }
}

}  // namespace

// Timeouts. A lone ESC at the end of a read is the Esc key unless more follows within 50 ms,
// the wait of libtermkey, FTXUI and Neovim: long enough for the rest of a sequence sent in one
// write but split by the tty or a slow link, short enough not to be felt. Once an opener
// (ESC [, ESC O, ESC P, ESC ]) has come, the rest is surely a sequence, and it gets up to 1 s, the
// bound ncurses uses and tcell uses for unfinished sequences, before it is dropped; an opener
// with nothing after it is then read as the Alt key it also is (ESC O is Alt+Shift+O). The kitty
// protocol sends Esc as CSI 27 u, so a raw lone ESC is rare then, but it is resolved the same way.

void KeyDecoder::feed(std::string_view bytes, Nanos now, std::vector<InputEvent>& out) {
  if (auto due = deadline(); due && now >= *due) expire(now, out);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::uint8_t byte = byte_at(bytes, i);
    if (state_ == State::ground && byte >= 0x20 && byte < 0x7F && byte != erase_) {
      out.push_back(InputEvent{InputEvent::Kind::key, one_byte(byte), 0, 0});
    } else {
      step(byte, now, out);
    }
  }
}

void KeyDecoder::expire(Nanos now, std::vector<InputEvent>& out) {
  auto due = deadline();
  if (!due || now < *due) return;
  const bool opener_only = pending_.empty() && !overflow_;
  switch (state_) {
    case State::esc:
      if (alt_prefix_) emit_code(out, 27);  // Esc pressed twice
      emit_code(out, 27);
      break;
    case State::csi:        // Alt+[
    case State::osc_intro:  // Alt+]
      if (opener_only && !intermediate_) {
        if (alt_prefix_) emit_code(out, 27);
        emit_code(out, 0);
      }
      break;
    case State::ss3:  // Alt+O
      if (opener_only) {
        if (alt_prefix_) emit_code(out, 27);
        emit_code(out, scan(24));
      }
      break;
    case State::dcs_intro:  // Alt+P
      emit_code(out, scan(25));
      break;
    case State::paste:  // a paste whose end never came
      end_paste(out);
      break;
    case State::utf8:  // the rest of an 8-bit terminal's bytes did not come: Latin-1
      if (!utf8_) emit_latin1(out);
      break;
    default:
      break;
  }
  reset();
}

std::optional<Nanos> KeyDecoder::deadline() const {
  switch (state_) {
    case State::ground:
      return std::nullopt;
    case State::esc:
      return pending_since_ + kEscTimeout;
    case State::utf8:
      // From an 8-bit terminal, a byte that may start a UTF-8 character is a Latin-1 one unless
      // the rest follows as soon as the rest of a sequence does.
      return pending_since_ + (utf8_ ? kSequenceTimeout : kEscTimeout);
    default:
      return pending_since_ + kSequenceTimeout;
  }
}

std::vector<std::string_view> KeyDecoder::storage() const {
  return {{pending_.data(), pending_.capacity()}, {paste_.data(), paste_.capacity()}};
}

void KeyDecoder::reset() {
  state_ = State::ground;
  // Wiped, not only emptied: a sequence or character gathered here was typed (a password too).
  wipe_string(pending_);
  intermediate_ = false;
  overflow_ = false;
  utf8_left_ = 0;
  utf8_alt_ = false;
  alt_prefix_ = false;
  wipe_string(paste_);
  std::string().swap(paste_);
  paste_end_matched_ = 0;
  paste_begun_ = false;
}

void KeyDecoder::gather(std::uint8_t byte, std::size_t cap) {
  if (overflow_) return;
  if (pending_.size() >= cap) {
    overflow_ = true;
    return;
  }
  pending_.push_back(static_cast<char>(byte));
}

bool KeyDecoder::ground_byte(std::uint8_t byte, Nanos now, std::vector<InputEvent>& out) {
  if (byte == 0x1B) {
    state_ = State::esc;
    pending_since_ = now;
  } else if (byte >= 0x80) {
    // A UTF-8 character; from an 8-bit terminal a byte that starts none is a Latin-1 one.
    if (!start_utf8(byte, false, now) && !utf8_) emit_code(out, latin1_key(byte));
  } else if (byte == 0) {
    emit_code(out, scan(3));  // Ctrl+Space, Ctrl+2, Ctrl+@
  } else if (byte == erase_) {
    emit_code(out, 8);  // Backspace (the tty's erase character)
  } else {
    // Control bytes as themselves: 8 is Ctrl+H (or Ctrl+Backspace) when Backspace sends 127, and
    // 127 is Ctrl+Backspace when Backspace sends 8.
    emit_code(out, byte);
  }
  return true;
}

bool KeyDecoder::esc_byte(std::uint8_t byte, Nanos now, std::vector<InputEvent>& out) {
  switch (byte) {
    case '[':
      state_ = State::csi;
      return true;
    case 'O':
      state_ = State::ss3;
      return true;
    case 'P':
    case ']':
      // No key is sent as either after an Esc prefix: the Esc was a key of its own.
      if (alt_prefix_) emit_code(out, 27);
      alt_prefix_ = false;
      state_ = byte == 'P' ? State::dcs_intro : State::osc_intro;
      return true;
    case 0x1B:
      // A second ESC at once: Alt sent as an Esc prefix when a key's sequence follows (ESC ESC
      // [ 1 1 ~ is Alt+F1), else two Esc presses. A third starts afresh after the first Esc.
      if (alt_prefix_) {
        emit_code(out, 27);
        pending_since_ = now;
      }
      alt_prefix_ = true;
      return true;
    default:
      break;
  }
  state_ = State::ground;
  if (alt_prefix_) {
    // An Esc, then Alt with a character (or an Esc and that character).
    alt_prefix_ = false;
    emit_code(out, 27);
  }
  if (byte >= 0x80 && (start_utf8(byte, true, now) || utf8_)) {
    // Alt with a character, known as one when the character is complete (no UTF-8 lead byte
    // from a UTF-8 terminal: dropped)
  } else if (byte == 3) {
    emit_code(out, kBreak);  // Ctrl+Alt+C stands for Ctrl+Break
  } else if (byte == '\t') {
    // The Linux console sends ESC TAB for Shift+Tab. Alt+Tab would send the same, but it yields
    // nothing on the PC and the window system takes it before a terminal sees it.
    emit_code(out, scan(15));
  } else if (byte >= 0x20 && byte < 0x7F) {
    emit_code(out, alt_char(byte, false));
  } else {
    // Alt with Enter, Backspace, another control key or an 8-bit terminal's character
    emit_code(out, 0);
  }
  return true;
}

bool KeyDecoder::start_utf8(std::uint8_t lead, bool alt, Nanos now) {
  const std::optional<Utf8Lead> start = utf8_lead(lead);
  if (!start) return false;  // not a lead byte
  utf8_left_ = start->continuation;
  utf8_code_ = start->bits;
  utf8_low_ = start->low;
  utf8_high_ = start->high;
  state_ = State::utf8;
  utf8_alt_ = alt;
  pending_since_ = now;
  pending_.assign(1, static_cast<char>(lead));
  return true;
}

// A handler returns false when the byte broke the sequence being gathered: the gathered part is
// dropped and the byte is decoded afresh in the state the handler left (the ground state, or ESC
// for an ESC inside a string).
void KeyDecoder::step(std::uint8_t byte, Nanos now, std::vector<InputEvent>& out) {
  while (!take(byte, now, out)) {
  }
}

bool KeyDecoder::take(std::uint8_t byte, Nanos now, std::vector<InputEvent>& out) {
  switch (state_) {
    case State::ground:
      return ground_byte(byte, now, out);
    case State::esc:
      return esc_byte(byte, now, out);
    case State::csi:
      return csi_byte(byte, now, out);
    case State::ss3:
      return ss3_byte(byte, now, out);
    case State::linux_fkey:
      return linux_fkey_byte(byte, now, out);
    case State::dcs_intro:
      return dcs_intro_byte(byte, now, out);
    case State::dcs:
      return dcs_byte(byte, now, out);
    case State::dcs_esc:
      return dcs_esc_byte(byte, now, out);
    case State::osc_intro:
      return osc_intro_byte(byte, now, out);
    case State::osc:
      return osc_byte(byte, now, out);
    case State::osc_esc:
      return osc_esc_byte(byte, now, out);
    case State::utf8:
      return utf8_byte(byte, now, out);
    case State::paste:
      return paste_byte(byte, now, out);
  }
  return true;
}

bool KeyDecoder::opener_only() const {
  return pending_.empty() && !overflow_ && !intermediate_;
}

bool KeyDecoder::csi_byte(std::uint8_t byte, Nanos now, std::vector<InputEvent>& out) {
  if (byte >= 0x30 && byte <= 0x3F) {
    // A parameter byte after an intermediate one is malformed, but still inside the sequence:
    // it is read on to its final byte and dropped.
    if (intermediate_) {
      overflow_ = true;
    } else {
      gather(byte, kMaxSequence);
    }
    return true;
  }
  if (byte >= 0x20 && byte <= 0x2F) {
    if (byte == '$' && !intermediate_ && !overflow_ && rxvt_number(pending_)) {
      dispatch_csi(byte, out);
      reset();
      return true;
    }
    intermediate_ = true;
    gather(byte, kMaxSequence);
    return true;
  }
  if (byte >= 0x40 && byte <= 0x7E) {
    if (byte == '[' && opener_only()) {
      state_ = State::linux_fkey;
      return true;
    }
    if (byte == '~' && !overflow_ && !intermediate_ && pending_ == "200") {
      if (alt_prefix_) emit_code(out, 27);  // an Esc typed just before the paste
      reset();
      state_ = State::paste;
      pending_since_ = now;
      return true;
    }
    if (!overflow_) dispatch_csi(byte, out);
    reset();
    return true;
  }
  if (opener_only()) {
    if (alt_prefix_) emit_code(out, 27);
    emit_code(out, 0);  // ESC [ and then no sequence: Alt+[
  }
  reset();
  return false;
}

// The Linux console's F1..F5 (its default keymap, as `dumpkeys` shows it; terminfo's linux entry).
bool KeyDecoder::linux_fkey_byte(std::uint8_t byte, Nanos, std::vector<InputEvent>& out) {
  const bool alt = alt_prefix_;
  reset();
  if (byte < 0x40 || byte > 0x7E) return false;
  if (byte >= 'A' && byte <= 'E') {
    const KeyRow key = function_key(byte - 'A' + 1);
    emit_code(out, alt ? key.alt : key.plain);
  }
  return true;
}

bool KeyDecoder::ss3_byte(std::uint8_t byte, Nanos, std::vector<InputEvent>& out) {
  if (byte >= 0x30 && byte <= 0x3F) {
    gather(byte, kMaxSequence);
    return true;
  }
  if (byte >= 0x40 && byte <= 0x7E) {
    if (!overflow_) dispatch_ss3(byte, out);
    reset();
    return true;
  }
  if (opener_only()) {
    if (alt_prefix_) emit_code(out, 27);
    emit_code(out, scan(24));  // ESC O and then no sequence: Alt+O
  }
  reset();
  return false;
}

bool KeyDecoder::dcs_intro_byte(std::uint8_t byte, Nanos, std::vector<InputEvent>& out) {
  if (byte >= 0x20 && byte <= 0x3F) {
    state_ = State::dcs;
    gather(byte, kMaxString);
    return true;
  }
  emit_code(out, scan(25));  // Alt+P
  reset();
  return false;
}

bool KeyDecoder::dcs_byte(std::uint8_t byte, Nanos, std::vector<InputEvent>&) {
  if (byte == 0x1B) {
    state_ = State::dcs_esc;
    return true;
  }
  if (byte < 0x20) {
    reset();
    return false;
  }
  gather(byte, kMaxString);
  return true;
}

bool KeyDecoder::dcs_esc_byte(std::uint8_t byte, Nanos now, std::vector<InputEvent>& out) {
  if (byte == '\\') {
    if (!overflow_) dispatch_dcs(out);
    reset();
    return true;
  }
  reset();
  state_ = State::esc;
  pending_since_ = now;
  return false;
}

bool KeyDecoder::osc_intro_byte(std::uint8_t byte, Nanos, std::vector<InputEvent>& out) {
  if (byte >= '0' && byte <= '9') {
    state_ = State::osc;
    return true;
  }
  emit_code(out, 0);  // Alt+]
  reset();
  return false;
}

bool KeyDecoder::osc_byte(std::uint8_t byte, Nanos, std::vector<InputEvent>&) {
  // Nothing of an operating system command is used: its bytes are skipped up to its end.
  if (byte == 0x07) {
    reset();
    return true;
  }
  if (byte == 0x1B) {
    state_ = State::osc_esc;
    return true;
  }
  if (byte < 0x20) {
    reset();
    return false;
  }
  return true;
}

bool KeyDecoder::osc_esc_byte(std::uint8_t byte, Nanos now, std::vector<InputEvent>&) {
  reset();
  if (byte == '\\') return true;
  state_ = State::esc;
  pending_since_ = now;
  return false;
}

bool KeyDecoder::utf8_byte(std::uint8_t byte, Nanos, std::vector<InputEvent>& out) {
  if (byte < utf8_low_ || byte > utf8_high_) {
    if (!utf8_) emit_latin1(out);
    reset();
    return false;
  }
  pending_.push_back(static_cast<char>(byte));
  utf8_code_ = (utf8_code_ << 6) | (byte & 0x3Fu);
  utf8_low_ = 0x80;
  utf8_high_ = 0xBF;
  if (--utf8_left_ > 0) return true;
  const bool alt = utf8_alt_;
  reset();
  if (alt) {
    emit_code(out, 0);  // Alt with a character
  } else if (utf8_code_ < 0xA0) {
    emit_code(out, meta_control(utf8_code_));
  } else {
    emit_code(out, character_code(utf8_code_));
  }
  return true;
}

void KeyDecoder::emit_latin1(std::vector<InputEvent>& out) const {
  // The bytes gathered form no UTF-8 character: each is a Latin-1 one, the first after an ESC
  // being Alt with a character, which yields nothing.
  for (std::size_t i = 0; i < pending_.size(); ++i)
    emit_code(out, i == 0 && utf8_alt_ ? 0 : latin1_key(byte_at(pending_, i)));
}

// xterm's control sequences, "Bracketed Paste Mode".
bool KeyDecoder::paste_byte(std::uint8_t byte, Nanos now, std::vector<InputEvent>& out) {
  static constexpr std::string_view kEnd = "\x1b[201~";
  pending_since_ = now;
  if (byte == byte_at(kEnd, paste_end_matched_)) {
    if (++paste_end_matched_ == kEnd.size()) end_paste(out);
    return true;
  }
  // What looked like the start of the end was part of the paste.
  if (paste_end_matched_ > 0) {
    paste_.append(kEnd.substr(0, paste_end_matched_));
    paste_end_matched_ = 0;
    if (byte == byte_at(kEnd, 0)) {
      paste_end_matched_ = 1;
      return true;
    }
  }
  paste_.push_back(static_cast<char>(byte));
  if (paste_.size() >= kPastePiece) paste_piece(out);
  return true;
}

namespace {

// How many bytes at the end of `raw` begin a UTF-8 character that is not whole yet.
std::size_t unfinished_utf8(std::string_view raw) {
  for (std::size_t back = 1; back <= 3 && back <= raw.size(); ++back) {
    const std::uint8_t b = byte_at(raw, raw.size() - back);
    if ((b & 0xC0) == 0x80) continue;
    const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    return length > back ? back : 0;
  }
  return 0;
}

}  // namespace

void KeyDecoder::paste_piece(std::vector<InputEvent>& out) {
  std::size_t keep = 0;
  if (paste_.back() == '\r') {
    keep = 1;
  } else if (utf8_) {
    keep = unfinished_utf8(paste_);
  }
  const std::size_t cut = paste_.size() - keep;
  bool foreign = false;
  Bytes text = pasted_text(std::string_view(paste_).substr(0, cut), utf8_, foreign);
  const std::string rest = paste_.substr(cut);
  wipe_string(paste_);
  paste_ = rest;
  emit_paste(std::move(text), foreign, out);
}

void KeyDecoder::emit_paste(Bytes text, bool foreign, std::vector<InputEvent>& out) {
  if (text.empty() && !foreign) return;
  out.push_back(InputEvent{InputEvent::Kind::paste, std::move(text), paste_begun_ ? 1 : 0,
                           foreign ? InputEvent::kForeignCharacter : 0});
  paste_begun_ = true;
}

void KeyDecoder::end_paste(std::vector<InputEvent>& out) {
  bool foreign = false;
  Bytes text = pasted_text(paste_, utf8_, foreign);
  emit_paste(std::move(text), foreign, out);
  reset();
}

void KeyDecoder::dispatch_csi(std::uint8_t final_byte, std::vector<InputEvent>& out) const {
  const Params p = parse_params(pending_);
  if (!p.valid) return;
  const bool alt = alt_prefix_;
  if (p.marker == '?') {
    dispatch_reply(p, final_byte, alt, out);
    return;
  }
  if (p.marker != 0 || !p.intermediates.empty()) return;
  if (p.get(1, 1, 1) == 3) return;  // a key released (kitty event type 3)
  if (const BareKey* key = st_key(pending_, final_byte);
      key != nullptr && !(kitty_keys_ && final_byte == 'P')) {
    emit_code(out, alt ? 0 : key->code);
    return;
  }
  const int first = p.get(0, 0, 0);
  switch (final_byte) {
    case 'u':
      if (p.count > 0) kitty_key(first, with_alt(p.get(1, 0, 1), alt), p.get(2, 0, 0), out);
      return;
    case '~':
      if (first == 27 && p.count >= 3) {
        kitty_key(p.get(2, 0, 0), with_alt(p.get(1, 0, 1), alt), 0, out);  // modifyOtherKeys
      } else if (const KeyRow* row = tilde_row(first)) {
        emit_code(out, pick(*row, mods_of(with_alt(p.get(1, 0, 1), alt))));
      }
      return;
    case '$':
    case '^':
    case '@':
      // rxvt: $ Shift, ^ Ctrl, @ Ctrl+Shift (which yields nothing).
      if (p.count != 1) return;
      if (const KeyRow* row = tilde_row(first)) {
        emit_code(out, alt                 ? 0
                       : final_byte == '$' ? row->shift
                       : final_byte == '^' ? row->ctrl
                                           : 0);
      }
      return;
    case 'R':
      // CSI 1 ; mods R is F3 with modifiers; any other row is a cursor position report (DSR 6).
      if (p.count >= 2 && first != 1) {
        if (alt) emit_code(out, 27);
        emit(out, InputEvent::Kind::cursor_position, first, p.get(1, 0, 0));
        return;
      }
      break;
    default:
      break;
  }
  const KeyRow* row = final_row(std::begin(kCsiKeys), std::end(kCsiKeys), final_byte);
  if (row == nullptr) return;
  emit_code(out, pick(*row, mods_of(with_alt(p.count >= 2 ? p.get(1, 0, 1) : 1, alt))));
}

void KeyDecoder::dispatch_ss3(std::uint8_t final_byte, std::vector<InputEvent>& out) const {
  const Params p = parse_params(pending_);
  if (!p.valid || p.marker != 0) return;
  if (p.get(1, 1, 1) == 3) return;
  const KeyRow* row = final_row(std::begin(kSs3Keys), std::end(kSs3Keys), final_byte);
  if (row == nullptr) return;
  // Old xterm puts the modifier alone before the final byte: ESC O 5 D.
  const int mods = p.count >= 2 ? p.get(1, 0, 1) : p.get(0, 0, 1);
  emit_code(out, pick(*row, mods_of(with_alt(mods, alt_prefix_))));
}

void KeyDecoder::dispatch_dcs(std::vector<InputEvent>& out) const {
  // xterm's control sequences, "DCS $ q Pt ST" (DECRQSS), and DECSCUSR for the style's Ps.
  // DECRQSS reply for the cursor style: DCS 1 $ r Ps SP q ST. DCS 0 $ r ST says the request was
  // not understood, and other strings are none of the console's business.
  std::string_view body = pending_;
  constexpr std::string_view kValid = "1$r";
  constexpr std::string_view kCursorStyle = " q";
  if (body.substr(0, kValid.size()) != kValid) return;
  body.remove_prefix(kValid.size());
  if (body.size() < kCursorStyle.size() ||
      body.substr(body.size() - kCursorStyle.size()) != kCursorStyle) {
    return;
  }
  body.remove_suffix(kCursorStyle.size());
  if (body.size() > 6) return;
  int value = 0;
  for (char c : body) {
    if (c < '0' || c > '9') return;
    value = value * 10 + (c - '0');
  }
  emit(out, InputEvent::Kind::cursor_style, value);
}

std::bitset<256> KeyDecoder::scan_codes() {
  std::bitset<256> codes;
  const auto add = [&codes](Code code) {
    if ((code & kScan) != 0) codes.set(code & 0xFF);
  };
  const auto add_row = [&add](const KeyRow& row) {
    for (const Code code : {row.plain, row.shift, row.ctrl, row.alt})
      add(code);
  };
  for (const NumberKey& key : kTildeKeys)
    add_row(key.row);
  for (const FinalKey& key : kCsiKeys)
    add_row(key.row);
  for (const FinalKey& key : kSs3Keys)
    add_row(key.row);
  for (const KittyKey& key : kKittyKeys)
    add_row(key.row);
  // The main block's keys with Ctrl, Alt and Alt+Shift: Ctrl+Space, the Alt letters and digits.
  constexpr Mods kCtrl{false, false, true};
  constexpr Mods kAlt{false, true, false};
  constexpr Mods kAltShift{true, true, false};
  for (std::uint32_t ch = 0x20; ch < 0x7F; ++ch) {
    for (const Mods mods : {kCtrl, kAlt, kAltShift})
      add(text_key(ch, mods, 0));
  }
  return codes;
}

}  // namespace quillbox
