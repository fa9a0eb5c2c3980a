// The dispatch of continuation points, and the trap around every step.
#include "diary/program_flow.h"

#include <new>

#include "console/error_report.h"
#include "diary/list_dates.h"
#include "diary/password_choice.h"
#include "diary/points.h"
#include "diary/program.h"
#include "diary/read_entries.h"
#include "diary/write_entry.h"
#include "lock/sealed_files.h"
#include "screens/main_menu.h"
#include "screens/title_screen.h"

namespace quillbox {

namespace {

// The diary's action for each choice of the main menu.
Point action_of(MenuChoice choice) {
  switch (choice) {
    case MenuChoice::write_entry:
      return Point::write_entry;
    case MenuChoice::read_entry:
      return Point::read_entries;
    case MenuChoice::list_dates:
      return Point::list_dates;
    case MenuChoice::change_password:
      return Point::change_password;
    case MenuChoice::quit:
      return Point::quit_screen;
  }
  return Point::main_menu;
}

Point run_point(Program& program, Point point) {
  switch (point) {
    case Point::program_entry:
      // A plain diary passes straight on to title_screen; a locked one gets there only once its
      // password has opened the vault.
      return open_diary(program);
    case Point::title_screen:
      show_title(program.console);
      return Point::main_menu;
    case Point::main_menu:
      // The choice is only turned into a point here. The loop runs it as a step of its own, so a
      // failure in it is reported under that point and not under main_menu.
      return action_of(main_menu(program.console));
    case Point::change_password:
      return change_password(program);
    case Point::quit_screen:
      // No fall through: the closing screen ends the program (end_program throws ProgramEnd).
      quit_screen(program.console);
    case Point::write_entry:
      return write_entry(program);
    case Point::new_date_path:
      return new_date_path(program);
    case Point::existing_date_path:
      return existing_date_path(program);
    case Point::write_failed:
      return write_failed(program);
    case Point::read_entries:
      return read_entries(program);
    case Point::show_day:
      return show_day(program);
    case Point::step_to_next_date:
      return step_to_next_date(program);
    case Point::day_not_found:
      return day_not_found(program);
    case Point::list_dates:
      return list_dates(program);
    case Point::no_dates_handler:
      return no_dates_handler(program);
  }
  return Point::main_menu;
}

}  // namespace

ProgramEnd run_program(Console& console, SealedFiles& seam, diary_key::Limits new_password_limits,
                       Nanos lock_after) {
  Program program(console, seam, new_password_limits, lock_after);
  Point point = Point::program_entry;
  try {
    for (;;) {
      try {
        try {
          // `point` changes only when the step returns. After a throw it still names the step that
          // failed, which the report below relies on.
          point = run_point(program, point);
        } catch (const std::bad_alloc&) {
          // Rethrown from an inner try because a catch clause does not catch what its sibling
          // throws; this way running out of memory reaches the trap like any other RunError.
          throw RunError(err::out_of_memory);
        }
      } catch (const RunError& error) {
        // The handler is not called here: it becomes the next point and runs in the next round,
        // under the same catches. A RunError in list_dates after it sets its trap, for example,
        // leads to no_dates_handler, which resumes at main_menu.
        if (std::optional<Point> handler = program.trap.trap(error)) {
          point = *handler;
        } else {
          // The place of the failure: the continuation point it happened in.
          report_untrapped(console, error, 0x1000u + static_cast<unsigned>(point),
                           static_cast<unsigned>(error.number()));
        }
      }
    }
  } catch (const ProgramEnd& end) {
    // The loop has no break, so the function returns only through a ProgramEnd, such as the one
    // quit_screen raises.
    return end;
  }
}

}  // namespace quillbox
