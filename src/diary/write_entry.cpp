// Writing a day's entry: every key goes to the day file as it is typed, until Esc.
#include "diary/write_entry.h"

#include <string>

#include "basics/key_codes.h"
#include "diary/date_prompt.h"
#include "screens/palette.h"
#include "screens/screen_pieces.h"
#include "store/key_replay.h"

namespace quillbox {

namespace {

// How long the keys typed after a failure notice appears are kept from acting at it.
constexpr Nanos kNoticeGuard = std::chrono::milliseconds(500);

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
  DayWriting& writing = program.writing;
  const PastesTyped pastes_typed(program.console);
  for (;;) {
    s.place_cursor({}, {}, 1, 0, 7);
    program.console.wait_for_key();
    KeyText key = program.console.poll_key();
    if (key.empty()) continue;
    if (key.size() == 1 && byte_at(key, 0) == key::kEsc) break;
    if (key.size() == 1 && byte_at(key, 0) == key::kCtrlZ) {
      // Ctrl+Z suspends the diary, as in other terminal programs. Stored, byte 26 would end the
      // day's text where it stands.
      program.console.suspend();
      continue;
    }
    if (key.size() == 1 && byte_at(key, 0) == key::kBackspace) {
      erase_left(s);
      writing.store_keys(kStoredBackspace);
      continue;
    }
    // Stored before it is shown: a key on the screen is a key in the file's buffer.
    writing.store_keys(key);
    s.print_text(key);
  }
}

Point run_editor(Program& program) {
  TextScreen& s = program.screen;
  s.set_colors(kBrightRed, kBlack);
  s.clear_view();
  line_at(s, 22, 23, "Enter Text Now ... Press <esc> To Save.");
  draw_banner(s, Banner::editor_and_later_pages);
  s.view_rows(1, 21);
  s.place_cursor(5, 1);
  take_keys(program);
  s.clear_view();
  park_cursor(s);
  program.writing.save_day();
  s.view_rows(1, 24);
  s.clear_view();
  line_at(s, 23, 23, Bytes(39, ' '));
  draw_heart_frame(s);
  line_at(s, 12, 33, "File saved.");
  prompt_at(s, 13, 33, "Press a key....");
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
  program.writing.open_day(program.current_date);
  return run_editor(program);
}

void centred(TextScreen& screen, int row, std::string_view text) {
  if (text.size() > 76) text = text.substr(0, 76);
  line_at(screen, row, static_cast<int>(80 - text.size()) / 2 + 1, text);
}

}  // namespace

Point write_entry(Program& program) {
  program.screen.clear_view();
  ask_date(program);
  program.files.close_file(1);
  program.trap.set_error_trap(Point::write_failed);
  const Console::Progress reading(program.console, "Reading the date list", 1);
  if (program.writing.date_on_file(program.current_date)) return Point::existing_date_path;
  return Point::new_date_path;
}

Point new_date_path(Program& program) {
  park_cursor(program.screen);
  program.files.close_file(1);
  program.trap.set_error_trap(Point::write_failed);
  // A day file that is there although the index lacks its date (the index was lost or edited)
  // keeps its text: it is appended to, never emptied.
  const bool new_file = program.writing.add_day(program.current_date);
  return notice_then_editor(program, new_file);
}

Point existing_date_path(Program& program) {
  program.files.close_file(1);
  program.trap.set_error_trap(Point::write_failed);
  program.writing.check_name(program.current_date);
  return notice_then_editor(program, false);
}

Point write_failed(Program& program) {
  TextScreen& s = program.screen;
  const DayWriting& writing = program.writing;
  const std::string_view index_note = writing.index_words();
  // Whatever reached the day file stays there; a channel left open by the failure is closed.
  program.files.close_all_quietly();
  s.view_rows(1, 24);
  s.set_colors(kBrightRed, kBlack);
  s.clear_view();
  draw_heart_frame(s);
  centred(s, 10, "The entry could not be written.");
  centred(s, 12, "Could not " + std::string(step_words(writing.step())) + ":");
  centred(s, 13, writing.failure_words(program.trap.error_number()));
  if (!index_note.empty()) centred(s, 14, index_note);
  prompt_at(s, 16, 33, "Press a key....");
  park_cursor(s);
  // The keys still waiting (the rest of a text that could not be stored) and those typed on
  // before the user sees the notice would otherwise dismiss it and run as menu choices.
  program.console.drop_keys_for(kNoticeGuard);
  wait_key(program.console);
  return program.trap.resume_at(Point::main_menu);
}

}  // namespace quillbox
