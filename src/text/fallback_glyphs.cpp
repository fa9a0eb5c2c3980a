// The stand-ins of the 8-bit drawing, one table for all 256 code page 437 characters.
//
// How the table chooses:
// - Single, double and mixed box lines all become the DEC set's single lines of the same
//   shape (the DEC set has no double lines): ═ and ─ are both `q`, ╔ and ┌ both `l`.
// - The medium and dark shades ▒ ▓ become the DEC set's checkerboard `a`; the light shade ░
//   becomes ':', so that the title's shaded letters keep their lighter shadow. The full block
//   is '#', the half blocks '_', '|' and (upper) a macron in Latin-1 or '"' in ASCII.
// - ♦ ≤ ≥ π are the DEC set's own; ° ± £ · come from Latin-1 when the terminal has it, else
//   from the DEC set.
// - Accented letters and signs that Latin-1 has are themselves in Latin-1 and their base letter
//   (or a look-alike) in ASCII; Greek letters, arrows and the pictures of bytes 1..31 and 127
//   become an ASCII look-alike (♥ 'v', ► '>', ↑ '^', ☺ 'o').
#include "text/fallback_glyphs.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace quillbox {

namespace {

constexpr std::uint16_t kGraphics = 0x100;

// A byte of the DEC Special Graphics set (VT100 User Guide, table 3-9).
constexpr std::uint16_t dec(char c) {
  return static_cast<std::uint16_t>(kGraphics | static_cast<unsigned char>(c));
}

struct Entry {
  std::uint8_t cp437;
  std::uint16_t latin1;  // a byte, plus kGraphics for the DEC set
  std::uint16_t ascii;
};

// Every byte outside 32..126, in order; the comment shows the character it stands for.
constexpr Entry kEntries[] = {
    {0x00, ' ', ' '},            //
    {0x01, 'o', 'o'},            // ☺
    {0x02, '@', '@'},            // ☻
    {0x03, 'v', 'v'},            // ♥
    {0x04, dec('`'), dec('`')},  // ♦
    {0x05, '%', '%'},            // ♣
    {0x06, '^', '^'},            // ♠
    {0x07, 0xB7, dec('~')},      // •
    {0x08, '#', '#'},            // ◘
    {0x09, 'o', 'o'},            // ○
    {0x0A, '0', '0'},            // ◙
    {0x0B, 'm', 'm'},            // ♂
    {0x0C, 'f', 'f'},            // ♀
    {0x0D, 'd', 'd'},            // ♪
    {0x0E, 'd', 'd'},            // ♫
    {0x0F, '*', '*'},            // ☼
    {0x10, '>', '>'},            // ►
    {0x11, '<', '<'},            // ◄
    {0x12, '|', '|'},            // ↕
    {0x13, '!', '!'},            // ‼
    {0x14, 0xB6, 'P'},           // ¶
    {0x15, 0xA7, 'S'},           // §
    {0x16, '-', '-'},            // ▬
    {0x17, '|', '|'},            // ↨
    {0x18, '^', '^'},            // ↑
    {0x19, 'v', 'v'},            // ↓
    {0x1A, '>', '>'},            // →
    {0x1B, '<', '<'},            // ←
    {0x1C, 'L', 'L'},            // ∟
    {0x1D, '-', '-'},            // ↔
    {0x1E, '^', '^'},            // ▲
    {0x1F, 'v', 'v'},            // ▼
    {0x7F, '^', '^'},            // ⌂
    {0x80, 0xC7, 'C'},           // Ç
    {0x81, 0xFC, 'u'},           // ü
    {0x82, 0xE9, 'e'},           // é
    {0x83, 0xE2, 'a'},           // â
    {0x84, 0xE4, 'a'},           // ä
    {0x85, 0xE0, 'a'},           // à
    {0x86, 0xE5, 'a'},           // å
    {0x87, 0xE7, 'c'},           // ç
    {0x88, 0xEA, 'e'},           // ê
    {0x89, 0xEB, 'e'},           // ë
    {0x8A, 0xE8, 'e'},           // è
    {0x8B, 0xEF, 'i'},           // ï
    {0x8C, 0xEE, 'i'},           // î
    {0x8D, 0xEC, 'i'},           // ì
    {0x8E, 0xC4, 'A'},           // Ä
    {0x8F, 0xC5, 'A'},           // Å
    {0x90, 0xC9, 'E'},           // É
    {0x91, 0xE6, 'a'},           // æ
    {0x92, 0xC6, 'A'},           // Æ
    {0x93, 0xF4, 'o'},           // ô
    {0x94, 0xF6, 'o'},           // ö
    {0x95, 0xF2, 'o'},           // ò
    {0x96, 0xFB, 'u'},           // û
    {0x97, 0xF9, 'u'},           // ù
    {0x98, 0xFF, 'y'},           // ÿ
    {0x99, 0xD6, 'O'},           // Ö
    {0x9A, 0xDC, 'U'},           // Ü
    {0x9B, 0xA2, 'c'},           // ¢
    {0x9C, 0xA3, dec('}')},      // £
    {0x9D, 0xA5, 'Y'},           // ¥
    {0x9E, 'P', 'P'},            // ₧
    {0x9F, 'f', 'f'},            // ƒ
    {0xA0, 0xE1, 'a'},           // á
    {0xA1, 0xED, 'i'},           // í
    {0xA2, 0xF3, 'o'},           // ó
    {0xA3, 0xFA, 'u'},           // ú
    {0xA4, 0xF1, 'n'},           // ñ
    {0xA5, 0xD1, 'N'},           // Ñ
    {0xA6, 0xAA, 'a'},           // ª
    {0xA7, 0xBA, 'o'},           // º
    {0xA8, 0xBF, '?'},           // ¿
    {0xA9, 0xAC, '-'},           // ⌐
    {0xAA, 0xAC, '-'},           // ¬
    {0xAB, 0xBD, '%'},           // ½
    {0xAC, 0xBC, '%'},           // ¼
    {0xAD, 0xA1, '!'},           // ¡
    {0xAE, 0xAB, '<'},           // «
    {0xAF, 0xBB, '>'},           // »
    {0xB0, ':', ':'},            // ░
    {0xB1, dec('a'), dec('a')},  // ▒
    {0xB2, dec('a'), dec('a')},  // ▓
    {0xB3, dec('x'), dec('x')},  // │
    {0xB4, dec('u'), dec('u')},  // ┤
    {0xB5, dec('u'), dec('u')},  // ╡
    {0xB6, dec('u'), dec('u')},  // ╢
    {0xB7, dec('k'), dec('k')},  // ╖
    {0xB8, dec('k'), dec('k')},  // ╕
    {0xB9, dec('u'), dec('u')},  // ╣
    {0xBA, dec('x'), dec('x')},  // ║
    {0xBB, dec('k'), dec('k')},  // ╗
    {0xBC, dec('j'), dec('j')},  // ╝
    {0xBD, dec('j'), dec('j')},  // ╜
    {0xBE, dec('j'), dec('j')},  // ╛
    {0xBF, dec('k'), dec('k')},  // ┐
    {0xC0, dec('m'), dec('m')},  // └
    {0xC1, dec('v'), dec('v')},  // ┴
    {0xC2, dec('w'), dec('w')},  // ┬
    {0xC3, dec('t'), dec('t')},  // ├
    {0xC4, dec('q'), dec('q')},  // ─
    {0xC5, dec('n'), dec('n')},  // ┼
    {0xC6, dec('t'), dec('t')},  // ╞
    {0xC7, dec('t'), dec('t')},  // ╟
    {0xC8, dec('m'), dec('m')},  // ╚
    {0xC9, dec('l'), dec('l')},  // ╔
    {0xCA, dec('v'), dec('v')},  // ╩
    {0xCB, dec('w'), dec('w')},  // ╦
    {0xCC, dec('t'), dec('t')},  // ╠
    {0xCD, dec('q'), dec('q')},  // ═
    {0xCE, dec('n'), dec('n')},  // ╬
    {0xCF, dec('v'), dec('v')},  // ╧
    {0xD0, dec('v'), dec('v')},  // ╨
    {0xD1, dec('w'), dec('w')},  // ╤
    {0xD2, dec('w'), dec('w')},  // ╥
    {0xD3, dec('m'), dec('m')},  // ╙
    {0xD4, dec('m'), dec('m')},  // ╘
    {0xD5, dec('l'), dec('l')},  // ╒
    {0xD6, dec('l'), dec('l')},  // ╓
    {0xD7, dec('n'), dec('n')},  // ╫
    {0xD8, dec('n'), dec('n')},  // ╪
    {0xD9, dec('j'), dec('j')},  // ┘
    {0xDA, dec('l'), dec('l')},  // ┌
    {0xDB, '#', '#'},            // █
    {0xDC, '_', '_'},            // ▄
    {0xDD, '|', '|'},            // ▌
    {0xDE, '|', '|'},            // ▐
    {0xDF, 0xAF, '"'},           // ▀
    {0xE0, 'a', 'a'},            // α
    {0xE1, 0xDF, 'B'},           // ß
    {0xE2, 'G', 'G'},            // Γ
    {0xE3, dec('{'), dec('{')},  // π
    {0xE4, 'E', 'E'},            // Σ
    {0xE5, 's', 's'},            // σ
    {0xE6, 0xB5, 'u'},           // µ
    {0xE7, 't', 't'},            // τ
    {0xE8, 0xD8, 'O'},           // Φ
    {0xE9, 'O', 'O'},            // Θ
    {0xEA, 'O', 'O'},            // Ω
    {0xEB, 'd', 'd'},            // δ
    {0xEC, '8', '8'},            // ∞
    {0xED, 0xF8, 'o'},           // φ
    {0xEE, 'e', 'e'},            // ε
    {0xEF, 'n', 'n'},            // ∩
    {0xF0, '=', '='},            // ≡
    {0xF1, 0xB1, dec('g')},      // ±
    {0xF2, dec('z'), dec('z')},  // ≥
    {0xF3, dec('y'), dec('y')},  // ≤
    {0xF4, '|', '|'},            // ⌠
    {0xF5, '|', '|'},            // ⌡
    {0xF6, 0xF7, '/'},           // ÷
    {0xF7, '~', '~'},            // ≈
    {0xF8, 0xB0, dec('f')},      // °
    {0xF9, 0xB7, dec('~')},      // ∙
    {0xFA, 0xB7, dec('~')},      // ·
    {0xFB, 'v', 'v'},            // √
    {0xFC, 'n', 'n'},            // ⁿ
    {0xFD, 0xB2, '2'},           // ²
    {0xFE, '#', '#'},            // ■
    {0xFF, ' ', ' '},            //
};

struct Table {
  std::array<std::uint16_t, 256> latin1{};
  std::array<std::uint16_t, 256> ascii{};
};

constexpr Table make_table() {
  Table t{};
  for (int b = 32; b < 127; ++b) {
    t.latin1[static_cast<std::size_t>(b)] = static_cast<std::uint16_t>(b);
    t.ascii[static_cast<std::size_t>(b)] = static_cast<std::uint16_t>(b);
  }
  for (const Entry& e : kEntries) {
    t.latin1[e.cp437] = e.latin1;
    t.ascii[e.cp437] = e.ascii;
  }
  return t;
}

constexpr Table kTable = make_table();

static_assert(sizeof kEntries / sizeof kEntries[0] == 256 - 95, "one entry for every byte");

}  // namespace

FallbackGlyph fallback_glyph(std::uint8_t cp437, bool latin1) {
  const std::uint16_t v = latin1 ? kTable.latin1[cp437] : kTable.ascii[cp437];
  return {static_cast<std::uint8_t>(v & 0xFF), (v & kGraphics) != 0};
}

bool codeset_shows_latin1(std::string_view codeset) {
  std::string name;
  for (char c : codeset) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  for (const char* known :
       {"iso88591", "iso885915", "latin1", "latin9", "cp1252", "windows1252", "l1"}) {
    if (name == known) return true;
  }
  return false;
}

}  // namespace quillbox
