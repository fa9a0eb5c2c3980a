// What the environment says about the terminal before anything is sent to it: the locale's
// character set (UTF-8, Latin-1 or another), and whether there is a terminal that can show the
// screen.
#pragma once

#include <optional>
#include <string>

#include "terminal/terminal.h"

namespace quillbox {

// The character set of the locale that LC_ALL, LC_CTYPE and LANG name: nl_langinfo(CODESET)
// under setlocale(LC_CTYPE, ""), or for a locale that is not installed the codeset its name
// gives. The program's own locale is left as it was.
std::string locale_codeset();
// Whether that character set is UTF-8 / shows Latin-1 for bytes 160..255.
bool locale_is_utf8();
bool locale_is_latin1();

// Whether `codeset` names UTF-8 ("UTF-8", "utf8", ...).
bool is_utf8_codeset(const char* codeset);

// Whether the locale that the first set of these variables names has a UTF-8 codeset
// ("en_US.UTF-8", "de_DE.utf8@euro"), as a guess for a locale that is not installed.
bool locale_name_is_utf8(const char* lc_all, const char* lc_ctype, const char* lang);
// The codeset part of that locale's name ("ISO-8859-1" of "de_DE.ISO-8859-1@euro"), empty when
// the name has none.
std::string locale_name_codeset(const char* lc_all, const char* lc_ctype, const char* lang);

// The profile that the environment names: the Linux console for TERM "linux" and its variants
// ("linux-16color", "linux-m"); GNU screen where STY is set (screen sets it in its windows);
// else the standard one. Arguments are the variables' values, null when unset.
TerminalProfile terminal_profile_for(const char* term, const char* sty);

// Why the diary cannot run on this terminal, or nothing when it can. Input that is not a
// terminal is piped input, which runs whatever TERM says; with input from a terminal, output
// must go to a terminal too, and TERM must name one that takes escape sequences (set, and not
// "dumb").
std::optional<std::string> terminal_refusal(bool input_is_tty, bool output_is_tty,
                                            const char* term);

}  // namespace quillbox
