// Throughput of TextScreen::print_text on a day's text as the reader replays it: letters with
// carriage returns, tabs, backspaces (29) and the other cursor moves, now and then a bell or home.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "text/text_screen.h"

namespace {

// One megabyte of mixed text from a fixed seed, so that every run measures the same bytes.
std::string mixed_text(std::size_t size) {
  std::string text;
  text.reserve(size);
  std::uint32_t state = 12345;
  const auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  while (text.size() < size) {
    const std::uint32_t r = next() % 1000;
    char byte;
    if (r < 15) {
      byte = 13;
    } else if (r < 25) {
      byte = 9;
    } else if (r < 40) {
      byte = 29;
    } else if (r < 48) {
      byte = static_cast<char>(28 + next() % 4);
    } else if (r < 49) {
      byte = 7;
    } else if (r < 50) {
      byte = (next() % 8 == 0) ? 11 : 32;
    } else if (r < 200) {
      byte = 32;
    } else {
      byte = static_cast<char>('a' + next() % 26);
    }
    text += byte;
  }
  return text;
}

}  // namespace

int main() {
  constexpr std::size_t kSize = 1 << 20;
  constexpr int kRounds = 20;
  const std::string text = mixed_text(kSize);

  quillbox::TextScreen screen;
  double best = 1e30;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    screen.print_text(text);
    const auto stop = std::chrono::steady_clock::now();
    const double ns = std::chrono::duration<double, std::nano>(stop - start).count();
    if (ns < best) best = ns;
  }

  // Something of the result must be used, or the printing could be left out.
  unsigned sum = static_cast<unsigned>(screen.take_bells());
  for (int r = 1; r <= quillbox::TextScreen::kRows; ++r)
    sum += screen.cell(r, 1).ch;
  std::printf("text_screen print: %.2f ns/byte (best of %d rounds of %zu bytes; check %u)\n",
              best / static_cast<double>(kSize), kRounds, kSize, sum);
  return 0;
}
