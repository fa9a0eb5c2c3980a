// TmuxSession: the built diary in a real terminal (a tmux pane of its own tmux server), in a
// fresh folder, with the shell around it recording the exit status and the terminal modes. At its
// end the session checks that nothing of it is left: the server's socket (kept in the folder),
// the folder, and every process the server ran.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/screen_emulator.h"
#include "support/temp_folder.h"

extern char** environ;

namespace quillbox::e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct CommandResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;  // standard output
};

// Runs a program (found on PATH) with these arguments and collects its standard output.
inline CommandResult run_command(const std::vector<std::string>& argv) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_ends[1]);
  CommandResult result;
  if (spawned != 0) {
    close(pipe_ends[0]);
    throw std::runtime_error("cannot start " + argv[0]);
  }
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(pipe_ends[0], buffer, sizeof buffer);
    if (got > 0) {
      result.out.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  close(pipe_ends[0]);
  result.status = support::wait_for_child(pid);
  return result;
}

using support::read_file;
using support::write_file;

// Today as the diary names it: mm-dd-yy.
inline std::string today_date() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[64];
  std::snprintf(text, sizeof text, "%02d-%02d-%02d", (local.tm_mon + 1) % 100, local.tm_mday % 100,
                local.tm_year % 100);
  return text;
}

// When a process started (clock ticks after boot), which tells it from a later process given
// the same number; nullopt once it is gone (a zombie counts as gone).
inline std::optional<unsigned long long> process_start(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  const std::size_t close_paren = line.rfind(')');
  if (close_paren == std::string::npos || close_paren + 2 >= line.size()) return std::nullopt;
  std::stringstream fields(line.substr(close_paren + 2));
  std::string field;
  fields >> field;
  if (field == "Z") return std::nullopt;
  for (int i = 0; i < 19; ++i)  // state is the third field of stat, starttime the 22nd
    fields >> field;
  return std::stoull(field);
}

inline bool process_alive(pid_t pid) {
  return process_start(pid).has_value();
}

// A process as it was seen: its number and when it started.
struct SeenProcess {
  pid_t pid;
  unsigned long long start;
  bool operator==(const SeenProcess&) const = default;
};

// Every process whose environment holds this text (the TMUX variable that tmux gives each
// program of its panes names the server's socket).
inline std::vector<SeenProcess> processes_with_environment(const std::string& entry) {
  std::vector<SeenProcess> found;
  for (const auto& dir : fs::directory_iterator("/proc")) {
    const std::string name = dir.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string environment = read_file(dir.path() / "environ");
    environment.insert(environment.begin(), '\0');
    if (environment.find('\0' + entry) == std::string::npos) continue;
    const auto pid = static_cast<pid_t>(std::stol(name));
    if (const auto start = process_start(pid)) found.push_back({pid, *start});
  }
  return found;
}

// A captured screen (`capture-pane -e -p`: rows of text and SGR colours, one line each, the
// colours carrying on from row to row) on the tests' terminal emulator, which gives back each
// cell as its code page 437 byte and PC attribute.
inline support::ScreenEmulator parse_capture(std::string captured, int rows = 25,
                                             int columns = 80) {
  while (!captured.empty() && captured.back() == '\n')
    captured.pop_back();
  std::string lines;
  for (char c : captured)
    lines += c == '\n' ? std::string("\r\n") : std::string(1, c);
  support::ScreenEmulator screen(rows, columns);
  screen.feed(lines);
  return screen;
}

class TmuxSession {
 public:
  struct Options {
    // Shell commands run just before the diary starts, in a subshell of its own (ulimit, trap).
    std::string before_start = "";
    // Files to place in the diary's folder before it starts.
    std::function<void(const fs::path&)> prepare = nullptr;
    // Words after the program's name, as the shell reads them (" -C diary").
    std::string arguments = "";
    // Shell commands run in the diary's folder once it has ended and its status and the
    // terminal's modes are recorded (a program that reads the pane after it).
    std::string after_end = "";
    // An interactive shell with job control in the pane instead of the diary, its prompt "$ ";
    // start_from_shell() starts the diary from it as a job that can stop.
    bool job_control = false;
  };

  TmuxSession() : TmuxSession(Options{}) {}
  explicit TmuxSession(const Options& options) : root_(folder_->path()) {
    diary_ = root_ / "diary";
    fs::create_directory(diary_);
    if (options.prepare) options.prepare(diary_);
    socket_ = root_ / "tmux";
    const std::string program = std::string(QUILLBOX_BINARY) + options.arguments;
    const std::string start = options.before_start.empty()
                                  ? program
                                  : "(" + options.before_start + " exec " + program + ")";
    const std::string script =
        "stty -g > '" + (root_ / "before").string() + "'; cd '" + diary_.string() + "' && " +
        start + "; echo $? > '" + (root_ / "status").string() + "'; stty -g > '" +
        (root_ / "after.part").string() + "'; mv '" + (root_ / "after.part").string() + "' '" +
        (root_ / "after").string() + "'; " + options.after_end +
        (options.after_end.empty() ? "" : "; ") + "sleep 600";
    if (options.job_control) {
      tmux({"new-session", "-d", "-x", "80", "-y", "25", "-e", "COLORTERM=", "-e",
            "TERM=tmux-256color", "-e", "PS1=$ ", "bash", "--norc", "--noprofile", "-i"});
    } else {
      tmux({"new-session", "-d", "-x", "80", "-y", "25", "-e", "COLORTERM=", "-e",
            "TERM=tmux-256color", "sh", "-c", script});
    }
    // The pane stays at 80x25 whatever clients come and go.
    tmux({"set-option", "-g", "window-size", "manual"});
    const std::string server = tmux({"display-message", "-p", "#{pid}"}).out;
    if (const pid_t pid = server.empty() ? 0 : static_cast<pid_t>(std::stol(server)); pid > 0) {
      if (const auto start = process_start(pid)) server_ = SeenProcess{pid, *start};
    }
  }

  // Ends the server (which hangs up its pane), removes its socket and the folder, and fails the
  // test where any of them, or any process that ran in the pane, outlives that.
  ~TmuxSession() {
    std::vector<SeenProcess> started = processes();
    try {
      tmux({"kill-server"});
    } catch (const std::exception&) {
      // tmux could not be started at all: there is no server to end.
    }
    const std::vector<SeenProcess> left = left_of(started);
    std::error_code ignored;
    fs::remove(socket_, ignored);
    const bool socket_left = fs::exists(socket_);
    const bool keep = std::getenv("QUILLBOX_KEEP_TEMP") != nullptr;
    folder_.reset();
    std::string pids;
    for (const SeenProcess& process : left)
      pids += " " + std::to_string(process.pid);
    if (!left.empty())
      ADD_FAILURE() << "processes of the test's tmux server left (killed):" << pids;
    if (socket_left) ADD_FAILURE() << "the tmux socket is left: " << socket_;
    if (!keep && fs::exists(root_)) ADD_FAILURE() << "the test's folder is left: " << root_;
  }

  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  const fs::path& dir() const { return diary_; }
  fs::path file(const std::string& name) const { return diary_ / name; }

  CommandResult tmux(std::vector<std::string> args) const {
    args.insert(args.begin(), {"tmux", "-S", socket_.string(), "-f", "/dev/null"});
    return run_command(args);
  }

  // Typing: literal text, named keys (Enter, BSpace, Up, Escape, C-c), raw bytes in hex.
  void type(const std::string& text) const { tmux({"send-keys", "-t", "=0:", "-l", text}); }
  void press(const std::string& key) const { tmux({"send-keys", "-t", "=0:", key}); }
  void send_bytes(const std::vector<std::string>& hex) const {
    std::vector<std::string> args = {"send-keys", "-t", "=0:", "-H"};
    args.insert(args.end(), hex.begin(), hex.end());
    tmux(args);
  }
  void paste(const std::string& bytes) const {
    const fs::path buffer = root_ / "paste";
    write_file(buffer, bytes);
    tmux({"load-buffer", "-b", "e2e", buffer.string()});
    tmux({"paste-buffer", "-b", "e2e", "-d", "-t", "=0:"});
  }
  void resize(int columns, int rows) const {
    tmux({"resize-window", "-t", "=0:", "-x", std::to_string(columns), "-y", std::to_string(rows)});
  }

  std::string screen() const { return tmux({"capture-pane", "-p", "-t", "=0:"}).out; }
  std::vector<std::string> rows() const {
    std::vector<std::string> lines;
    std::stringstream text(screen());
    std::string line;
    while (std::getline(text, line))
      lines.push_back(line);
    lines.resize(25);
    return lines;
  }
  // One row (1 to 25) of the screen, trailing blanks dropped.
  std::string row(int number) const { return rows().at(static_cast<std::size_t>(number - 1)); }
  support::ScreenEmulator cells() const {
    return parse_capture(tmux({"capture-pane", "-e", "-p", "-t", "=0:"}).out);
  }

  // Polls the screen until the condition holds; false after the time limit.
  bool wait_until(const std::function<bool(const std::string&)>& condition,
                  std::chrono::milliseconds limit = 10s) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (condition(screen())) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(25ms);
    }
  }
  ::testing::AssertionResult shows(const std::string& text,
                                   std::chrono::milliseconds limit = 10s) const {
    if (wait_until([&](const std::string& s) { return s.find(text) != std::string::npos; },
                   limit)) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "the screen never showed \"" << text << "\"; it shows:\n"
           << screen();
  }

  // With job control: the diary started from the pane's shell, in its folder.
  ::testing::AssertionResult start_from_shell() const {
    auto prompt = shows("$");
    if (!prompt) return prompt;
    type("cd '" + diary_.string() + "' && " + QUILLBOX_BINARY);
    press("Enter");
    return ::testing::AssertionSuccess();
  }

  // The title is drawn: any key now ends its wait.
  ::testing::AssertionResult title_drawn() const {
    return shows("\u2500\u2500\u2500 \u2580 \u2514");
  }

  // Ends the title with keys that no menu choice takes (the menu beeps at the spare ones), so
  // that a key reaching the title before its wait began cannot hold up the test.
  ::testing::AssertionResult to_menu() const {
    auto drawn = title_drawn();
    if (!drawn) return drawn;
    for (int attempt = 0; attempt < 40; ++attempt) {
      type("x");
      if (wait_until(
              [](const std::string& s) {
                return s.find("Press FIRST LETTER") != std::string::npos;
              },
              1s)) {
        return ::testing::AssertionSuccess();
      }
    }
    return ::testing::AssertionFailure() << "the main menu never came:\n" << screen();
  }

  // From the menu to the typed date entry of the date prompt (N to the date it offers).
  ::testing::AssertionResult to_date_entry(const std::string& menu_key) const {
    type(menu_key);
    auto asked = shows("Is this correct (Y/N) ?");
    if (!asked) return asked;
    type("n");
    return shows("Enter new date in the format mm-dd-yy ? ");
  }

  // From the menu through the date prompt, accepting today (no date given) or typing a date.
  ::testing::AssertionResult choose_date(const std::string& menu_key,
                                         const std::string& date = "") const {
    if (date.empty()) {
      type(menu_key);
      auto asked = shows("Is this correct (Y/N) ?");
      if (!asked) return asked;
      type("y");
      return ::testing::AssertionSuccess();
    }
    auto entry = to_date_entry(menu_key);
    if (!entry) return entry;
    type(date);
    press("Enter");
    return ::testing::AssertionSuccess();
  }

  // W for a date: the editor is ready for keys.
  ::testing::AssertionResult to_editor(const std::string& date = "") const {
    auto chosen = choose_date("w", date);
    if (!chosen) return chosen;
    return shows("Press <esc> To Save.");
  }

  // Esc in the editor, then back to the menu.
  ::testing::AssertionResult save_entry() const {
    press("Escape");
    auto saved = shows("File saved.");
    if (!saved) return saved;
    type("k");
    return shows("Press FIRST LETTER");
  }

  // The diary's process (the pane's shell's child), once it runs.
  pid_t program_pid() const {
    const pid_t shell = static_cast<pid_t>(
        std::stol(tmux({"display-message", "-p", "-t", "=0:", "#{pane_pid}"}).out));
    for (const auto& entry : fs::directory_iterator("/proc")) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream stat(entry.path() / "stat");
      std::string line;
      if (!std::getline(stat, line)) continue;
      const std::size_t close_paren = line.rfind(')');
      const std::size_t open_paren = line.find('(');
      if (close_paren == std::string::npos || open_paren == std::string::npos) continue;
      const std::string command = line.substr(open_paren + 1, close_paren - open_paren - 1);
      std::stringstream rest(line.substr(close_paren + 2));
      char state = 0;
      pid_t parent = 0;
      rest >> state >> parent;
      if (parent == shell && command == "quillbox" && state != 'Z') {
        return static_cast<pid_t>(std::stol(name));
      }
    }
    return 0;
  }

  // The shell's record of the end: the exit status, once the diary has ended.
  std::optional<int> wait_for_exit(std::chrono::milliseconds limit = 10s) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!fs::exists(root_ / "after")) {
      if (std::chrono::steady_clock::now() > end) return std::nullopt;
      std::this_thread::sleep_for(25ms);
    }
    return std::stoi(read_file(root_ / "status"));
  }
  // From now on every byte that the pane's program writes is kept (tmux's pipe-pane): the
  // bytes the terminal got, for a look at those of the end.
  void record_output() const {
    tmux({"pipe-pane", "-O", "-t", "=0:", "cat > '" + (root_ / "output").string() + "'"});
  }
  std::string recorded_output() const { return read_file(root_ / "output"); }

  std::string modes_before() const { return read_file(root_ / "before"); }
  std::string modes_after() const { return read_file(root_ / "after"); }

  // The diary has ended with this status and given the terminal back as it found it.
  ::testing::AssertionResult ended_cleanly(int expected_status = 0) const {
    const std::optional<int> status = wait_for_exit();
    if (!status) return ::testing::AssertionFailure() << "the diary never ended:\n" << screen();
    if (*status != expected_status) {
      return ::testing::AssertionFailure()
             << "exit status " << *status << ", expected " << expected_status << "; the screen:\n"
             << screen();
    }
    if (modes_before().empty() || modes_before() != modes_after()) {
      return ::testing::AssertionFailure()
             << "terminal modes before: " << modes_before() << " after: " << modes_after();
    }
    return ::testing::AssertionSuccess();
  }

  // Q, a key on the closing screen, and a clean end.
  ::testing::AssertionResult quit() const {
    type("q");
    auto closing = shows("THANK YOU FOR USING QUILLBOX !");
    if (!closing) return closing;
    type("k");
    return ended_cleanly(0);
  }

 private:
  // The server and every program of its pane, the diary and the shell around it included.
  std::vector<SeenProcess> processes() const {
    std::vector<SeenProcess> found = processes_with_environment("TMUX=" + socket_.string() + ",");
    if (server_ && process_start(server_->pid) == server_->start) found.push_back(*server_);
    return found;
  }

  // Waits for the processes seen before the server ended, and any that came since, to end; those
  // still there after a few seconds are killed, by number, once seen to be the same processes.
  std::vector<SeenProcess> left_of(std::vector<SeenProcess> started) const {
    const auto limit = std::chrono::steady_clock::now() + 5s;
    for (;;) {
      for (const SeenProcess& process : processes()) {
        if (std::find(started.begin(), started.end(), process) == started.end())
          started.push_back(process);
      }
      std::erase_if(started, [](const SeenProcess& process) {
        return process_start(process.pid) != process.start;
      });
      if (started.empty() || std::chrono::steady_clock::now() > limit) break;
      std::this_thread::sleep_for(10ms);
    }
    for (const SeenProcess& process : started)
      kill(process.pid, SIGKILL);
    return started;
  }

  // QUILLBOX_KEEP_TEMP keeps the folder for a look; the server's socket is in it.
  std::optional<support::TempFolder> folder_{std::in_place, "quillbox-e2e"};
  fs::path root_;
  fs::path diary_;
  fs::path socket_;
  std::optional<SeenProcess> server_;
};

}  // namespace quillbox::e2e
