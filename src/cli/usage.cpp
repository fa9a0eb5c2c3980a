// The usage and version texts.
#include "cli/usage.h"

#ifndef QUILLBOX_VERSION
#error "the build gives QUILLBOX_VERSION"
#endif

namespace quillbox::cli {

std::string_view usage_text() {
  return "Usage: quillbox [-C DIR] [--lock-after DURATION]\n"
         "  or:  quillbox export [--json] [-C DIR] [--password-fd N] [DATE...]\n"
         "  or:  quillbox search [-C DIR] [--password-fd N] TEXT\n"
         "  or:  quillbox write [-C DIR] [--password-fd N] [DATE]\n"
         "  or:  quillbox import [-C DIR] [--password-fd N] [FILE]\n"
         "A diary for the 80x25 colour text screen, in the terminal. With no command it starts\n"
         "the diary in the current directory, which holds its files: QLDATES.LST, the dates\n"
         "on file, and one file of keystrokes per day, named by its date (12-25-93).\n"
         "\n"
         "  export         write days to standard output as the reader shows them: every date\n"
         "                 on file in the order first written, or the DATEs named; each day\n"
         "                 as a heading '# DATE', an empty line and its lines\n"
         "  search         print 'DATE: line' for every line of every day that holds TEXT,\n"
         "                 whatever the case of its letters; status 0 found, 1 none, 2 error\n"
         "  write          add the text on standard input (UTF-8) to the day DATE (mm-dd-yy;\n"
         "                 today by default) as if typed in the diary: each line end an Enter\n"
         "  import         write back what export wrote, text or JSON, from FILE or standard\n"
         "                 input: each day as write adds it\n"
         "\n"
         "  -C, --dir DIR  the diary in DIR instead of the current directory\n"
         "      --json     export one JSON array of {\"date\", \"text\"} objects\n"
         "      --password-fd N\n"
         "                 a locked diary's password: the first line of descriptor N (without\n"
         "                 it, the password is asked for on the terminal)\n"
         "      --lock-after DURATION\n"
         "                 a locked diary locks itself after DURATION without a key (90s,\n"
         "                 10m, 1h; 10m by default; off: never)\n"
         "  -h, --help     show this help and exit\n"
         "  -V, --version  show the version and exit\n"
         "\n"
         "Export and search only read the diary's files; a diary may be writing meanwhile.\n"
         "Write and import check all their input first: a date or a character the diary\n"
         "cannot store is refused (status 2) before anything is written.\n"
         "The keys, the files and the terminals it needs: man quillbox\n";
}

std::string_view version_text() {
  return "quillbox " QUILLBOX_VERSION "\n";
}

std::string_view help_hint() {
  return "Try 'quillbox --help' for more information.\n";
}

}  // namespace quillbox::cli
