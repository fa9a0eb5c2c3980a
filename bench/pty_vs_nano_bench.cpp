// The diary against GNU nano on the same pseudo-terminal, in the same run: start-up to the first
// full screen, processor time while idle, keystroke echo latency, a 20,000-character paste, peak
// memory; and one replay of a 1 MB day file on the real terminal.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pty_harness.h"

namespace {

constexpr int kStartRuns = 5;
constexpr double kIdleSeconds = 10.0;
constexpr int kEchoKeys = 300;
constexpr int kLineLength = 60;  // an Enter after this many typed keys (not timed)
constexpr std::size_t kPasteSize = 20000;

// The title's last drawn row (the version's bottom) and nano's help lines.
constexpr const char* kTitleDone = "\xe2\x94\x94\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x98";
constexpr const char* kNanoDone = "Exit";

struct Figures {
  double start_ms = NAN;      // median of the separate start-ups
  double idle_percent = NAN;  // of one core
  double echo_median_ms = NAN;
  double echo_p99_ms = NAN;
  double echo_p90_ms = NAN;
  double echo_max_ms = NAN;
  int echo_missed = 0;
  double paste_ms = NAN;
  long max_rss_kib = 0;
  std::string note;
};

std::string find_nano() {
  for (const char* path : {"/usr/bin/nano", "/bin/nano", "/usr/local/bin/nano"}) {
    if (access(path, X_OK) == 0) return path;
  }
  return {};
}

std::string today_file_name() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char name[48];
  std::snprintf(name, sizeof name, "%02d-%02d-%02d", local.tm_mon + 1, local.tm_mday,
                local.tm_year % 100);
  return name;
}

// 20,000 bytes: lines of lower-case words ended by Enter (byte 13), the last byte a '#' that
// appears nowhere else on either program's screen, so its echo marks the paste's end.
std::string paste_text() {
  std::string text;
  const char* words[] = {"dear", "diary", "today", "the", "rain", "kept", "on", "falling"};
  std::size_t w = 0;
  std::size_t column = 0;
  while (text.size() < kPasteSize - 1) {
    std::string word = words[w++ % 8];
    if (column + word.size() + 1 > 70) {
      text += '\r';
      column = 0;
      continue;
    }
    text += word;
    text += ' ';
    column += word.size() + 1;
  }
  text.resize(kPasteSize - 1);
  if (text.back() == '\r') text.back() = 'x';
  text += '#';
  return text;
}

// Start-up to the end of the first full screen: the marker is on the screen and no more output
// comes for 200 ms; the time of the last output counts.
double start_up_ms(const std::vector<std::string>& argv, const char* marker) {
  bench::TempDir dir("quillbox-bench");
  bench::PtyProcess p(argv, dir.path());
  if (p.wait_for_text(marker, 0, 10.0) < 0) return NAN;
  p.wait_quiet(0.2, 5.0);
  const double ms = (p.last_output() - p.started()) * 1000.0;
  p.stop(SIGTERM, 3.0);
  return ms;
}

double median_start_up(const std::vector<std::string>& argv, const char* marker) {
  std::vector<double> runs;
  for (int i = 0; i < kStartRuns; ++i) {
    const double ms = start_up_ms(argv, marker);
    if (!std::isnan(ms)) runs.push_back(ms);
  }
  return runs.empty() ? NAN : bench::percentile(runs, 50);
}

double idle_percent(bench::PtyProcess& p) {
  const double cpu0 = p.cpu_seconds();
  const double t0 = bench::now_seconds();
  p.drain_for(kIdleSeconds);
  const double cpu1 = p.cpu_seconds();
  const double t1 = bench::now_seconds();
  return (cpu1 - cpu0) / (t1 - t0) * 100.0;
}

// Single keys, each timed from its write to the arrival of its glyph; adds the times to
// `samples` and returns the bytes sent. `in_line` counts the keys on the current line.
std::string echo_samples(bench::PtyProcess& p, int keys, int& in_line, std::vector<double>& samples,
                         int& missed) {
  std::string typed;
  for (int i = 0; i < keys; ++i) {
    if (in_line == kLineLength) {
      p.send("\r");
      typed += '\r';
      p.drain_for(0.03);
      in_line = 0;
    }
    const char key = static_cast<char>('a' + i % 23);
    const std::size_t from = p.text().size();
    const double t0 = bench::now_seconds();
    p.send(std::string_view(&key, 1));
    const double seen = p.wait_for_text(std::string_view(&key, 1), from, 2.0);
    if (seen < 0) {
      ++missed;
    } else {
      samples.push_back((seen - t0) * 1000.0);
    }
    typed += key;
    ++in_line;
    p.drain_for(0.003);  // a short rest between keys, as between real key presses
  }
  return typed;
}

void echo_figures(const std::vector<double>& samples, Figures& f) {
  f.echo_median_ms = bench::percentile(samples, 50);
  f.echo_p99_ms = bench::percentile(samples, 99);
  f.echo_p90_ms = bench::percentile(samples, 90);
  f.echo_max_ms = bench::percentile(samples, 100);
}

std::string echo_latency(bench::PtyProcess& p, Figures& f) {
  std::vector<double> samples;
  int in_line = 0;
  std::string typed = echo_samples(p, kEchoKeys, in_line, samples, f.echo_missed);
  echo_figures(samples, f);
  return typed;
}

double paste_ms(bench::PtyProcess& p, const std::string& paste) {
  p.send("\r");
  p.drain_for(0.1);
  const std::size_t from = p.text().size();
  const double t0 = bench::now_seconds();
  p.send(paste);
  const double seen = p.wait_for_text("#", from, 30.0);
  if (seen < 0) return NAN;
  return (seen - t0) * 1000.0;
}

// From a screen that waits for a key: back to the menu, Q, and the key that ends the program.
void quit_after_a_key(bench::PtyProcess& p) {
  std::size_t from = p.text().size();
  p.send("x");
  p.wait_for_text("Press FIRST LETTER", from, 5.0);
  from = p.text().size();
  p.send("Q");
  p.wait_for_text("Press a Key to Quit.", from, 5.0);
  p.send("x");
}

Figures run_quillbox(const std::string& binary, const std::string& paste) {
  Figures f;
  f.start_ms = median_start_up({binary}, kTitleDone);

  bench::TempDir dir("quillbox-bench");
  bench::PtyProcess p({binary}, dir.path());
  if (p.wait_for_text(kTitleDone, 0, 10.0) < 0) {
    f.note = "title screen never appeared";
    return f;
  }
  p.wait_quiet(0.2, 5.0);
  // A key that is no choice ends the title (three beeps) and leaves the menu idle.
  std::size_t from = p.text().size();
  p.send(" ");
  if (p.wait_for_text("Press FIRST LETTER", from, 5.0) < 0) {
    f.note = "main menu never appeared";
    return f;
  }
  p.wait_quiet(0.3, 3.0);
  f.idle_percent = idle_percent(p);

  from = p.text().size();
  p.send("W");
  p.wait_for_text("Is this correct", from, 5.0);
  const std::string day_file = dir.path() + "/" + today_file_name();
  from = p.text().size();
  p.send("y");
  if (p.wait_for_text("Enter Text Now", from, 5.0) < 0) {
    f.note = "editor never appeared";
    return f;
  }
  p.wait_quiet(0.2, 3.0);

  std::string typed = echo_latency(p, f);
  typed += '\r';
  f.paste_ms = paste_ms(p, paste);
  typed += paste;

  from = p.text().size();
  p.send("\x1b");
  if (p.wait_for_text("File saved.", from, 5.0) < 0) f.note += "no 'File saved.'; ";
  const std::string stored = quillbox::testing::read_file(day_file);
  const bool paste_stored = stored.size() >= paste.size() &&
                            stored.compare(stored.size() - paste.size(), paste.size(), paste) == 0;
  char line[160];
  std::snprintf(line, sizeof line, "day file holds %zu bytes (%zu typed), paste %s; ",
                stored.size(), typed.size(), paste_stored ? "stored whole" : "NOT stored whole");
  f.note += line;
  quit_after_a_key(p);
  const bench::ExitInfo end = p.wait_exit(5.0);
  if (!end.exited) f.note += "did not end by itself; ";
  f.max_rss_kib = end.max_rss_kib;
  return f;
}

Figures run_nano(const std::string& nano, const std::string& paste) {
  Figures f;
  const std::vector<std::string> argv = {nano, "--ignorercfile", "note.txt"};
  f.start_ms = median_start_up(argv, kNanoDone);

  bench::TempDir dir("quillbox-bench-nano");
  bench::PtyProcess p(argv, dir.path());
  if (p.wait_for_text(kNanoDone, 0, 10.0) < 0) {
    f.note = "nano's screen never appeared";
    return f;
  }
  p.wait_quiet(0.3, 3.0);
  f.idle_percent = idle_percent(p);
  echo_latency(p, f);
  f.paste_ms = paste_ms(p, paste);
  std::size_t from = p.text().size();
  p.send("\x18");  // Ctrl+X, then no to saving
  p.wait_for_text("Save modified buffer", from, 5.0);
  p.send("n");
  const bench::ExitInfo end = p.wait_exit(5.0);
  if (!end.exited) f.note += "did not end by itself; ";
  f.max_rss_kib = end.max_rss_kib;
  return f;
}

// R for a day file of 1 MB that stays on one page (byte 11 sends the text home): from the
// date's Enter to the end message, and the bytes the terminal got meanwhile.
void read_replay(const std::string& binary) {
  bench::TempDir dir("quillbox-bench-read");
  {
    std::ofstream day(dir.path() + "/12-25-93", std::ios::binary);
    std::string text;
    while (text.size() < (1u << 20))
      text += "some text of a line\x0b";
    text.resize(1u << 20);
    day << text;
  }
  bench::PtyProcess p({binary}, dir.path());
  p.wait_for_text(kTitleDone, 0, 10.0);
  p.wait_quiet(0.2, 5.0);
  std::size_t from = p.text().size();
  p.send("R");
  if (p.wait_for_text("Is this correct", from, 5.0) < 0) {
    std::printf("pty read replay: the date prompt never appeared\n");
    return;
  }
  from = p.text().size();
  p.send("n");
  p.wait_for_text("Enter new date", from, 5.0);
  from = p.text().size();
  p.send("12-25-93");
  p.wait_for_text("12-25-93", from, 5.0);
  p.wait_quiet(0.2, 3.0);
  from = p.text().size();
  const std::size_t raw_before = p.raw().size();
  const double t0 = bench::now_seconds();
  p.send("\r");
  const double seen = p.wait_for_text("End Of File", from, 30.0);
  p.wait_quiet(0.2, 3.0);
  const std::size_t bytes = p.raw().size() - raw_before;
  if (seen < 0) {
    std::printf("pty read replay: no end message within 30 s\n");
  } else {
    std::printf(
        "pty read replay of a 1 MiB one-page day file: %.1f ms from Enter to \"End Of File\" "
        "(target < 100 ms), %zu bytes to the terminal\n",
        (seen - t0) * 1000.0, bytes);
  }
  quit_after_a_key(p);
  p.wait_exit(5.0);
}

// Echo latency once more on both editors at the same time, in alternating blocks of keys, so
// that both meet the same state of the machine; these figures replace the sequential ones.
void interleaved_echo(const std::string& binary, const std::string& nano, Figures& q, Figures& n) {
  bench::TempDir qdir("quillbox-bench-echo");
  bench::TempDir ndir("quillbox-bench-echo-nano");
  bench::PtyProcess qp({binary}, qdir.path());
  bench::PtyProcess np({nano, "--ignorercfile", "note.txt"}, ndir.path());
  if (qp.wait_for_text(kTitleDone, 0, 10.0) < 0) return;
  qp.wait_quiet(0.2, 5.0);
  std::size_t from = qp.text().size();
  qp.send(" ");
  if (qp.wait_for_text("Press FIRST LETTER", from, 5.0) < 0) return;
  from = qp.text().size();
  qp.send("W");
  if (qp.wait_for_text("Is this correct", from, 5.0) < 0) return;
  from = qp.text().size();
  qp.send("y");
  if (qp.wait_for_text("Enter Text Now", from, 5.0) < 0) return;
  qp.wait_quiet(0.2, 3.0);
  if (np.wait_for_text(kNanoDone, 0, 10.0) < 0) return;
  np.wait_quiet(0.3, 3.0);
  std::vector<double> qs, ns;
  int q_line = 0, n_line = 0, q_missed = 0, n_missed = 0;
  constexpr int kRounds = 10;
  for (int round = 0; round < kRounds; ++round) {
    echo_samples(qp, kEchoKeys / kRounds * 2, q_line, qs, q_missed);
    echo_samples(np, kEchoKeys / kRounds * 2, n_line, ns, n_missed);
  }
  echo_figures(qs, q);
  echo_figures(ns, n);
  q.echo_missed = q_missed;
  n.echo_missed = n_missed;
}

void print_row(const char* name, double q, double n, const char* unit, int decimals) {
  char ratio[32] = "n/a";
  if (!std::isnan(q) && !std::isnan(n) && n > 0) std::snprintf(ratio, sizeof ratio, "%.2fx", q / n);
  std::printf("  %-34s %12.*f %12.*f  %-4s %8s\n", name, decimals, q, decimals, n, unit, ratio);
}

}  // namespace

int main() {
  const std::string binary = QUILLBOX_BINARY;
  const std::string nano = find_nano();
  const std::string paste = paste_text();
  std::printf("machine: %s\n", bench::machine_description().c_str());

  Figures q = run_quillbox(binary, paste);
  Figures n;
  if (nano.empty()) {
    n.note = "GNU nano not found";
  } else {
    n = run_nano(nano, paste);
    interleaved_echo(binary, nano, q, n);
  }

  std::printf("pseudo-terminal 80x25, TERM=xterm-256color; quillbox vs GNU nano (%s)\n",
              nano.empty() ? "missing" : nano.c_str());
  std::printf("  %-34s %12s %12s  %-4s %8s\n", "", "quillbox", "nano", "", "ratio");
  print_row("start-up to first full screen", q.start_ms, n.start_ms, "ms", 1);
  print_row("idle processor time (10 s)", q.idle_percent, n.idle_percent, "%", 4);
  print_row("echo latency, median", q.echo_median_ms, n.echo_median_ms, "ms", 3);
  print_row("echo latency, 90th percentile", q.echo_p90_ms, n.echo_p90_ms, "ms", 3);
  print_row("echo latency, 99th percentile", q.echo_p99_ms, n.echo_p99_ms, "ms", 3);
  print_row("echo latency, slowest", q.echo_max_ms, n.echo_max_ms, "ms", 3);
  print_row("paste of 20,000 characters", q.paste_ms, n.paste_ms, "ms", 1);
  print_row("peak memory (max RSS)", static_cast<double>(q.max_rss_kib) / 1024.0,
            static_cast<double>(n.max_rss_kib) / 1024.0, "MiB", 2);
  std::printf(
      "  (start-up: median of %d starts; idle: quillbox at the main menu, nano in its "
      "editor, %% of one core; echo: %d keys each, in alternating blocks on both at once; keys "
      "without echo: quillbox %d, nano %d)\n",
      kStartRuns, kEchoKeys, q.echo_missed, n.echo_missed);
  std::printf("  idle target for quillbox: < 0.1%% of one core: %s\n",
              q.idle_percent < 0.1 ? "met" : "MISSED");
  if (!q.note.empty()) std::printf("  quillbox: %s\n", q.note.c_str());
  if (!n.note.empty()) std::printf("  nano: %s\n", n.note.c_str());

  read_replay(binary);
  return 0;
}
