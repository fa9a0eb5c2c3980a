// The usage and version texts.
#include "cli/usage.h"

#ifndef QUILLBOX_VERSION
#error "the build gives QUILLBOX_VERSION"
#endif

namespace quillbox::cli {

std::string_view usage_text() {
  return "Usage: quillbox [OPTION]\n"
         "A diary for the 80x25 colour text screen, in the terminal. With no option it starts\n"
         "the diary in the current directory, which holds its files: QLDATES.LST, the dates\n"
         "on file, and one file of keystrokes per day, named by its date (12-25-93).\n"
         "\n"
         "  -h, --help     show this help and exit\n"
         "  -V, --version  show the version and exit\n"
         "\n"
         "The keys, the files and the terminals it needs: man quillbox\n";
}

std::string_view version_text() {
  return "quillbox " QUILLBOX_VERSION "\n";
}

std::string_view help_hint() {
  return "Try 'quillbox --help' for more information.\n";
}

}  // namespace quillbox::cli
