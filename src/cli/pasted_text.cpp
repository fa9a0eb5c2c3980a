// NFC for code page 437's letters, the plain forms of typographic punctuation, and the list of
// characters that cannot be stored.
#include "cli/pasted_text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "cli/typed_text.h"
#include "store/key_replay.h"
#include "text/cp437.h"
#include "text/utf8.h"

namespace quillbox::cli {

namespace {

constexpr char32_t kByteOrderMark = 0xFEFF;

// A letter and a combining mark that compose, in NFC, to a letter code page 437 holds.
struct Composition {
  char32_t base;
  char32_t mark;
  char32_t composed;
};

constexpr char32_t kGrave = 0x300;
constexpr char32_t kAcute = 0x301;
constexpr char32_t kCircumflex = 0x302;
constexpr char32_t kTilde = 0x303;
constexpr char32_t kDiaeresis = 0x308;
constexpr char32_t kRing = 0x30A;
constexpr char32_t kCedilla = 0x327;

constexpr Composition kCompositions[] = {
    {'A', kDiaeresis, 0xC4},  {'A', kRing, 0xC5},       {'C', kCedilla, 0xC7},
    {'E', kAcute, 0xC9},      {'N', kTilde, 0xD1},      {'O', kDiaeresis, 0xD6},
    {'U', kDiaeresis, 0xDC},  {'a', kGrave, 0xE0},      {'a', kAcute, 0xE1},
    {'a', kCircumflex, 0xE2}, {'a', kDiaeresis, 0xE4},  {'a', kRing, 0xE5},
    {'c', kCedilla, 0xE7},    {'e', kGrave, 0xE8},      {'e', kAcute, 0xE9},
    {'e', kCircumflex, 0xEA}, {'e', kDiaeresis, 0xEB},  {'i', kGrave, 0xEC},
    {'i', kAcute, 0xED},      {'i', kCircumflex, 0xEE}, {'i', kDiaeresis, 0xEF},
    {'n', kTilde, 0xF1},      {'o', kGrave, 0xF2},      {'o', kAcute, 0xF3},
    {'o', kCircumflex, 0xF4}, {'o', kDiaeresis, 0xF6},  {'u', kGrave, 0xF9},
    {'u', kAcute, 0xFA},      {'u', kCircumflex, 0xFB}, {'u', kDiaeresis, 0xFC},
    {'y', kDiaeresis, 0xFF},
};

// Characters that NFC maps to another one by themselves.
struct Singleton {
  char32_t ch;
  char32_t nfc;
};
constexpr Singleton kSingletons[] = {
    {0x2126, 0x3A9},  // OHM SIGN: Ω
    {0x212B, 0xC5},   // ANGSTROM SIGN: Å
};

// The plain forms: what is stored for a character code page 437 lacks.
struct PlainForm {
  char32_t ch;
  std::string_view stored;
};
constexpr PlainForm kPlainForms[] = {
    {0x2018, "'"},    {0x2019, "'"},        {0x201A, "'"},   {0x201B, "'"},   {0x2032, "'"},
    {0x201C, "\""},   {0x201D, "\""},       {0x201E, "\""},  {0x201F, "\""},  {0x2033, "\""},
    {0x2010, "-"},    {0x2011, "-"},        {0x2012, "-"},   {0x2013, "-"},   {0x2014, "-"},
    {0x2015, "-"},    {0x2212, "-"},        {0x2026, "..."}, {0x00A0, " "},   {0x2002, " "},
    {0x2003, " "},    {0x2007, " "},        {0x2009, " "},   {0x202F, " "},   {0x2039, "<"},
    {0x203A, ">"},    {0x2022, "*"},        {0x20AC, "EUR"}, {0x00A9, "(c)"}, {0x00AE, "(R)"},
    {0x2122, "(TM)"}, {0x200B, ""},         {0x200C, ""},    {0x200D, ""},    {0x2060, ""},
    {0xFE0F, ""},     {kByteOrderMark, ""},
};

bool is_combining_mark(char32_t ch) {
  return ch >= 0x300 && ch <= 0x36F;
}

std::optional<char32_t> composed(char32_t base, char32_t mark) {
  for (const Composition& c : kCompositions) {
    if (c.base == base && c.mark == mark) return c.composed;
  }
  return std::nullopt;
}

char32_t singleton(char32_t ch) {
  for (const Singleton& s : kSingletons) {
    if (s.ch == ch) return s.nfc;
  }
  return ch;
}

const PlainForm* plain_form(char32_t ch) {
  for (const PlainForm& p : kPlainForms) {
    if (p.ch == ch) return &p;
  }
  return nullptr;
}

// Whether the diary can store a character as the byte of its own (tab and line ends apart).
bool storable(char32_t ch) {
  if (ch < 0x20 || ch == 0x7F) return false;
  const std::optional<std::uint8_t> byte = unicode_to_cp437(ch);
  return byte && can_stand_in_text(*byte);
}

// The walk over a text: its characters in NFC, with their line and column.
class Walk {
 public:
  explicit Walk(std::string_view utf8) : text_(utf8) {
    std::size_t i = 0;
    if (!text_.empty() && next_code_point(text_, i) == kByteOrderMark) at_ = i;
  }

  bool done() const { return at_ >= text_.size(); }
  std::size_t line() const { return line_; }
  std::size_t column() const { return column_; }

  // The printable ASCII characters and tabs from here on that no combining mark follows
  // (the lead bytes 0xCC and 0xCD of U+0300..U+036F), passed over and counted.
  std::string_view plain_run() {
    const std::size_t start = at_;
    while (at_ < text_.size()) {
      const auto byte = static_cast<unsigned char>(text_[at_]);
      if (!((byte >= 0x20 && byte < 0x7F) || byte == '\t')) break;
      ++at_;
    }
    // The character before a combining mark is no plain one: it may compose with the mark.
    if (at_ > start && at_ < text_.size()) {
      const auto next = static_cast<unsigned char>(text_[at_]);
      if (next == 0xCC || next == 0xCD) --at_;
    }
    column_ += at_ - start;
    return text_.substr(start, at_ - start);
  }

  // The next character (nothing for a byte that is no UTF-8, passed over); `raw` is its bytes.
  std::optional<char32_t> next(std::string_view& raw) {
    const std::size_t start = at_;
    std::optional<char32_t> ch = next_code_point(text_, at_);
    if (!ch) {
      ++at_;
      raw = text_.substr(start, 1);
      return std::nullopt;
    }
    std::size_t after = at_;
    if (after < text_.size()) {
      const std::optional<char32_t> mark = next_code_point(text_, after);
      if (mark && is_combining_mark(*mark)) {
        if (const std::optional<char32_t> c = composed(*ch, *mark)) {
          ch = c;
          at_ = after;
        }
      }
    }
    raw = text_.substr(start, at_ - start);
    return singleton(*ch);
  }

  // Counts the character just taken for the place of the next one.
  void step(std::optional<char32_t> ch) {
    const bool cr_before_lf = ch == U'\r' && at_ < text_.size() && text_[at_] == '\n';
    if ((ch == U'\n' || ch == U'\r') && !cr_before_lf) {
      ++line_;
      column_ = 1;
    } else if (!cr_before_lf) {
      ++column_;
    }
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
  std::size_t line_ = 1;
  std::size_t column_ = 1;
};

void note_plain_form(PastedText& taken, const PlainForm& form) {
  const bool known = std::any_of(taken.plain_forms.begin(), taken.plain_forms.end(),
                                 [&](const PlainFormUsed& used) { return used.ch == form.ch; });
  if (!known) taken.plain_forms.push_back({form.ch, form.stored});
}

std::string shown_stored(std::string_view stored) {
  if (stored.empty()) return "nothing";
  if (stored == " ") return "a blank";
  return "'" + std::string(stored) + "'";
}

}  // namespace

PastedText take_pasted(std::string_view utf8, bool replace_unknown) {
  PastedText taken;
  taken.text.reserve(utf8.size());
  Walk walk(utf8);
  while (!walk.done()) {
    // Most text is plain ASCII: taken a run at a time.
    if (const std::string_view run = walk.plain_run(); !run.empty()) {
      taken.text.append(run);
      continue;
    }
    const std::size_t line = walk.line();
    const std::size_t column = walk.column();
    std::string_view raw;
    const std::optional<char32_t> ch = walk.next(raw);
    walk.step(ch);
    // The plain forms come first: the no-break space that byte 255 holds is stored as a blank.
    if (const PlainForm* form = ch ? plain_form(*ch) : nullptr) {
      taken.text.append(form->stored);
      note_plain_form(taken, *form);
      continue;
    }
    if (ch && (*ch == '\t' || *ch == '\n' || *ch == '\r' || storable(*ch))) {
      append_utf8(taken.text, *ch);
      continue;
    }
    if (taken.unstorable.size() < kListedUnstorable)
      taken.unstorable.push_back({line, column, ch.value_or(0), ch.has_value()});
    ++taken.unstorable_count;
    if (replace_unknown) taken.text.push_back('?');
  }
  return taken;
}

std::string plain_text(std::string_view utf8) {
  std::string text;
  Walk walk(utf8);
  while (!walk.done()) {
    std::string_view raw;
    const std::optional<char32_t> ch = walk.next(raw);
    walk.step(ch);
    const PlainForm* form = ch ? plain_form(*ch) : nullptr;
    if (form) {
      text.append(form->stored);
    } else if (ch) {
      append_utf8(text, *ch);
    } else {
      text.append(raw);
    }
  }
  return text;
}

std::vector<std::string> plain_form_lines(const PastedText& taken) {
  std::vector<std::string> lines;
  for (const PlainFormUsed& used : taken.plain_forms) {
    // A blank or a character that shows nothing is named by its code.
    const bool invisible = used.stored.empty() || used.stored == " ";
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(used.ch));
    lines.push_back((invisible ? std::string(code) : shown_character(used.ch)) + " is stored as " +
                    shown_stored(used.stored));
  }
  return lines;
}

std::vector<std::string> unstorable_lines(const PastedText& taken, std::string_view where) {
  std::vector<std::string> lines;
  for (const UnstorableCharacter& u : taken.unstorable) {
    std::string line(where);
    line += "line " + std::to_string(u.line) + ", column " + std::to_string(u.column) + ": ";
    line += u.utf8 ? shown_character(u.ch) + " cannot be stored" : "the text is not UTF-8";
    lines.push_back(std::move(line));
  }
  if (taken.unstorable_count > taken.unstorable.size()) {
    lines.push_back(std::string(where) + "... and " +
                    std::to_string(taken.unstorable_count - taken.unstorable.size()) +
                    " more that cannot be stored");
  }
  return lines;
}

}  // namespace quillbox::cli
