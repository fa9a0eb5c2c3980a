// The editor's temporary file: made private, edited, read, wiped and removed.
#include "cli/editor_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cli/command_report.h"
#include "cli/exit_status.h"

namespace quillbox::cli {

namespace {

// The file systems whose files live in memory alone.
constexpr long kTmpfsMagic = 0x01021994;
constexpr long kRamfsMagic = 0x858458f6;

// An unset variable and one set to nothing both come back as an empty string, so callers test only
// for empty.
std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The folder for the file: $XDG_RUNTIME_DIR where it is a folder, else $TMPDIR or /tmp.
std::string folder_for_file() {
  for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    std::string dir = environment(name);
    struct stat st {};
    // A variable that names a missing path or a plain file is passed over and the next one is
    // tried.
    if (!dir.empty() && ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return dir;
  }
  return "/tmp";
}

// A folder whose file system cannot be asked counts as not in memory, so for a locked diary the
// editor is then refused.
bool held_in_memory(const std::string& dir) {
  struct statfs fs {};
  if (::statfs(dir.c_str(), &fs) != 0) return false;
  const auto type = static_cast<long>(fs.f_type);
  return type == kTmpfsMagic || type == kRamfsMagic;
}

// The editor run on `path` through the shell, as other programs run $EDITOR; its status.
int run_editor(const std::string& editor, const std::string& path) {
  // An interrupt or quit key pressed in the editor also reaches this process, which must outlive
  // the editor to wipe the file. The child puts the old actions back before the exec, since
  // ignored signals stay ignored across it.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction old_int {};
  struct sigaction old_quit {};
  ::sigaction(SIGINT, &ignore, &old_int);
  ::sigaction(SIGQUIT, &ignore, &old_quit);
  // The path travels as the shell's first argument and is not parsed as shell text, while the
  // editor's own words are: "vi -n" runs as vi -n "$1".
  const std::string command = editor + " \"$1\"";
  const pid_t child = ::fork();
  if (child == 0) {
    ::sigaction(SIGINT, &old_int, nullptr);
    ::sigaction(SIGQUIT, &old_quit, nullptr);
    ::execl("/bin/sh", "sh", "-c", command.c_str(), "sh", path.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = -1;
  if (child > 0) {
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
  ::sigaction(SIGINT, &old_int, nullptr);
  ::sigaction(SIGQUIT, &old_quit, nullptr);
  // A failed fork or an editor ended by a signal gives -1, so the caller sees 0 only after a
  // normal, successful exit.
  return child > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The file overwritten with zeros and removed.
void wipe(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd >= 0) {
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
      const std::vector<char> zeros(65536, 0);
      // Goes by the size after editing: 150000 bytes take writes of 65536, 65536 and 18928. A
      // failed write ends the loop, and the file is still removed.
      for (off_t done = 0; done < st.st_size;) {
        const auto n = static_cast<std::size_t>(
            std::min<off_t>(st.st_size - done, static_cast<off_t>(zeros.size())));
        const ssize_t wrote = ::pwrite(fd, zeros.data(), n, done);
        if (wrote <= 0) break;
        done += wrote;
      }
      ::fdatasync(fd);
    }
    ::close(fd);
  }
  ::unlink(path.c_str());
}

}  // namespace

std::optional<std::string> editor_of_environment() {
  for (const char* name : {"VISUAL", "EDITOR"}) {
    std::string editor = environment(name);
    if (!editor.empty()) return editor;
  }
  return std::nullopt;
}

int write_with_editor(const WriteRequest& request, const std::string& editor, bool locked,
                      int err_fd) {
  // Checked before the editor starts, so a refused date costs no typed text.
  if (!check_write_date(request, err_fd)) return kStatusFailed;
  const std::string dir = folder_for_file();
  if (locked && !held_in_memory(dir)) {
    report(err_fd, "an editor's file would hold the text in the clear: pipe the text in");
    return kStatusFailed;
  }
  std::string path = dir + "/quillbox-XXXXXX.txt";
  const mode_t before = ::umask(077);
  // The X's are replaced in place, so the path then names the new file; 4 is the length of ".txt".
  const int made = ::mkstemps(path.data(), 4);
  ::umask(before);
  if (made < 0) {
    report(err_fd, "cannot make the editor's file in " + dir + ": " + std::strerror(errno));
    return kStatusFailed;
  }
  ::fchmod(made, 0600);
  ::close(made);
  const int status = run_editor(editor, path);
  if (status != 0) {
    wipe(path);
    report(err_fd, "the editor '" + editor + "' ended with status " + std::to_string(status) +
                       ": nothing is written");
    return kStatusFailed;
  }
  // Opened by name once the editor has ended, so a file it saved in place of the first is the one
  // read.
  const int text = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  int result = kStatusFailed;
  if (text >= 0) {
    result = write_day(request, text, err_fd);
    ::close(text);
  } else {
    report(err_fd, "cannot read the editor's file: " + std::string(std::strerror(errno)));
  }
  wipe(path);
  return result;
}

}  // namespace quillbox::cli
