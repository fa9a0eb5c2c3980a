// The diary's own code on a scripted terminal, in this process: the bytes each main screen costs
// against a lower bound, pastes of 20,000 and 200,000 characters in the editor, keys typed one
// at a time with the saves of the typed text and without, the replay of day
// files of 1 and 10 MiB on one page and page by page, and the search and the listing of an index of
// 100,000 dates. The program's time is virtual (its pauses take no real time); the figures are real
// time taken around its work.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "day_text.h"
#include "diary/program_flow.h"
#include "support/temp_folder.h"
#include "support/virtual_terminal.h"
#include "terminal/renderer.h"
#include "terminal/terminal.h"
#include "text/cp437.h"
#include "text/text_screen.h"

namespace {

using quillbox::Nanos;
using Seconds = std::chrono::duration<double>;
using SteadyClock = std::chrono::steady_clock;

constexpr int kRounds = 5;

// The tests' scripted terminal and clock: input, virtual time, and checks that run when the
// program next waits for input.
using ScriptTerminal = quillbox::support::VirtualTerminal;

// The diary on a script terminal, in a fresh directory of its own.
class Session {
 public:
  Session()
      : console_(
            std::make_unique<quillbox::Console>(terminal_, terminal_, folder_.path(), &seam_)) {}
  ScriptTerminal& script() { return terminal_; }
  quillbox::Console& console() { return *console_; }
  const quillbox::TextScreen& screen() { return console_->screen(); }
  std::string path(const std::string& name) const { return folder_.path(name); }
  std::uint64_t bytes_after_start() const { return bytes_after_start_; }

  // Runs the program until its script ends it; false if the script was not used up.
  bool run() {
    console_->start();
    bytes_after_start_ = terminal_.output().size();
    quillbox::run_program(*console_, seam_);
    return terminal_.script_done();
  }

 private:
  quillbox::support::TempFolder folder_{"quillbox-bench"};
  ScriptTerminal terminal_;
  quillbox::SealedFiles seam_;
  std::unique_ptr<quillbox::Console> console_;
  std::uint64_t bytes_after_start_ = 0;
};

std::string row_text(const quillbox::TextScreen& s, int row) {
  std::string text;
  for (int c = 1; c <= quillbox::TextScreen::kColumns; ++c)
    text += static_cast<char>(s.cell(row, c).ch);
  return text;
}

bool screen_holds(const quillbox::TextScreen& s, const std::string& wanted) {
  for (int r = 1; r <= quillbox::TextScreen::kRows; ++r) {
    if (row_text(s, r).find(wanted) != std::string::npos) return true;
  }
  return false;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double best(const std::vector<double>& v) {
  return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

// ---- bytes per screen ----

int digits(int n) {
  int d = 1;
  while (n >= 10) {
    n /= 10;
    ++d;
  }
  return d;
}

// The shortest SGR that changes the colours from `from` to `to` (only what differs).
int sgr_length(int from, int to) {
  int fields = 0;
  int length = 3;  // ESC [ ... m
  auto field = [&](int chars) {
    length += chars + (fields > 0 ? 1 : 0);
    ++fields;
  };
  if ((from & 128) != (to & 128)) field((to & 128) ? 1 : 2);
  if ((from & 15) != (to & 15)) field(2);
  if ((from & 0x70) != (to & 0x70)) field(2);
  return fields == 0 ? 0 : length;
}

// Whether a cell looks like the blank terminal: a blank glyph on black.
bool looks_blank(const quillbox::Cell& c) {
  const bool blank_glyph = c.ch == 32 || c.ch == 0 || c.ch == 255;
  return blank_glyph && (c.attr & 0x70) == 0;
}

// The bytes of one cell's glyph and of the colour change before it, from the colours `attr`
// last set (updated). A blank in colour shows only its background: its foreground is free.
std::size_t glyph_cost(const quillbox::Cell& cell, int& attr) {
  int want = cell.attr;
  if (cell.ch == 32 || cell.ch == 0 || cell.ch == 255) want = (want & ~15) | (attr & 15);
  std::size_t bytes = static_cast<std::size_t>(sgr_length(attr, want));
  attr = want;
  std::string utf8;
  quillbox::append_utf8(utf8, quillbox::cp437_to_unicode(cell.ch));
  return bytes + utf8.size();
}

// The lower bound for drawing `s` on a blank terminal in its default colours (taken as 7 on 0):
// the UTF-8 text of every cell that is not blank, one cursor position (ESC[r;cH) for every run of
// such cells in a row, and one SGR for every change of colour between them.
std::size_t lower_bound(const quillbox::TextScreen& s) {
  std::size_t bytes = 0;
  int attr = 7;
  for (int r = 1; r <= quillbox::TextScreen::kRows; ++r) {
    bool in_run = false;
    for (int c = 1; c <= quillbox::TextScreen::kColumns; ++c) {
      const quillbox::Cell& cell = s.cell(r, c);
      if (looks_blank(cell)) {
        in_run = false;
        continue;
      }
      if (!in_run) bytes += static_cast<std::size_t>(4 + digits(r) + digits(c));
      in_run = true;
      bytes += glyph_cost(cell, attr);
    }
  }
  return bytes;
}

// A tighter bound: as above, but each run of cells is reached by the cheapest move a terminal
// offers from where the last run left the cursor: ESC[r;cH (or ESC[rH, ESC[H), ESC[nC, CR, LF,
// blanks over a gap while the colour's background is black, nothing after a wrap at column 80.
std::size_t tight_bound(const quillbox::TextScreen& s) {
  std::size_t bytes = 0;
  int attr = 7;
  int row = -1, column = -1;  // where the next glyph goes; column 81: a wrap is pending
  auto cup = [](int r, int c) {
    if (c == 1) return r == 1 ? 3 : 3 + digits(r);
    return 4 + digits(r) + digits(c);
  };
  auto forward = [](int gap) { return gap == 1 ? 3 : 3 + digits(gap); };
  for (int r = 1; r <= quillbox::TextScreen::kRows; ++r) {
    for (int c = 1; c <= quillbox::TextScreen::kColumns; ++c) {
      const quillbox::Cell& cell = s.cell(r, c);
      if (looks_blank(cell)) continue;
      if (row != r || column != c) {
        int cost = cup(r, c);
        const bool black = (attr & 0x70) == 0;
        if (column == 81) {
          if (r == row + 1 && c == 1) cost = 0;
        } else if (row == r && column >= 1 && column < c) {
          cost = std::min(cost, forward(c - column));
          if (black) cost = std::min(cost, c - column);
        } else if (row >= 1 && r > row && column >= 1) {
          const int down = r - row;
          int across = cup(r, c);
          if (c == 1) {
            across = column == 1 ? 0 : 1;
          } else if (c == column) {
            across = 0;
          } else if (c > column) {
            across = std::min(forward(c - column), black ? c - column : 1 << 20);
          } else {
            across = 1 + std::min(forward(c - 1), black ? c - 1 : 1 << 20);
          }
          cost = std::min(cost, down + across);
        }
        bytes += static_cast<std::size_t>(cost);
      }
      bytes += glyph_cost(cell, attr);
      row = r;
      column = c + 1;
    }
  }
  return bytes;
}

// What the real renderer sends to draw `s` on a terminal whose content it does not know.
std::size_t bytes_from_blank(quillbox::TextScreen s) {
  quillbox::Renderer renderer;
  renderer.set_size({25, 80});
  std::string out;
  renderer.render(s, out);
  return out.size();
}

// What the real renderer sends to turn `before` into `after`.
std::size_t bytes_of_difference(quillbox::TextScreen before, quillbox::TextScreen after) {
  quillbox::Renderer renderer;
  renderer.set_size({25, 80});
  std::string out;
  renderer.render(before, out);
  out.clear();
  renderer.render(after, out);
  return out.size();
}

struct Shot {
  std::string name;
  quillbox::TextScreen screen;
  std::uint64_t bytes_so_far;
};

void screen_bytes() {
  Session session;
  std::vector<Shot> shots;
  ScriptTerminal& t = session.script();
  auto shot = [&](const char* name) {
    t.check([&, name] { shots.push_back({name, session.screen(), t.output().size()}); });
  };
  shot("title");
  t.wait(std::chrono::seconds(16));  // the title ends by itself
  shot("main menu");
  t.type("W");
  shot("date prompt");
  t.type("y");
  shot("\"New File .\" notice");
  t.wait(std::chrono::milliseconds(600));
  shot("editor");
  t.type("\x1b").wait(std::chrono::milliseconds(60));
  shot("\"File saved.\"");
  t.type("x");
  t.check([] {});
  t.type("Q");
  shot("closing screen");
  t.type("x");
  const bool done = session.run();

  std::printf("bytes per screen (16 colours; in-program: the frames since the screen before)\n");
  std::printf("  %-22s %11s %11s %8s %8s %8s %8s\n", "screen", "in-program", "from blank", "bound",
              "ratio", "tight", "ratio");
  std::uint64_t before = session.bytes_after_start();
  for (const Shot& s : shots) {
    const std::size_t fresh = bytes_from_blank(s.screen);
    const std::size_t bound = lower_bound(s.screen);
    const std::size_t tight = tight_bound(s.screen);
    std::printf("  %-22s %11llu %11zu %8zu %7.2fx %8zu %7.2fx\n", s.name.c_str(),
                static_cast<unsigned long long>(s.bytes_so_far - before), fresh, bound,
                static_cast<double>(fresh) / static_cast<double>(bound), tight,
                static_cast<double>(fresh) / static_cast<double>(tight));
    if (s.name == "main menu") {
      std::printf(
          "  %-22s target for the menu from blank: at most 1.25x the bound: %s\n", "",
          static_cast<double>(fresh) <= 1.25 * static_cast<double>(bound) ? "met" : "MISSED");
    }
    before = s.bytes_so_far;
  }
  if (!done) std::printf("  (the script was not used up: the figures may be wrong)\n");
}

// ---- writing ----

// `size` bytes of lines of words ended by Enter, the last byte a '#' that marks the end.
std::string paste_text(std::size_t size) {
  std::string text;
  const char* words[] = {"dear", "diary", "today", "the", "rain", "kept", "on", "falling"};
  std::size_t w = 0, column = 0;
  while (text.size() < size - 1) {
    std::string word = words[w++ % 8];
    if (column + word.size() + 1 > 70) {
      text += '\r';
      column = 0;
      continue;
    }
    text += word + " ";
    column += word.size() + 1;
  }
  text.resize(size - 1);
  text += '#';
  return text;
}

void writing_paste(std::size_t size) {
  const std::string paste = paste_text(size);
  std::vector<double> ms;
  std::uint64_t frame_bytes = 0;
  std::size_t one_frame = 0;
  bool shown = true, stored = true, done = true;
  for (int round = 0; round < kRounds; ++round) {
    Session session;
    ScriptTerminal& t = session.script();
    SteadyClock::time_point t0, t1;
    std::uint64_t b0 = 0, b1 = 0;
    std::optional<quillbox::TextScreen> before;
    t.wait(std::chrono::milliseconds(1000))
        .type("W")
        .type("y")
        .wait(std::chrono::milliseconds(600));
    t.check([&] {
      before = session.screen();
      b0 = t.output().size();
      t0 = SteadyClock::now();
    });
    t.type(paste);
    t.check([&] {
      t1 = SteadyClock::now();
      b1 = t.output().size();
      if (!screen_holds(session.screen(), "falling") || !screen_holds(session.screen(), "#")) {
        shown = false;
      }
      one_frame = bytes_of_difference(*before, session.screen());
    });
    t.type("\x1b").wait(std::chrono::milliseconds(60)).type("x").type("Q").type("x");
    done = session.run() && done;
    ms.push_back(Seconds(t1 - t0).count() * 1000.0);
    frame_bytes = b1 - b0;
    if (quillbox::support::read_file(session.path("12-22-26")) != paste) stored = false;
  }
  std::printf(
      "writing: a paste of %zu characters, from its arrival to the frame that shows its end: "
      "median %.2f ms, best %.2f ms (%d rounds); that frame: %llu bytes (the one-frame "
      "difference of the two screens: %zu bytes, %.2fx); end on screen: %s; day file holds the "
      "paste exactly: %s%s\n",
      size, median(ms), best(ms), kRounds, static_cast<unsigned long long>(frame_bytes), one_frame,
      static_cast<double>(frame_bytes) / static_cast<double>(one_frame), shown ? "yes" : "NO",
      stored ? "yes" : "NO", done ? "" : " (script not used up)");
}

void writing_pastes() {
  writing_paste(20000);
  writing_paste(200000);
}

// ---- typing ----

// Keys typed one at a time, each its own read of the terminal, `gap` of the program's time
// apart: how many the editor takes a second of real time, each stored, shown and drawn, with
// the saves that come a second after the first unsaved key. With a gap of a microsecond no save
// falls due while the keys come (20,000 keys are 20 ms of the program's time): the bytes reach
// the file only at full blocks and at Esc, as they did before the saves, with the same reads.
void typing_keys(Nanos gap, int keys, const char* what) {
  std::vector<double> rates;
  bool stored = true, done = true;
  for (int round = 0; round < kRounds; ++round) {
    Session session;
    ScriptTerminal& t = session.script();
    SteadyClock::time_point t0, t1;
    t.wait(std::chrono::milliseconds(1000)).type("W").type("y").wait(std::chrono::seconds(3));
    t.check([&] { t0 = SteadyClock::now(); });
    std::string typed;
    for (int i = 0; i < keys; ++i) {
      const char key = i % 61 == 60 ? '\r' : static_cast<char>('a' + i % 26);
      typed += key;
      t.type(std::string(1, key));
      if (gap > Nanos(0)) t.wait(gap);
    }
    t.check([&] { t1 = SteadyClock::now(); });
    t.type("\x1b").wait(std::chrono::milliseconds(60)).type("x").type("Q").type("x");
    done = session.run() && done;
    rates.push_back(keys / Seconds(t1 - t0).count());
    if (quillbox::support::read_file(session.path("12-22-26")) != typed) stored = false;
  }
  std::sort(rates.begin(), rates.end());
  std::printf(
      "typing: %-44s %8.0f keys/s (median of %d rounds, best %.0f), %d keys; day file exact: "
      "%s%s\n",
      what, rates[rates.size() / 2], kRounds, rates.back(), keys, stored ? "yes" : "NO",
      done ? "" : " (script not used up)");
}

void typing() {
  typing_keys(std::chrono::microseconds(1), 20000, "a key every 1 us: no save (as before)");
  typing_keys(std::chrono::milliseconds(100), 20000, "a key every 0.1 s: a save every 10 keys");
  typing_keys(std::chrono::milliseconds(1000), 2000, "a key every second: a save every key");
}

// ---- reading ----

struct ReplayFigures {
  std::vector<double> ms;
  std::uint64_t sent = 0;    // bytes to the terminal from the date's Enter to the end message
  int writes = 0;            // write calls meanwhile
  std::uint64_t frames = 0;  // the differences of the screens shown, each as one frame
  bool ended = true, done = true;
};

// R for a day file of `size` bytes, from the date's Enter to the end message, a key for each page.
ReplayFigures replay(std::size_t size, bool paged) {
  const std::string day = bench::day_text(size, paged);
  const int turns = bench::page_turns(size, paged);
  ReplayFigures f;
  for (int round = 0; round < kRounds; ++round) {
    Session session;
    quillbox::support::write_file(session.path("12-25-93"), day);
    ScriptTerminal& t = session.script();
    SteadyClock::time_point t0, t1;
    std::uint64_t b0 = 0, b1 = 0;
    int w0 = 0, w1 = 0;
    std::vector<quillbox::TextScreen> shown;
    const bool last_round = round == kRounds - 1;
    auto keep = [&] {
      if (last_round) shown.push_back(session.screen());
    };
    t.wait(std::chrono::milliseconds(1000)).type("R").type("n").type("12-25-93");
    t.check([&] {
      keep();
      b0 = t.output().size();
      w0 = t.writes();
      t0 = SteadyClock::now();
    });
    t.type("\r");
    for (int i = 0; i < turns; ++i)
      t.check(keep).type("x");
    t.check([&] {
      t1 = SteadyClock::now();
      b1 = t.output().size();
      w1 = t.writes();
      keep();
      if (!screen_holds(session.screen(), "End Of File..Press a key")) f.ended = false;
    });
    t.type("x").type("Q").type("x");
    f.done = session.run() && f.done;
    f.ms.push_back(Seconds(t1 - t0).count() * 1000.0);
    f.sent = b1 - b0;
    f.writes = w1 - w0;
    if (last_round) {
      f.frames = 0;
      for (std::size_t i = 1; i < shown.size(); ++i)
        f.frames += bytes_of_difference(shown[i - 1], shown[i]);
    }
  }
  return f;
}

void reading_replay() {
  std::printf(
      "reading: replay of a day file, from the date's Enter to the end message (%d rounds; "
      "frames: the differences of the screens shown, one frame each)\n",
      kRounds);
  std::printf("  %-22s %6s %10s %10s %9s %11s %7s %11s %7s\n", "day file", "pages", "median ms",
              "best ms", "ms/MiB", "bytes sent", "writes", "frames", "ratio");
  double per_mib_small[2] = {0, 0};
  for (bool paged : {false, true}) {
    for (std::size_t mib : {1u, 10u}) {
      const ReplayFigures f = replay(mib << 20, paged);
      const double per_mib = median(f.ms) / static_cast<double>(mib);
      char name[40];
      std::snprintf(name, sizeof name, "%zu MiB %s", mib, paged ? "page by page" : "one page");
      std::printf("  %-22s %6d %10.2f %10.2f %9.2f %11llu %7d %11llu %6.2fx%s%s\n", name,
                  bench::page_turns(mib << 20, paged) + 1, median(f.ms), best(f.ms), per_mib,
                  static_cast<unsigned long long>(f.sent), f.writes,
                  static_cast<unsigned long long>(f.frames),
                  f.frames ? static_cast<double>(f.sent) / static_cast<double>(f.frames) : 0.0,
                  f.ended ? "" : " (NO end message)", f.done ? "" : " (script not used up)");
      if (mib == 1) {
        per_mib_small[paged] = per_mib;
      } else {
        std::printf("  %-22s time per MiB, 10 MiB against 1 MiB: %.2fx\n", "",
                    per_mib / per_mib_small[paged]);
      }
      if (mib == 1 && !paged) {
        std::printf("  %-22s target for 1 MiB on one page: < 100 ms: %s\n", "",
                    median(f.ms) < 100.0 ? "met" : "MISSED");
      }
    }
  }
}

// ---- the date index ----

constexpr int kDates = 100000;

// An index of kDates dates, one a line; `last` gets the last one.
std::string index_text(std::string& last) {
  std::string index;
  char line[32];
  for (int i = 0; i < kDates; ++i) {
    std::snprintf(line, sizeof line, "%02d-%02d-%02d", i / 10000 % 100, i / 100 % 100, i % 100);
    last = line;
    index += last + "\r\n";
  }
  return index;
}

void index_search() {
  std::string last;
  const std::string index = index_text(last);
  std::vector<double> ms;
  bool found = true, done = true;
  for (int round = 0; round < kRounds; ++round) {
    Session session;
    quillbox::support::write_file(session.path("QLDATES.LST"), index);
    quillbox::support::write_file(session.path(last), "earlier text");
    ScriptTerminal& t = session.script();
    SteadyClock::time_point t0, t1;
    t.wait(std::chrono::milliseconds(1000)).type("W").type("n").type(last);
    t.check([&] { t0 = SteadyClock::now(); });
    t.type("\r");
    t.check([&] {
      t1 = SteadyClock::now();
      if (!screen_holds(session.screen(), "Existing file ... appending")) found = false;
    });
    t.wait(std::chrono::milliseconds(600))
        .type("\x1b")
        .wait(std::chrono::milliseconds(60))
        .type("x")
        .type("Q")
        .type("x");
    done = session.run() && done;
    ms.push_back(Seconds(t1 - t0).count() * 1000.0);
  }
  std::printf(
      "index: W for the last of %d dates (%zu bytes of index), from the date's Enter to "
      "\"Existing file\" on the screen: median %.2f ms, best %.2f ms (%d rounds); found: %s%s\n",
      kDates, index.size(), median(ms), best(ms), kRounds, found ? "yes" : "NO",
      done ? "" : " (script not used up)");
}

// L for the same index: page after page of 90 dates, a key for each, to "Last Page".
void index_listing() {
  std::string last;
  const std::string index = index_text(last);
  const int turns = kDates / 90;  // a page turns after each page's 90th date
  std::vector<double> ms;
  std::uint64_t sent = 0, frames = 0;
  bool ended = true, done = true;
  for (int round = 0; round < kRounds; ++round) {
    Session session;
    quillbox::support::write_file(session.path("QLDATES.LST"), index);
    ScriptTerminal& t = session.script();
    SteadyClock::time_point t0, t1;
    std::uint64_t b0 = 0, b1 = 0;
    std::vector<quillbox::TextScreen> shown;
    const bool last_round = round == kRounds - 1;
    auto keep = [&] {
      if (last_round) shown.push_back(session.screen());
    };
    t.wait(std::chrono::milliseconds(1000));
    t.check([&] {
      keep();
      b0 = t.output().size();
      t0 = SteadyClock::now();
    });
    t.type("L");
    for (int i = 0; i < turns; ++i)
      t.check(keep).type("x");
    t.check([&] {
      t1 = SteadyClock::now();
      b1 = t.output().size();
      keep();
      if (!screen_holds(session.screen(), "Last Page.. Press a Key..")) ended = false;
    });
    t.type("x").type("Q").type("x");
    done = session.run() && done;
    ms.push_back(Seconds(t1 - t0).count() * 1000.0);
    sent = b1 - b0;
    if (last_round) {
      for (std::size_t i = 1; i < shown.size(); ++i)
        frames += bytes_of_difference(shown[i - 1], shown[i]);
    }
  }
  std::printf(
      "listing: L for the same index, %d pages, from L to \"Last Page\": median %.2f ms, best "
      "%.2f ms (%d rounds); sent meanwhile: %llu bytes (the differences of the screens shown, "
      "one frame each: %llu bytes, %.2fx); last page shown: %s%s\n",
      turns + 1, median(ms), best(ms), kRounds, static_cast<unsigned long long>(sent),
      static_cast<unsigned long long>(frames),
      static_cast<double>(sent) / static_cast<double>(frames), ended ? "yes" : "NO",
      done ? "" : " (script not used up)");
}

void index_parts() {
  index_search();
  index_listing();
}

}  // namespace

int main(int argc, char** argv) {
  // A name picks one part (screens, writing, typing, reading, index); none runs them all.
  const std::string only = argc > 1 ? argv[1] : "";
  const std::pair<const char*, void (*)()> parts[] = {{"screens", screen_bytes},
                                                      {"writing", writing_pastes},
                                                      {"typing", typing},
                                                      {"reading", reading_replay},
                                                      {"index", index_parts}};
  for (const auto& [name, part] : parts) {
    if (only.empty() || only == name) part();
  }
  return 0;
}
