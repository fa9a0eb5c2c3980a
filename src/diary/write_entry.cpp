// Writing a day's entry: every key goes to the day file as it is typed, until Esc.
#include "diary/write_entry.h"

#include <string>

#include "diary/date_prompt.h"
#include "diary/diary_files.h"
#include "screens/palette.h"
#include "screens/screen_pieces.h"

namespace quillbox {

namespace {

constexpr std::uint8_t kEsc = 27;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kCtrlZ = 26;
// How long the keys typed after a failure notice appears are kept from acting at it.
constexpr Nanos kNoticeGuard = std::chrono::milliseconds(500);
// What writing is doing, as its failure notice names it.
constexpr const char* kStoringText = "store the typed text";
constexpr const char* kCreatingDayFile = "create the day file";
constexpr const char* kOpeningDayFile = "open the day file";
constexpr const char* kAddingDate = "add the date to the index";
// Another diary holds the index only while it appends its own date: that is waited for.
constexpr Nanos kIndexLockPatience = std::chrono::seconds(2);

// Whether a day file of this name exists (in any case of its letters).
bool day_file_exists(Files& files, std::string_view date) {
  try {
    files.open_file("i", 1, date);
  } catch (const RunError& error) {
    if (error.number() == err::file_not_found) return false;
    throw;
  }
  files.close_file(1);
  return true;
}

void check_day_file_name(Program& program) {
  program.failed_step = "use this date as a file name";
  if (!names_file_in_diary_folder(program.current_date)) throw RunError(err::bad_file_name);
}

// While the editor takes keys, a paste is typed as its text; any way out of the editor (Esc, a
// failure) ends that.
struct PastesTyped {
  explicit PastesTyped(Console& c) : console(c) { console.type_pastes(true); }
  ~PastesTyped() { console.type_pastes(false); }
  PastesTyped(const PastesTyped&) = delete;
  PastesTyped& operator=(const PastesTyped&) = delete;
  Console& console;
};

// The editor's keys until Esc: each stored in the day file, then shown.
void take_keys(Program& program) {
  TextScreen& s = program.screen;
  Files& files = program.files;
  const PastesTyped pastes_typed(program.console);
  for (;;) {
    s.place_cursor({}, {}, 1, 0, 7);
    program.console.wait_for_key();
    KeyText key = program.console.poll_key();
    if (key.empty()) continue;
    if (key.size() == 1 && byte_at(key, 0) == kEsc) break;
    if (key.size() == 1 && byte_at(key, 0) == kCtrlZ) {
      // Ctrl+Z suspends the diary, as in other terminal programs. Stored, byte 26 would end the
      // day's text where it stands.
      program.console.suspend();
      continue;
    }
    if (key.size() == 1 && byte_at(key, 0) == kBackspace) {
      s.print_text(std::string_view(&kLeft, 1));
      s.print_text(" ");
      s.print_text(std::string_view(&kLeft, 1));
      files.write_text(1, std::string_view(&kLeft, 1));
      continue;
    }
    // Stored before it is shown: a key on the screen is a key in the file's buffer.
    files.write_text(1, key);
    s.print_text(key);
  }
}

Point run_editor(Program& program) {
  TextScreen& s = program.screen;
  Files& files = program.files;
  s.set_colors(kBrightRed, kBlack);
  s.clear_view();
  line_at(s, 22, 23, "Enter Text Now ... Press <esc> To Save.");
  draw_banner(s, Banner::editor_and_later_pages);
  s.view_rows(1, 21);
  s.place_cursor(5, 1);
  program.failed_step = kStoringText;
  take_keys(program);
  s.clear_view();
  park_cursor(s);
  program.failed_step = "save the day file";
  files.close_file(1);
  s.view_rows(1, 24);
  s.clear_view();
  line_at(s, 23, 23, Bytes(39, ' '));
  draw_heart_frame(s);
  line_at(s, 12, 33, "File saved.");
  line_at(s, 13, 33, "Press a key....");
  park_cursor(s);
  wait_key(program.console);
  return Point::main_menu;
}

// "New File ." or "Existing file ...", the pause, then the editor on the day file opened for
// appending (a new file is empty, so appending writes it from its start).
Point notice_then_editor(Program& program, bool new_file) {
  TextScreen& s = program.screen;
  if (new_file) {
    line_at(s, 18, 36, "New File .");
  } else {
    line_at(s, 18, 18, "Existing file ... appending text to end of file.");
  }
  park_cursor(s);
  pause_steps(program.console, 2500);
  program.failed_step = kOpeningDayFile;
  program.files.open_file("a", 1, program.current_date);
  return run_editor(program);
}

void centred(TextScreen& screen, int row, std::string_view text) {
  if (text.size() > 76) text = text.substr(0, 76);
  line_at(screen, row, static_cast<int>(80 - text.size()) / 2 + 1, text);
}

// The index holds whole lines only: a store of the new date that failed part-way would leave
// part of a line, on which the next date's line would run on. The index is cut back to its
// length before the append; the line of the notice that tells so (empty when nothing was
// being added).
std::string_view keep_index_whole(Program& program) {
  if (program.failed_step != kAddingDate || !program.files.is_open(1)) return {};
  if (program.files.discard_appended(1)) return "The index is left as it was before.";
  return "The index could not be cut back and may end in part of a line.";
}

// The failure's message; a lock refusal can only come from another diary, writing that day or
// holding the index longer than an append takes.
std::string_view failure_text(Program& program) {
  const int number = program.trap.error_number();
  const bool day_file =
      program.failed_step == kOpeningDayFile || program.failed_step == kCreatingDayFile;
  if (day_file && number == err::permission_denied) return "This day is open in another diary.";
  if (program.failed_step == kAddingDate && number == err::permission_denied) {
    return "The date list is open in another diary.";
  }
  return error_message(number);
}

}  // namespace

Point write_entry(Program& program) {
  program.screen.clear_view();
  ask_date(program);
  program.files.close_file(1);
  program.trap.set_error_trap(Point::write_search_failed);
  program.failed_step = "read the date index";
  program.files.open_file("i", 1, kIndexName);
  for (;;) {
    if (program.files.at_end(1)) return Point::new_date_path;
    if (program.files.read_item(1) == program.current_date) return Point::existing_date_path;
  }
}

Point write_search_failed(Program& program) {
  // No index yet (53), or an index whose rest is only blanks (62): the date is not in it. Any
  // other failure leaves it unknown whether the date is there, so nothing is added.
  const int number = program.trap.error_number();
  if (number == err::file_not_found || number == err::input_past_end) {
    return program.trap.resume_at(Point::new_date_path);
  }
  return write_failed(program);
}

Point new_date_path(Program& program) {
  Files& files = program.files;
  park_cursor(program.screen);
  files.close_file(1);
  program.trap.set_error_trap(Point::write_failed);
  check_day_file_name(program);
  // A day file that is there although the index lacks its date (the index was lost or edited)
  // keeps its text: it is appended to, never emptied.
  program.failed_step = kCreatingDayFile;
  const bool exists = day_file_exists(files, program.current_date);
  // The day file is made before its date enters the index, so the index never names a date
  // whose file could not be created.
  files.open_file("a", 1, program.current_date);
  files.close_file(1);
  program.failed_step = kAddingDate;
  files.open_file("a", 1, kIndexName, kIndexLockPatience);
  files.write_line(1, program.current_date);
  files.close_file(1);
  return notice_then_editor(program, !exists);
}

Point existing_date_path(Program& program) {
  Files& files = program.files;
  files.close_file(1);
  program.trap.set_error_trap(Point::write_failed);
  check_day_file_name(program);
  return notice_then_editor(program, false);
}

Point write_failed(Program& program) {
  TextScreen& s = program.screen;
  const std::string_view index_note = keep_index_whole(program);
  // Whatever reached the day file stays there; a channel left open by the failure is closed.
  program.files.close_all_quietly();
  s.view_rows(1, 24);
  s.set_colors(kBrightRed, kBlack);
  s.clear_view();
  draw_heart_frame(s);
  centred(s, 10, "The entry could not be written.");
  centred(s, 12, "Could not " + program.failed_step + ":");
  centred(s, 13, failure_text(program));
  if (!index_note.empty()) centred(s, 14, index_note);
  line_at(s, 16, 33, "Press a key....");
  park_cursor(s);
  // The keys still waiting (the rest of a text that could not be stored) and those typed on
  // before the user sees the notice would otherwise dismiss it and run as menu choices.
  program.console.drop_keys_for(kNoticeGuard);
  wait_key(program.console);
  return program.trap.resume_at(Point::main_menu);
}

}  // namespace quillbox
