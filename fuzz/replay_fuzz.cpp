// Any day file replayed by the reader, through the whole program on a scripted terminal.
// Properties: the program ends, and no byte of the file reaches the terminal as a control code
// (the terminal gets only the console's own sequences, carriage returns and bells).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

#include "console/console.h"
#include "diary/program_flow.h"
#include "terminal_output_check.h"

namespace {

class ScriptedTerminal : public quillbox::Terminal, public quillbox::Clock {
 public:
  explicit ScriptedTerminal(std::deque<std::string> script) : script_(std::move(script)) {}
  void write(std::string_view bytes) override { output += bytes; }
  quillbox::ReadResult read(std::string& out, std::optional<quillbox::Nanos> timeout) override {
    if (timeout) now_ += *timeout;
    quillbox::ReadResult result;
    if (timeout && *timeout == quillbox::Nanos(0)) return result;
    if (script_.empty()) {
      result.ended = true;
      return result;
    }
    out += script_.front();
    script_.pop_front();
    return result;
  }
  bool interactive() const override { return true; }
  quillbox::TerminalSize size() override { return {25, 80}; }
  std::uint8_t erase_char() const override { return 127; }
  bool truecolor() const override { return false; }
  quillbox::Nanos now() override { return now_; }
  quillbox::CivilDate today() override { return {2026, 12, 22}; }
  std::string output;

 private:
  std::deque<std::string> script_;
  quillbox::Nanos now_{0};
};

std::string folder() {
  static std::string dir = [] {
    char pattern[] = "/tmp/quillbox-replay-fuzz-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) std::abort();
    return std::string(made);
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string dir = folder();
  const std::string path = dir + "/12-25-93";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);

  // Past the title, R, a typed date, then keys for any page turns, then back and quit.
  std::deque<std::string> script = {"x", "R", "n", "12-25-93\r"};
  for (int page = 0; page < 64; ++page)
    script.push_back(" ");
  ScriptedTerminal terminal(std::move(script));
  quillbox::Console console(terminal, terminal, dir);
  console.start();
  quillbox::run_program(console);

  check_terminal_output(terminal.output);
  std::remove(path.c_str());
  return 0;
}
