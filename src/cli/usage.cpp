// The usage and version texts.
#include "cli/usage.h"

#ifndef QUILLBOX_VERSION
#error "the build gives QUILLBOX_VERSION"
#endif

namespace quillbox::cli {

namespace {

// The text of --help, whole.
constexpr std::string_view kUsage =
    "Usage: quillbox [-C DIR] [--screen-reader] [--lock-after DURATION]\n"
    "  or:  quillbox export [--json | --into DIR] [--from DATE] [--to DATE] [--last N]\n"
    "                       [-C DIR] [--password-fd N] [DATE...]\n"
    "  or:  quillbox search [-w] [--from DATE] [--to DATE] [--last N] [-C DIR]\n"
    "                       [--password-fd N] TEXT\n"
    "  or:  quillbox write [--replace-unknown] [-C DIR] [--password-fd N] [DATE]\n"
    "  or:  quillbox import [--dry-run] [--replace-unknown] [-C DIR] [--password-fd N]\n"
    "                       [FILE | DIR]\n"
    "  or:  quillbox sync [-C DIR] [--password-fd N] [--other-password-fd N]\n"
    "  or:  quillbox merge-file [--password-fd N | --keys-fd N] BASE OURS THEIRS [PATH]\n"
    "  or:  quillbox merge [-C DIR] [--password-fd N] [--other-password-fd N] OTHER\n"
    "A diary for the 80x25 colour text screen, in the terminal. With no command it starts\n"
    "the diary in the current directory, which holds its files: QLDATES.LST, the dates\n"
    "on file, and one file of keystrokes per day, named by its date (12-25-93).\n"
    "\n"
    "  export         write days to standard output as the writer saw them in the editor:\n"
    "                 every date on file in the order first written, or the DATEs named;\n"
    "                 each day as a heading '# DATE', an empty line and its lines\n"
    "  search         print 'DATE: line' for every line of every day that holds TEXT,\n"
    "                 whatever the case of its letters; status 0 found, 1 none, 2 error\n"
    "  write          add the text on standard input (UTF-8) to the day DATE (mm-dd-yy;\n"
    "                 today by default) as if typed in the diary: each line end an Enter;\n"
    "                 from a terminal, in $VISUAL or $EDITOR when one is set\n"
    "  import         write back what export wrote, text, JSON or a folder of notes, from\n"
    "                 FILE, DIR or standard input: to each day only what it lacks\n"
    "  sync           in a git work tree: commit the diary's files, merge the remote's\n"
    "                 (the branch's upstream, else origin) with the diary's own merge, push\n"
    "  merge-file     git's merge driver: merge three versions of one diary file into OURS\n"
    "                 (PATH names the file; status 0 merged, 1 a conflict, 2 usage)\n"
    "  merge          merge another copy of the diary, the folder OTHER, into this one\n"
    "                 without git (OTHER is not changed)\n"
    "\n"
    "  -C, --dir DIR  the diary in DIR instead of the current directory\n"
    "      --screen-reader\n"
    "                 the diary drawn for a screen reader: no frames, the cursor where\n"
    "                 input goes (also QUILLBOX_SCREEN_READER=1)\n"
    "      --json     export one JSON array of {\"date\", \"iso\", \"text\"} objects\n"
    "      --into DIR export one Markdown file per day into DIR (1993-12-25.md)\n"
    "      --from DATE, --to DATE\n"
    "                 only the days from or up to DATE (mm-dd-yy or yyyy-mm-dd)\n"
    "      --last N   only the last N days of the index\n"
    "  -w, --word     search for whole words only\n"
    "      --dry-run  import: print what would be added to each day, change nothing\n"
    "      --replace-unknown\n"
    "                 store '?' for a character the diary cannot store, not refuse\n"
    "      --password-fd N\n"
    "                 a locked diary's password: the first line of descriptor N (without\n"
    "                 it, the password is asked for on the terminal)\n"
    "      --other-password-fd N\n"
    "                 sync, merge: the other machine's password, when it was changed\n"
    "                 there since the last sync (else asked for on the terminal)\n"
    "      --keys-fd N\n"
    "                 merge-file: the data keys on descriptor N (how a sync passes them)\n"
    "      --lock-after DURATION\n"
    "                 a locked diary locks itself after DURATION without a key (90s,\n"
    "                 10m, 1h; 10m by default; off: never)\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "\n"
    "Export and search only read the diary's files; a diary may be writing meanwhile.\n"
    "Write and import check all their input first: a date or a character the diary\n"
    "cannot store is refused (status 2) before anything is written.\n"
    "Sync and merge refuse while the diary is open (status 1); a conflict they cannot\n"
    "resolve (the password changed on both machines) is status 1, no git or no work\n"
    "tree status 2.\n"
    "The keys, the files and the terminals it needs: man quillbox\n";

}  // namespace

std::string_view usage_text() {
  return kUsage;
}

// QUILLBOX_VERSION has to expand to a quoted string, because it is joined to its neighbours when
// compiled; a bare number there would not build.
std::string_view version_text() {
  return "quillbox " QUILLBOX_VERSION "\n";
}

// The caller writes this text as it is, so the line end has to be part of it.
std::string_view help_hint() {
  return "Try 'quillbox --help' for more information.\n";
}

}  // namespace quillbox::cli
