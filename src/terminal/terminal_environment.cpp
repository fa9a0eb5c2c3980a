// The locale's character set and the refusal of a terminal that cannot show the diary.
#include "terminal/terminal_environment.h"

#include <langinfo.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "text/fallback_glyphs.h"

namespace quillbox {

// Compares only after dropping hyphens and underscores and lowering the case, so "UTF-8" and
// "utf_8" both become "utf8". The whole name must match: "utf8x" does not.
bool is_utf8_codeset(const char* codeset) {
  if (codeset == nullptr) return false;
  std::string letters;
  for (const char* c = codeset; *c != 0; ++c) {
    if (*c != '-' && *c != '_')
      letters += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  }
  return letters == "utf8";
}

std::string locale_name_codeset(const char* lc_all, const char* lc_ctype, const char* lang) {
  // An empty variable counts as unset, and the search moves on to the next one.
  const char* name = lc_all != nullptr && *lc_all != 0       ? lc_all
                     : lc_ctype != nullptr && *lc_ctype != 0 ? lc_ctype
                                                             : lang;
  if (name == nullptr) return {};
  const char* dot = std::strchr(name, '.');
  if (dot == nullptr) return {};
  // Stops at the modifier or at the end of the name: of "de_DE.utf8@euro" the four characters
  // "utf8" remain.
  return std::string(dot + 1, std::strcspn(dot + 1, "@"));
}

bool locale_name_is_utf8(const char* lc_all, const char* lc_ctype, const char* lang) {
  return is_utf8_codeset(locale_name_codeset(lc_all, lc_ctype, lang).c_str());
}

std::string locale_codeset() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  // Copied, because a later setlocale() may overwrite the string that `current` points to.
  const std::string saved = current != nullptr ? current : "C";
  // A failed setlocale() changes nothing, so this way out has no locale to restore.
  if (std::setlocale(LC_CTYPE, "") == nullptr) {
    // A locale that is not installed still says what its user's terminal is set to.
    return locale_name_codeset(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
  }
  const char* codeset = nl_langinfo(CODESET);
  // Copied before the locale is put back, since that call may invalidate what nl_langinfo()
  // returned.
  std::string result = codeset != nullptr ? codeset : "";
  std::setlocale(LC_CTYPE, saved.c_str());
  return result;
}

bool locale_is_utf8() {
  return is_utf8_codeset(locale_codeset().c_str());
}

bool locale_is_latin1() {
  return codeset_shows_latin1(locale_codeset());
}

TerminalProfile terminal_profile_for(const char* term, const char* sty) {
  const std::string_view name = term != nullptr ? term : "";
  // Tested before STY, so GNU screen's variable does not change the profile while TERM names the
  // Linux console. The hyphen matters: "linux-m" matches, "linuxfoo" does not.
  if (name == "linux" || name.substr(0, 6) == "linux-") return TerminalProfile::linux_console;
  return sty != nullptr ? TerminalProfile::gnu_screen : TerminalProfile::standard;
}

std::optional<std::string> terminal_refusal(bool input_is_tty, bool output_is_tty,
                                            const char* term) {
  // Comes first, so that piped input is accepted whatever the output and TERM are.
  if (!input_is_tty) return std::nullopt;
  if (!output_is_tty) return "standard output is not a terminal";
  // Must stay ahead of the strcmp() below, which may not be given a null pointer.
  if (term == nullptr || *term == 0) return "TERM is not set, so the terminal is unknown";
  if (std::strcmp(term, "dumb") == 0)
    return "the terminal (TERM=dumb) cannot show the diary's screen";
  return std::nullopt;
}

}  // namespace quillbox
