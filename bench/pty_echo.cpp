// The pseudo-terminal's floor for echo latency: a program that puts its terminal in raw mode and
// writes every byte back as soon as it has read it. Ends at the end of input or at Ctrl+X.
#include <termios.h>
#include <unistd.h>

#include <cerrno>

int main() {
  termios saved{};
  const bool terminal = tcgetattr(0, &saved) == 0;
  if (terminal) {
    termios raw = saved;
    cfmakeraw(&raw);
    tcsetattr(0, TCSANOW, &raw);
  }
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(0, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bool quit = false;
    for (ssize_t i = 0; i < n; ++i)
      quit = quit || buffer[i] == 0x18;
    for (ssize_t done = 0; done < n;) {
      const ssize_t k = write(1, buffer + done, static_cast<std::size_t>(n - done));
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0) break;
      done += k;
    }
    if (quit) break;
  }
  if (terminal) tcsetattr(0, TCSANOW, &saved);
  return 0;
}
