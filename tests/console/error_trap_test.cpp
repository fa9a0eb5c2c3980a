// The error trap's states, and the untrapped report with the end that follows it.
#include "console/error_trap.h"

#include <gtest/gtest.h>

#include "console/console.h"
#include "console/error_report.h"
#include "support/temp_folder.h"
#include "support/virtual_terminal.h"

namespace quillbox {
namespace {

// Two places a program could go on at; the trap stores and hands back values of any such kind.
enum class Point : std::uint8_t { here, there };
using Trap = ErrorTrap<Point>;

// An empty result tells the caller that there is nowhere to go on at. The number is recorded all
// the same, so it can still be read afterwards.
TEST(ErrorTrap, NoHandlerLeavesTheErrorUntrapped) {
  Trap trap;
  EXPECT_FALSE(trap.trap(RunError(53)).has_value());
  EXPECT_EQ(trap.error_number(), 53);
}

// trap() returns the installed point and marks the handler as running. resume_at() hands back the
// point it is given, ends the handling and sets the error number to 0, but leaves the handler
// installed.
TEST(ErrorTrap, AHandlerRunsResumesAndRunsAgain) {
  Trap trap;
  trap.set_error_trap(Point::here);
  ASSERT_EQ(trap.trap(RunError(53)), Point::here);
  EXPECT_TRUE(trap.handling());
  EXPECT_EQ(trap.error_number(), 53);
  EXPECT_EQ(trap.resume_at(Point::there), Point::there);
  EXPECT_FALSE(trap.handling());
  EXPECT_EQ(trap.error_number(), 0);
  // Still installed: a second failure runs it again.
  EXPECT_EQ(trap.trap(RunError(62)), Point::here);
}

// A running handler is not entered a second time, which could otherwise loop without end. The
// number becomes that of the newer failure, 61 in place of 53.
TEST(ErrorTrap, AFailureInsideARunningHandlerIsUntrapped) {
  Trap trap;
  trap.set_error_trap(Point::here);
  ASSERT_TRUE(trap.trap(RunError(53)).has_value());
  EXPECT_FALSE(trap.trap(RunError(61)).has_value());
  EXPECT_EQ(trap.error_number(), 61);
}

TEST(ErrorTrap, ANewHandlerWhileHandlingServesLaterFailures) {
  Trap trap;
  trap.set_error_trap(Point::here);
  ASSERT_TRUE(trap.trap(RunError(53)).has_value());
  // Installing a handler does not end the handling in progress. The new point is used from the
  // next failure after the resume.
  trap.set_error_trap(Point::there);
  EXPECT_TRUE(trap.handling());
  trap.resume_at(Point::here);
  EXPECT_EQ(trap.trap(RunError(53)), Point::there);
}

// An installed handler is not enough: resume_at() needs one that trap() has started, and otherwise
// throws error 20 itself.
TEST(ErrorTrap, ResumeWithoutARunningHandlerRaises20) {
  Trap trap;
  trap.set_error_trap(Point::here);
  try {
    trap.resume_at(Point::there);
    FAIL() << "no error";
  } catch (const RunError& error) {
    EXPECT_EQ(error.number(), 20);
    EXPECT_EQ(error.message(), "RESUME without error");
  }
}

TEST(RunErrorMessages, KnownAndUnknownNumbers) {
  const std::pair<int, std::string_view> cases[] = {
      {5, "Illegal function call"},
      {7, "Out of memory"},
      {52, "Bad file name or number"},
      {53, "File not found"},
      {54, "Bad file mode"},
      {55, "File already open"},
      {61, "Disk full"},
      {62, "Input past end of file"},
      {64, "Bad file name"},
      {67, "Too many files"},
      {68, "Device unavailable"},
      {70, "Permission denied"},
      {75, "Path/File access error"},
      {76, "Path not found"},
      {21, "Unprintable error"},
      {255, "Unprintable error"},
  };
  for (const auto& [number, message] : cases)
    EXPECT_EQ(error_message(number), message) << number;
}

TEST(UntrappedReport, TextToTheLetter) {
  // Both halves of the address are padded to four upper-case hexadecimal digits, so 0x3c is shown
  // as 003C.
  EXPECT_EQ(untrapped_report_text(RunError(53), 0x1a2b, 0x3c),
            "File not found in line No line number in module QUILLBOX at address 1A2B:003C");
  EXPECT_EQ(untrapped_report_text(RunError(99), 0, 0xFFFF),
            "Unprintable error in line No line number in module QUILLBOX at address 0000:FFFF");
}

TEST(UntrappedReport, ShowsTheReportClosesTheFilesAndEndsAfterAKey) {
  const support::TempFolder folder("quillbox-trap");
  support::VirtualTerminal terminal;
  Console console(terminal, terminal, folder.path());
  console.start();
  // The file is left open on purpose. Its text is read back while the console still exists, so the
  // bytes must have been put there by the report's ending and not by a destructor.
  console.files().open_file("o", 1, "kept.txt");
  console.files().write_text(1, "buffered");
  // With the cursor left in the middle of row 5, the report has to start a row of its own: its
  // first letter is looked for at row 6, column 1.
  console.screen().place_cursor(5, 10);
  console.screen().print_text("before");
  bool checked = false;
  // This check is a step of the terminal's script, placed before the key, so it sees the screen
  // while the report is still waiting. The flag proves that the step was reached.
  terminal.check([&] {
    checked = true;
    EXPECT_EQ(console.screen().cell(6, 1).ch, 'F');
    EXPECT_EQ(console.screen().cell(8, 1).ch, 'H');
  });
  // Keys typed during fatal_end's short pause are dropped; this one comes after it.
  terminal.wait_seconds(0.3);
  terminal.type("k");
  try {
    report_untrapped(console, RunError(53), 0x1000, 53);
    FAIL() << "returned";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status, 0);
  }
  EXPECT_TRUE(checked);
  // The single scripted key must be enough to end the program; a second wait for a key would run
  // past the end of the script.
  EXPECT_FALSE(terminal.ran_out());
  EXPECT_EQ(folder.read("KEPT.TXT"), "buffered");
}

}  // namespace
}  // namespace quillbox
