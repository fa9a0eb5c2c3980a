// Any day file replayed by the reader, through the whole program on a scripted terminal. The
// first byte shapes the file: bits 1..6 repeat the rest 1 to 64 times, so that files run to
// many pages; bit 0 maps every byte onto the printable characters 32..126 ("plain").
// Properties: the program ends, in bounded time; no byte of the file reaches the terminal as a
// control code (only the console's own sequences, its start-up queries included, carriage
// returns and bells); a plain file shows, at its end, its last page exactly as the page rules
// lay it out, and sends the terminal no more than a few bytes for each byte of the file.
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

#include "console/console.h"
#include "diary/program_flow.h"
#include "support/temp_folder.h"
#include "terminal_output_check.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

// Page 1 holds rows 3..20 from column 5; every later page rows 2..20 from column 1.
constexpr std::size_t kFirstPage = 76 + 17 * 80;
constexpr std::size_t kLaterPage = 19 * 80;

class ScriptedTerminal : public quillbox::Terminal, public quillbox::Clock {
 public:
  explicit ScriptedTerminal(std::deque<std::string> script) : script_(std::move(script)) {}
  bool write(std::string_view bytes) override {
    output += bytes;
    return true;
  }
  quillbox::ReadResult read(std::string& out, std::optional<quillbox::Nanos> timeout) override {
    if (timeout) now_ += *timeout;
    if (on_read) on_read();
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
  std::function<void()> on_read;

 private:
  std::deque<std::string> script_;
  quillbox::Nanos now_{0};
};

const std::string& folder() {
  static const quillbox::support::TempFolder folder("quillbox-replay-fuzz");
  return folder.path();
}

std::string day_file(const std::uint8_t* data, std::size_t size, bool plain) {
  const int repeats = ((data[0] >> 1) & 63) + 1;
  std::string piece(reinterpret_cast<const char*>(data + 1), size - 1);
  if (plain) {
    for (char& c : piece)
      c = static_cast<char>(32 + static_cast<unsigned char>(c) % 95);
  }
  std::string file;
  for (int i = 0; i < repeats; ++i)
    file += piece;
  return file;
}

// Rows 2..20 of the last page of a plain file of these bytes, as the page rules lay it out.
std::string last_page(const std::string& file) {
  std::string rows(19 * 80, ' ');
  if (file.size() <= kFirstPage) {
    rows.replace(80 + 4, file.size(), file);  // row 3, column 5
  } else {
    const std::size_t rest = file.size() - kFirstPage;
    const std::size_t on_last = (rest - 1) % kLaterPage + 1;
    rows.replace(0, on_last, file.substr(file.size() - on_last));
  }
  return rows;
}

std::string shown_rows(quillbox::TextScreen& screen) {
  std::string rows;
  for (int row = 2; row <= 20; ++row) {
    for (int column = 1; column <= 80; ++column)
      rows.push_back(static_cast<char>(screen.cell(row, column).ch));
  }
  return rows;
}

bool at_end_of_file(quillbox::TextScreen& screen) {
  std::string words;
  for (int column = 19; column < 30; ++column)
    words.push_back(static_cast<char>(screen.cell(22, column).ch));
  return words == "End Of File";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool plain = (data[0] & 1) != 0;
  const std::string file = day_file(data, size, plain);
  const std::string& dir = folder();
  const std::string path = dir + "/12-25-93";
  quillbox::support::write_file(path, file);

  // Past the title, R, a typed date, then a key for every page turn a file of new lines could
  // need, then back to the menu and the end of the input.
  std::deque<std::string> script = {"x", "R", "n", "12-25-93\r"};
  for (std::size_t page = 0; page < file.size() / 18 + 4; ++page)
    script.push_back(" ");
  ScriptedTerminal terminal(std::move(script));
  quillbox::SealedFiles seam;
  quillbox::Console console(terminal, terminal, dir, &seam);
  bool compared = false;
  terminal.on_read = [&] {
    if (!plain || compared || !at_end_of_file(console.screen())) return;
    compared = true;
    require(shown_rows(console.screen()) == last_page(file));
  };
  console.start();
  const auto start = std::chrono::steady_clock::now();
  quillbox::run_program(console, seam);
  const auto took = std::chrono::steady_clock::now() - start;

  check_terminal_output(terminal.output);
  // Generous bounds, far above what the replay needs (a hang or a quadratic step breaks them).
  require(took < std::chrono::seconds(2) + std::chrono::microseconds(20) * file.size());
  if (plain) {
    require(compared);
    const std::size_t pages = file.size() / kLaterPage + 2;
    require(terminal.output.size() <= 8 * file.size() + pages * 16384 + 65536);
  }
  std::remove(path.c_str());
  return 0;
}
