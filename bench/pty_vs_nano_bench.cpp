// The diary against GNU nano on the same pseudo-terminal, in the same run: start-up to the first
// full screen, processor time while idle, keystroke echo latency (beside the pty's floor, a
// raw-mode echo program), pastes of 20,000 and 200,000 characters, peak memory.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "pty_diary.h"
#include "pty_harness.h"

namespace {

using bench::kNanoDone;
using bench::kTitleDone;
using bench::quit_after_a_key;

// An odd count makes the median a real middle run: with five results percentile() picks the third
// smallest.
constexpr int kStartRuns = 5;
constexpr double kIdleSeconds = 10.0;
constexpr int kEchoKeys = 300;
constexpr std::size_t kPasteSize = 20000;
constexpr std::size_t kLargePasteSize = 200000;
// interleaved_large_paste lists one marker per round. Raising this count without adding markers
// there fills the missing ones with zero characters.
constexpr int kLargePasteRounds = 3;

// Results of one program. A time or share starts as NAN, so a step that was never reached prints
// as nan and fails its target, whereas peak memory and missed keys start at 0. Failures are
// reported in the note rather than by an exception or exit code.
struct Figures {
  double start_ms = NAN;      // median of the separate start-ups
  double idle_percent = NAN;  // of one core
  double echo_median_ms = NAN;
  double echo_p99_ms = NAN;
  double echo_p90_ms = NAN;
  double echo_max_ms = NAN;
  int echo_missed = 0;
  double paste_ms = NAN;
  double large_paste_ms = NAN;  // median of the alternating rounds
  long max_rss_kib = 0;
  std::string note;
};

// Start-up to the end of the first full screen: the marker is on the screen and no more output
// comes for 200 ms; the time of the last output counts.
double start_up_ms(const std::vector<std::string>& argv, const char* marker) {
  // Declared before the process, so it is destroyed after it: the program is killed and reaped
  // before its directory is removed. Each start gets a fresh directory and so sees no files of an
  // earlier one.
  bench::TempDir dir("quillbox-bench");
  bench::PtyProcess p(argv, dir.path());
  if (p.wait_for_text(marker, 0, 10.0) < 0) return NAN;
  p.wait_quiet(0.2, 5.0);
  // started() is taken just before the fork, so the figure includes process creation and exec.
  // last_output() is the time of the last read, so the 200 ms of silence waited above are not in
  // it.
  const double ms = (p.last_output() - p.started()) * 1000.0;
  // The process gets SIGTERM and up to 3 s to end; after that wait_exit kills it.
  p.stop(SIGTERM, 3.0);
  return ms;
}

// Starts whose marker never came are dropped, and the median is taken over those that remain.
double median_start_up(const std::vector<std::string>& argv, const char* marker) {
  std::vector<double> runs;
  for (int i = 0; i < kStartRuns; ++i) {
    const double ms = start_up_ms(argv, marker);
    if (!std::isnan(ms)) runs.push_back(ms);
  }
  // percentile() returns 0 for an empty sample, which would look like an instant start, so no
  // successful run gives NAN instead.
  return runs.empty() ? NAN : bench::percentile(runs, 50);
}

// Share of one core used while the program gets no input: 0.005 s of processor time over 10 s is
// 0.05 %. The measured time is the divisor, not kIdleSeconds, because the drain may overrun. The
// caller must let the output rest first, or the drawing of the screen counts as idle work.
double idle_percent(bench::PtyProcess& p) {
  const double cpu0 = p.cpu_seconds();
  const double t0 = bench::now_seconds();
  p.drain_for(kIdleSeconds);
  const double cpu1 = p.cpu_seconds();
  const double t1 = bench::now_seconds();
  return (cpu1 - cpu0) / (t1 - t0) * 100.0;
}

// Nearest-rank percentiles, so each figure is a measured sample: of 300 samples, the 99th
// percentile is the 297th smallest and the 100th is the slowest. An empty sample gives 0.
void echo_figures(const std::vector<double>& samples, Figures& f) {
  f.echo_median_ms = bench::percentile(samples, 50);
  f.echo_p99_ms = bench::percentile(samples, 99);
  f.echo_p90_ms = bench::percentile(samples, 90);
  f.echo_max_ms = bench::percentile(samples, 100);
}

// Returns the text that was typed, which run_quillbox compares in length with the stored file;
// run_nano ignores it. The program must already be in its editor.
std::string echo_latency(bench::PtyProcess& p, Figures& f) {
  std::vector<double> samples;
  int in_line = 0;
  std::string typed = bench::echo_samples(p, kEchoKeys, in_line, samples, f.echo_missed);
  echo_figures(samples, f);
  return typed;
}

// Time from the first byte sent until the marker shows up in the printed text, or NAN after 60 s.
// An Enter goes first, so the paste starts on a line of its own; callers that keep a copy of the
// typed text must add that '\r' themselves. The marker has to match the one the paste was built
// with.
double paste_ms(bench::PtyProcess& p, const std::string& paste, char marker = '#') {
  p.send("\r");
  p.drain_for(0.1);
  // Taken after the Enter's output has been read, so a marker printed earlier cannot end the wait.
  const std::size_t from = p.text().size();
  const double t0 = bench::now_seconds();
  p.send(paste);
  const double seen = p.wait_for_text(std::string_view(&marker, 1), from, 60.0);
  if (seen < 0) return NAN;
  return (seen - t0) * 1000.0;
}

// One diary session measured in the order a user would meet it: title, idle menu, editor, typing,
// paste, save, quit. The start-up figure comes from separate processes beforehand. A screen that
// fails to appear ends the run early: the note names it, the figures not yet taken keep their
// defaults, and the destructor kills the process.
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
  // The menu must have finished drawing before the idle measurement starts.
  p.wait_quiet(0.3, 3.0);
  f.idle_percent = idle_percent(p);

  from = p.text().size();
  p.send("W");
  // The result is not checked here: if the question never comes, the wait for the editor below
  // most likely fails and reports it.
  p.wait_for_text("Is this correct", from, 5.0);
  const std::string day_file = dir.path() + "/" + bench::today_file_name();
  from = p.text().size();
  p.send("y");
  if (p.wait_for_text("Enter Text Now", from, 5.0) < 0) {
    f.note = "editor never appeared";
    return f;
  }
  p.wait_quiet(0.2, 3.0);

  std::string typed = echo_latency(p, f);
  // Stands for the Enter that paste_ms sends before the paste, so that the typed size covers every
  // byte sent to the editor.
  typed += '\r';
  f.paste_ms = paste_ms(p, paste);
  typed += paste;

  from = p.text().size();
  p.send("\x1b");
  if (p.wait_for_text("File saved.", from, 5.0) < 0) f.note += "no 'File saved.'; ";
  const std::string stored = quillbox::support::read_file(day_file);
  // Only the tail of the file is compared; the echo keys before it are covered just by the byte
  // counts in the note. The size test must come first, since the unsigned subtraction would wrap
  // for a shorter file. With a 20,000-byte paste in a 20,301-byte file, the comparison starts at
  // offset 301.
  const bool paste_stored = stored.size() >= paste.size() &&
                            stored.compare(stored.size() - paste.size(), paste.size(), paste) == 0;
  char line[160];
  std::snprintf(line, sizeof line, "day file holds %zu bytes (%zu typed), paste %s; ",
                stored.size(), typed.size(), paste_stored ? "stored whole" : "NOT stored whole");
  f.note += line;
  quit_after_a_key(p);
  // Peak memory is known only once the process has been reaped, and it covers the whole session,
  // including the echo keys and the paste.
  const bench::ExitInfo end = p.wait_exit(5.0);
  if (!end.exited) f.note += "did not end by itself; ";
  f.max_rss_kib = end.max_rss_kib;
  return f;
}

// The same measurements as run_quillbox, but nano starts straight in its editor, so its idle time
// is taken there and there is no stored file to check.
Figures run_nano(const std::string& nano, const std::string& paste) {
  Figures f;
  const std::vector<std::string> argv = bench::nano_argv(nano);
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
  // The answer is sent even if the question was not seen; a nano that then stays open is killed
  // after 5 s and noted.
  p.wait_for_text("Save modified buffer", from, 5.0);
  p.send("n");
  const bench::ExitInfo end = p.wait_exit(5.0);
  if (!end.exited) f.note += "did not end by itself; ";
  f.max_rss_kib = end.max_rss_kib;
  return f;
}

// Echo latency once more on both editors and on the floor at the same time, in alternating
// blocks of keys, so that all three meet the same state of the machine; these figures replace
// the sequential ones.
void interleaved_echo(const std::string& binary, const std::string& nano, const std::string& echo,
                      Figures& q, Figures& n, Figures& floor) {
  bench::TempDir qdir("quillbox-bench-echo");
  bench::TempDir ndir("quillbox-bench-echo-nano");
  bench::TempDir fdir("quillbox-bench-echo-floor");
  bench::PtyProcess qp({binary}, qdir.path());
  bench::PtyProcess np(bench::nano_argv(nano), ndir.path());
  bench::PtyProcess fp({echo}, fdir.path());
  // diary_to_editor returns an empty string on success. Leaving here or on the next line keeps the
  // sequential figures of both editors, and the floor stays NAN, which print_row shows as a blank.
  if (!bench::diary_to_editor(qp).empty()) return;
  if (np.wait_for_text(kNanoDone, 0, 10.0) < 0) return;
  np.wait_quiet(0.3, 3.0);
  // The echo program prints nothing of its own, so there is no text to wait for; this gives it 0.2
  // s to switch its terminal to raw mode.
  fp.wait_quiet(0.2, 1.0);
  std::vector<double> qs, ns, fs;
  int q_line = 0, n_line = 0, f_line = 0;
  // The sequential runs have already counted into these fields. They are cleared only now, when
  // all three programs are ready, so that the counts belong to the same keys as the new figures.
  q.echo_missed = n.echo_missed = floor.echo_missed = 0;
  constexpr int kRounds = 10;
  for (int round = 0; round < kRounds; ++round) {
    bench::echo_samples(qp, kEchoKeys / kRounds * 2, q_line, qs, q.echo_missed);
    bench::echo_samples(np, kEchoKeys / kRounds * 2, n_line, ns, n.echo_missed);
    bench::echo_samples(fp, kEchoKeys / kRounds * 2, f_line, fs, floor.echo_missed);
  }
  echo_figures(qs, q);
  echo_figures(ns, n);
  echo_figures(fs, floor);
  // Ctrl+X ends the echo program. The two editors are left to their destructors, which kill them,
  // as their text is not needed.
  fp.send("\x18");
  fp.wait_exit(2.0);
}

// The paste of 200,000 characters, in alternating rounds into the diary's editor and nano, each
// round ended by its own marker so that a marker still on the screen never ends a later round.
void interleaved_large_paste(const std::string& binary, const std::string& nano, Figures& q,
                             Figures& n) {
  bench::TempDir qdir("quillbox-bench-paste");
  bench::TempDir ndir("quillbox-bench-paste-nano");
  bench::PtyProcess qp({binary}, qdir.path());
  bench::PtyProcess np(bench::nano_argv(nano), ndir.path());
  if (!bench::diary_to_editor(qp).empty()) return;
  if (np.wait_for_text(kNanoDone, 0, 10.0) < 0) return;
  np.wait_quiet(0.3, 3.0);
  // The markers must differ from each other: an editor may redraw an earlier line during a later
  // paste, and a repeated marker would then stop the clock too soon.
  const char markers[kLargePasteRounds] = {'#', '@', '%'};
  std::vector<double> qs, ns;
  std::string pasted;
  for (int round = 0; round < kLargePasteRounds; ++round) {
    const std::string paste = bench::paste_text(kLargePasteSize, markers[round]);
    // Mirrors what paste_ms sends, Enter first. Nothing else is typed in this session, so the
    // whole day file can be compared with this string.
    pasted += '\r';
    pasted += paste;
    const double qms = paste_ms(qp, paste, markers[round]);
    if (!std::isnan(qms)) qs.push_back(qms);
    const double nms = paste_ms(np, paste, markers[round]);
    if (!std::isnan(nms)) ns.push_back(nms);
  }
  // Unlike the start-up median, this needs every round: a single paste that timed out leaves the
  // figure NAN.
  if (qs.size() == kLargePasteRounds) q.large_paste_ms = bench::percentile(qs, 50);
  if (ns.size() == kLargePasteRounds) n.large_paste_ms = bench::percentile(ns, 50);
  const std::string day_file = qdir.path() + "/" + bench::today_file_name();
  // The diary has to save before its file is read below.
  bench::diary_save_and_quit(qp);
  const std::string stored = quillbox::support::read_file(day_file);
  if (stored != pasted) q.note += "the 200,000-character pastes are NOT stored whole; ";
  bench::nano_quit(np);
}

// A figure of both programs and, where it has one, of the floor (NAN: none), with the ratios.
void print_row(const char* name, double q, double n, const char* unit, int decimals,
               double floor = NAN) {
  char floor_text[32] = "";
  if (!std::isnan(floor)) std::snprintf(floor_text, sizeof floor_text, "%.*f", decimals, floor);
  // The strings returned by ratio_text are temporaries that live until the end of this full
  // expression, so their c_str() pointers stay valid during the call.
  std::printf("  %-34s %12.*f %12.*f %10s  %-4s %8s %8s\n", name, decimals, q, decimals, n,
              floor_text, unit, bench::ratio_text(q, n).c_str(),
              std::isnan(floor) ? "" : bench::ratio_text(q, floor).c_str());
}

}  // namespace

// The diary is measured first and also without nano; the floor and the 200,000-character paste
// need nano and are skipped with it. Missed targets are only printed: the exit code stays 0.
int main() {
  const std::string binary = QUILLBOX_BINARY;
  const std::string nano = bench::find_nano();
  const std::string paste = bench::paste_text(kPasteSize);
  std::printf("machine: %s\n", bench::machine_description().c_str());

  Figures q = run_quillbox(binary, paste);
  Figures n, floor;
  if (nano.empty()) {
    n.note = "GNU nano not found";
  } else {
    // This assigns the whole structure, so it must come before the interleaved runs, which
    // overwrite single fields in it.
    n = run_nano(nano, paste);
    interleaved_echo(binary, nano, QUILLBOX_ECHO, q, n, floor);
    interleaved_large_paste(binary, nano, q, n);
  }

  std::printf("pseudo-terminal 80x25, TERM=xterm-256color; quillbox vs GNU nano (%s)\n",
              nano.empty() ? "missing" : nano.c_str());
  std::printf("  %-34s %12s %12s %10s  %-4s %8s %8s\n", "", "quillbox", "nano", "floor", "",
              "/nano", "/floor");
  print_row("start-up to first full screen", q.start_ms, n.start_ms, "ms", 1);
  print_row("idle processor time (10 s)", q.idle_percent, n.idle_percent, "%", 4);
  print_row("echo latency, median", q.echo_median_ms, n.echo_median_ms, "ms", 3,
            floor.echo_median_ms);
  print_row("echo latency, 90th percentile", q.echo_p90_ms, n.echo_p90_ms, "ms", 3,
            floor.echo_p90_ms);
  print_row("echo latency, 99th percentile", q.echo_p99_ms, n.echo_p99_ms, "ms", 3,
            floor.echo_p99_ms);
  print_row("echo latency, slowest", q.echo_max_ms, n.echo_max_ms, "ms", 3, floor.echo_max_ms);
  print_row("paste of 20,000 characters", q.paste_ms, n.paste_ms, "ms", 1);
  print_row("paste of 200,000 characters", q.large_paste_ms, n.large_paste_ms, "ms", 1);
  // ru_maxrss is in KiB on Linux, hence the division. A program that never reached its end shows
  // 0.00.
  print_row("peak memory (max RSS)", static_cast<double>(q.max_rss_kib) / 1024.0,
            static_cast<double>(n.max_rss_kib) / 1024.0, "MiB", 2);
  std::printf(
      "  (start-up: median of %d starts; idle: quillbox at the main menu, nano in its "
      "editor, %% of one core; echo: %d keys each, in alternating blocks on all three at once, "
      "the floor being a raw-mode program that writes each byte back; keys without echo: "
      "quillbox %d, nano %d, floor %d; 200,000-character paste: median of %d alternating "
      "rounds)\n",
      kStartRuns, kEchoKeys, q.echo_missed, n.echo_missed, floor.echo_missed, kLargePasteRounds);
  // A NAN share compares false, so an idle time that was never measured counts as missed.
  std::printf("  idle target for quillbox: < 0.1%% of one core: %s\n",
              q.idle_percent < 0.1 ? "met" : "MISSED");
  if (!q.note.empty()) std::printf("  quillbox: %s\n", q.note.c_str());
  if (!n.note.empty()) std::printf("  nano: %s\n", n.note.c_str());

  return 0;
}
