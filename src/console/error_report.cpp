// The untrapped error report: "<message> in line No line number in module QUILLBOX at address
// SSSS:OOOO", on a line of its own, then fatal_end.
#include "console/error_report.h"

#include <cstdio>

#include "console/console.h"

namespace quillbox {

namespace {

// The program's module name, filled out to eight characters.
constexpr std::string_view kModuleName = "QUILLBOX";

}  // namespace

Bytes untrapped_report_text(const RunError& error, unsigned segment, unsigned offset) {
  Bytes text(error.message());
  text += " in ";
  text += "line ";
  text += "No line number in ";
  text += "module ";
  Bytes module(kModuleName);
  module.resize(8, ' ');
  text += module;
  text += " at address ";
  char address[16];
  std::snprintf(address, sizeof address, "%04X:%04X", segment & 0xFFFFu, offset & 0xFFFFu);
  text += address;
  return text;
}

void report_untrapped(Console& console, const RunError& error, unsigned segment, unsigned offset) {
  TextScreen& screen = console.screen();
  screen.console_write("\r\n");
  screen.console_write(untrapped_report_text(error, segment, offset));
  screen.console_write("\r\n");
  console.fatal_end();
}

}  // namespace quillbox
