// The bytes that scrolling costs on the terminal: short lines typed at the bottom of a full view,
// in the diary's editor and in GNU nano on the same pseudo-terminal, in alternating blocks. Each
// key is sent on its own and its bytes counted until the output rests, so the bytes of the
// Enter (the scroll) and of the whole short line stand apart; then lines of 85 letters, whose
// 81st letter wraps (and so scrolls) in the diary. Beside them the lower bound: a carriage
// return and a line feed for an Enter, the letter itself for a letter.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "pty_diary.h"
#include "pty_harness.h"

namespace {

constexpr int kFillLines = 30;  // more than either program's view holds
constexpr int kRounds = 4;
constexpr int kLinesPerRound = 5;
constexpr double kQuiet = 0.015;  // seconds without output that end a key's bytes
constexpr std::size_t kShortLineTarget = 40;
constexpr int kLongLetters = 85;   // the 81st wraps past column 80 in the diary
constexpr double kEnterBound = 2;  // CR LF at the foot of a scrolling region
constexpr double kLetterBound = 1;

struct LineBytes {
  std::vector<double> enter;    // the Enter alone
  std::vector<double> line;     // the letters and the Enter
  std::vector<double> wrapped;  // the 81st letter of a long line
  std::vector<double> letter;   // every other letter of a long line
  bool lost = false;            // a key that brought no output
};

// The bytes that one key brings, until the output rests.
std::size_t key_bytes(bench::PtyProcess& p, char key, bool& lost) {
  const std::size_t before = p.raw().size();
  p.send(std::string_view(&key, 1));
  if (p.pump(1.0) == 0) lost = true;
  p.wait_quiet(kQuiet, 2.0);
  return p.raw().size() - before;
}

// Lines that fill the view, sent a line at a time; the cursor is then on the view's last row.
void fill_view(bench::PtyProcess& p) {
  for (int i = 0; i < kFillLines; ++i) {
    char line[80];
    std::snprintf(line, sizeof line, "line %02d of a full view: the rain kept on falling\r", i);
    p.send(line);
    p.wait_quiet(0.02, 2.0);
  }
  p.wait_quiet(0.1, 3.0);
}

void type_lines(bench::PtyProcess& p, int first, LineBytes& out) {
  for (int i = first; i < first + kLinesPerRound; ++i) {
    char text[16];
    std::snprintf(text, sizeof text, "short-%03d", i);
    std::size_t bytes = 0;
    for (const char* c = text; *c; ++c)
      bytes += key_bytes(p, *c, out.lost);
    const std::size_t enter = key_bytes(p, '\r', out.lost);
    out.enter.push_back(static_cast<double>(enter));
    out.line.push_back(static_cast<double>(bytes + enter));
  }
}

// A line of kLongLetters letters and its Enter, each key on its own.
void type_long_line(bench::PtyProcess& p, LineBytes& out) {
  for (int i = 0; i < kLongLetters; ++i) {
    const std::size_t bytes = key_bytes(p, static_cast<char>('a' + i % 26), out.lost);
    (i == 80 ? out.wrapped : out.letter).push_back(static_cast<double>(bytes));
  }
  key_bytes(p, '\r', out.lost);
}

double mean(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v)
    sum += x;
  return v.empty() ? NAN : sum / static_cast<double>(v.size());
}

void print_row(const char* name, double q, double n, double bound) {
  std::printf("  %-44s %10.1f %10.1f %8s %8.0f %8s\n", name, q, n, bench::ratio_text(q, n).c_str(),
              bound, bench::ratio_text(q, bound).c_str());
}

// The table of bytes, each beside nano's and the lower bound, and the targets.
void report(const LineBytes& q, const LineBytes& n) {
  std::printf(
      "pseudo-terminal 80x25: short lines (9 letters and Enter, each key on its own) typed at "
      "the bottom of a full view; %d lines each, in alternating blocks of %d\n",
      kRounds * kLinesPerRound, kLinesPerRound);
  std::printf("  %-44s %10s %10s %8s %8s %8s\n", "bytes", "quillbox", "nano", "ratio", "bound",
              "ratio");
  print_row("per Enter (the scroll), median", bench::percentile(q.enter, 50),
            bench::percentile(n.enter, 50), kEnterBound);
  print_row("per Enter (the scroll), mean", mean(q.enter), mean(n.enter), kEnterBound);
  print_row("per short line with its Enter, median", bench::percentile(q.line, 50),
            bench::percentile(n.line, 50), 9 * kLetterBound + kEnterBound);
  print_row("per short line with its Enter, mean", mean(q.line), mean(n.line),
            9 * kLetterBound + kEnterBound);
  print_row("per letter of a long line, median", bench::percentile(q.letter, 50),
            bench::percentile(n.letter, 50), kLetterBound);
  print_row("the letter that wraps past column 80, mean", mean(q.wrapped), mean(n.wrapped),
            kLetterBound);
  std::printf(
      "  targets for quillbox: an Enter at most 4 bytes: %s; the wrapping letter at most 2: "
      "%s\n",
      bench::percentile(q.enter, 50) <= 4 ? "met" : "MISSED",
      mean(q.wrapped) <= 2 ? "met" : "MISSED");
  std::printf(
      "  target for quillbox: a short line at the bottom of a full view at most %zu "
      "bytes: %s\n",
      kShortLineTarget,
      bench::percentile(q.line, 50) <= static_cast<double>(kShortLineTarget) ? "met" : "MISSED");
}

}  // namespace

int main() {
  const std::string binary = QUILLBOX_BINARY;
  const std::string nano = bench::find_nano();
  if (nano.empty()) {
    std::printf("GNU nano not found: no comparison\n");
    return 1;
  }
  bench::TempDir qdir("quillbox-bench-scroll");
  bench::TempDir ndir("quillbox-bench-scroll-nano");
  bench::PtyProcess qp({binary}, qdir.path());
  bench::PtyProcess np(bench::nano_argv(nano), ndir.path());
  const std::string failed = bench::diary_to_editor(qp);
  if (!failed.empty()) {
    std::printf("quillbox: %s\n", failed.c_str());
    return 1;
  }
  if (np.wait_for_text(bench::kNanoDone, 0, 10.0) < 0) {
    std::printf("nano's screen never appeared\n");
    return 1;
  }
  fill_view(qp);
  fill_view(np);

  LineBytes q, n;
  for (int round = 0; round < kRounds; ++round) {
    type_lines(qp, round * kLinesPerRound, q);
    type_lines(np, round * kLinesPerRound, n);
  }
  for (int round = 0; round < kRounds; ++round) {
    type_long_line(qp, q);
    type_long_line(np, n);
  }
  bench::diary_save_and_quit(qp);
  bench::nano_quit(np);

  report(q, n);
  if (q.lost || n.lost) {
    std::printf("  (keys without output: quillbox %s, nano %s)\n", q.lost ? "some" : "none",
                n.lost ? "some" : "none");
  }
  return 0;
}
