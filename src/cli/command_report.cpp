// Messages of the command line's commands on standard error.
#include "cli/command_report.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "basics/write_all.h"
#include "cli/utf8_out.h"
#include "lock/sealed_files.h"
#include "store/diary_names.h"

namespace quillbox::cli {

// The prefix, text and line end are joined first, so that the line reaches write_all in one call.
void report(int fd, std::string_view text) {
  std::string line = "quillbox: ";
  line += text;
  line.push_back('\n');
  write_all(::write, fd, line.data(), line.size());  // failing, there is nowhere left to say it
}

// The failure's number picks the words: a missing file and the two sealed-file cases have fixed
// ones, and any other number falls back to the failure's own message. The date is in code page 437
// and goes through glyphs_utf8 first.
void report_day_failure(int fd, std::string_view date, const RunError& failure) {
  if (failure.number() == err::file_not_found) {
    report(fd, "no day file for " + glyphs_utf8(date));
  } else if (failure.number() == err::sealed_file_changed) {
    report(fd, glyphs_utf8(date) + ": " + std::string(kChangedFileWords));
  } else if (failure.number() == err::sealed_file_older) {
    report(fd, glyphs_utf8(date) + ": " + std::string(kOlderFileWords));
  } else {
    report(fd, glyphs_utf8(date) + ": " + std::string(failure.message()));
  }
}

void report_long_item(int fd, std::string_view start, std::uint64_t length) {
  // At most kLongestDayName bytes of the item are shown, while `length` still tells its full size.
  report(fd, "the date index holds an item of " + std::to_string(length) +
                 " bytes, too long for a date: " + glyphs_utf8(start.substr(0, kLongestDayName)) +
                 "...");
}

void report_cut_short_date(int fd, std::string_view item) {
  report(fd, "the index's line '" + glyphs_utf8(item) + "' is a date cut short by a crash");
}

void report_index_failure(int fd, const RunError& failure) {
  if (failure.number() == err::file_not_found) {
    report(fd, "no dates on file");
  } else if (failure.number() == err::sealed_file_changed) {
    report(fd, std::string(kChangedIndexWords));
  } else {
    report(fd, "the date index: " + std::string(failure.message()));
  }
}

void report_torn_save(int fd, HostFiles* host, std::string_view date, OutputStream& out) {
  // The cast gives null for a null host as well as for one that is no SealedFiles, so both pass
  // silently.
  auto* seam = dynamic_cast<SealedFiles*>(host);
  if (seam != nullptr && seam->torn_unsaid(date)) {
    // Buffered output must leave before the message, or the two would show out of order on one
    // terminal.
    out.flush();
    report(fd, glyphs_utf8(date) + ": " + std::string(kTornSaveWords));
  }
}

bool report_output_failure(int fd, OutputStream& out) {
  // A write error may show only once the buffered bytes go out, so the state is looked at after
  // the flush.
  out.flush();
  if (out.state() != OutputStream::State::failed) return false;
  report(fd, std::string("cannot write the output: ") + std::strerror(out.error()));
  return true;
}

bool check_diary_folder(int fd, const std::string& dir) {
  // stat refuses an empty path, so the current directory has to be accepted before it.
  if (dir.empty()) return true;
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) {
    report(fd, dir + ": " + std::strerror(errno));
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    // stat succeeded here and left no error in errno, so the reason is named outright.
    report(fd, dir + ": " + std::strerror(ENOTDIR));
    return false;
  }
  return true;
}

}  // namespace quillbox::cli
