// The password's screens: the frame and box, the prompt with its stars, notices and help.
#include "screens/password_screens.h"

#include <optional>
#include <string>

#include "basics/key_codes.h"
#include "screens/cp437_text.h"
#include "screens/palette.h"
#include "screens/screen_pieces.h"

namespace quillbox {

namespace {

constexpr int kPromptRow = 11;
// Leaves room for the longest input: "New password:" has 13 characters, a blank follows, and 40
// stars then fill columns 34 to 73, short of the frame's column 80.
constexpr int kPromptColumn = 20;
constexpr int kNoticeRow = 14;
constexpr int kHelpRow = 20;

constexpr std::uint8_t kDelete = 127;

void centred(TextScreen& screen, int row, std::string_view text) {
  // At 76 characters the text starts in column 3 and ends in column 78, clear of the hearts in
  // columns 1 and 80. The cut also keeps the unsigned subtraction below from wrapping. A text of
  // 10 starts at 70 / 2 + 1 = 36.
  if (text.size() > 76) text = text.substr(0, 76);
  line_at(screen, row, static_cast<int>(80 - text.size()) / 2 + 1, text);
}

// The frame and the heading's box, rows 5 to 7.
void draw_frame(TextScreen& s) {
  s.set_colors(kBrightRed, kBlack);
  s.clear_view();
  draw_heart_frame(s);
  line_at(s, 5, 24, cp437_text("┌───────────────────────────────┐"));
  line_at(s, 6, 24, cp437_text("│        P A S S W O R D        │"));
  line_at(s, 7, 24, cp437_text("└───────────────────────────────┘"));
}

// Draws the whole screen anew for each key, so a star removed by Backspace disappears with the
// clearing in draw_frame. It receives only the number of typed characters, never the characters
// themselves.
void draw_prompt(TextScreen& s, std::string_view prompt, std::size_t typed, std::string_view notice,
                 std::string_view help) {
  draw_frame(s);
  if (!notice.empty()) {
    s.set_colors(kBrightCyan, kBlack);
    centred(s, kNoticeRow, notice);
  }
  s.set_colors(kRed, kBlack);
  centred(s, kHelpRow, help);
  s.set_colors(kBrightRed, kBlack);
  s.place_cursor(kPromptRow, kPromptColumn);
  s.print_text(prompt);
  s.print_text(" ");
  s.set_colors(kBrightCyan, kBlack);
  s.print_text(Bytes(typed, '*'));
  s.set_colors(kBrightRed, kBlack);
  park_cursor(s);
}

// Control codes below 32 and byte 127 are refused; bytes from 128 up count as characters.
bool is_character(std::uint8_t byte) {
  return byte >= 32 && byte != kDelete;
}

// The one byte of a key, and the key wiped: no copy of a typed password stays behind. Nothing
// for an extended key.
std::optional<std::uint8_t> taken_byte(KeyText& key) {
  std::optional<std::uint8_t> byte;
  // Read before the wipe below, which runs for keys of every length.
  if (key.size() == 1) byte = static_cast<std::uint8_t>(key[0]);
  wipe_string(key);
  return byte;
}

// Password keys while it lives: a paste types its characters, a character without a byte is
// told apart.
class PasswordKeys {
 public:
  explicit PasswordKeys(Console& console) : console_(console), before_(console.password_keys()) {
    console.take_password_keys(true);
  }
  ~PasswordKeys() { console_.take_password_keys(before_); }
  PasswordKeys(const PasswordKeys&) = delete;
  PasswordKeys& operator=(const PasswordKeys&) = delete;

 private:
  Console& console_;
  bool before_;  // a prompt of the idle lock comes inside another
};

}  // namespace

Typed ask_password(Console& console, std::string_view prompt, SecretText& into,
                   std::string_view notice, std::string_view help) {
  TextScreen& s = console.screen();
  const PasswordKeys keys(console);
  into.clear();
  for (;;) {
    draw_prompt(s, prompt, into.size(), notice, help);
    KeyText key = wait_key(console);
    if (key == kForeignKey) {
      three_beeps(console);
      notice = kForeignRefusal;
      continue;
    }
    const std::optional<std::uint8_t> taken = taken_byte(key);
    if (!taken) continue;  // an extended key: nothing
    const std::uint8_t byte = *taken;
    if (byte == key::kEnter) return Typed::entered;
    if (byte == key::kEsc) {
      into.clear();
      return Typed::left;
    }
    if (byte == key::kBackspace) {
      into.pop_back();
    } else if (!is_character(byte)) {
      continue;
    } else if (into.size() >= kLongestPassword || !into.push_back(byte)) {
      console.beep();
    }
  }
}

void password_work(Console& console, std::string_view text) {
  TextScreen& s = console.screen();
  draw_frame(s);
  centred(s, kPromptRow, text);
  park_cursor(s);
  // No wait for a key follows here, so the screen is flushed before the caller begins its long
  // work.
  console.flush();
}

void password_message(Console& console, std::string_view text, int beeps, std::string_view more) {
  TextScreen& s = console.screen();
  draw_frame(s);
  for (int i = 0; i < beeps; ++i)
    console.beep();
  centred(s, kPromptRow, text);
  if (!more.empty()) centred(s, kNoticeRow, more);
  prompt_at(s, 22, 33, "Press a key....");
  park_cursor(s);
  wait_key(console);
}

bool ask_yes_no(Console& console, std::string_view question) {
  TextScreen& s = console.screen();
  for (;;) {
    draw_frame(s);
    centred(s, kPromptRow, question);
    park_cursor(s);
    KeyText key = wait_key(console);
    const std::optional<std::uint8_t> taken = taken_byte(key);
    if (taken == 'Y' || taken == 'y') return true;
    if (taken == 'N' || taken == 'n') return false;
  }
}

void show_recovery_code(Console& console, const SecretText& code) {
  TextScreen& s = console.screen();
  draw_frame(s);
  s.set_colors(kBrightCyan, kBlack);
  // Drawn from the guarded bytes themselves: no copy of the code is left behind.
  centred(
      s, kPromptRow,
      std::string_view(reinterpret_cast<const char*>(code.bytes().data()), code.bytes().size()));
  s.set_colors(kBrightRed, kBlack);
  centred(s, kNoticeRow, "Write this recovery code down and keep it apart from the diary:");
  centred(s, kNoticeRow + 1, "with it the diary opens when the password is lost.");
  line_at(s, 22, 33, "Press a key....");
  park_cursor(s);
  wait_key(console);
}

}  // namespace quillbox
