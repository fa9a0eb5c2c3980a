// The day files that the replay benchmarks read back, and the page turns their replay asks for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace bench {

// A day file of `size` bytes. On one page: lines ended by byte 11, which sends the text home, so
// the replay never turns a page. Page by page: lines of 70 characters of words from a fixed seed,
// ended by Enter (byte 13), so that every page differs from the one before.
inline std::string day_text(std::size_t size, bool paged) {
  std::string day;
  day.reserve(size + 80);
  if (!paged) {
    while (day.size() < size)
      day += "some text of a line\x0b";
    day.resize(size);
    return day;
  }
  const char* words[] = {"dear", "diary", "today", "the", "rain", "kept", "on", "falling"};
  std::uint32_t state = 12345;
  while (day.size() < size) {
    std::string line;
    while (line.size() < 70) {
      state = state * 1664525u + 1013904223u;
      line += words[(state >> 8) % 8];
      line += ' ';
    }
    line.resize(70);
    day += line;
    day += '\r';
  }
  day.resize(size);
  return day;
}

// The page turns that the replay of a day file asks for: one before the first byte of each line
// that would stand on row 21 (the first page starts on row 3, later ones on row 2).
inline int page_turns(std::size_t size, bool paged) {
  if (!paged) return 0;
  const std::size_t lines = (size + 70) / 71;
  int turns = 0, row = 3;
  for (std::size_t i = 0; i < lines; ++i) {
    if (row >= 21) {
      ++turns;
      row = 2;
    }
    ++row;
  }
  return turns;
}

// The nth of the benchmarks' day names, in the diary's date form: 00-00-00, 00-00-01, ...
inline std::string date_of(int n) {
  char date[16];
  std::snprintf(date, sizeof date, "%02d-%02d-%02d", n / 10000 % 100, n / 100 % 100, n % 100);
  return date;
}

// The nth of the benchmarks' calendar dates: months first, then days 1 to 28, then 100 years of
// 336 days, so that each of the first 33600 comes once.
inline std::string calendar_date_of(int n) {
  char date[32];
  std::snprintf(date, sizeof date, "%02d-%02d-%02d", n % 12 + 1, n / 12 % 28 + 1, n / 336 % 100);
  return date;
}

// A day of `size` bytes as a person types it: words from a fixed list, now and then an Enter
// (byte 13), and with `errors` now and then a letter typed wrong and erased (byte 29). The same
// `seed` gives the same day.
inline std::string typed_day(std::uint32_t seed, std::size_t size, bool errors) {
  static const char* const words[] = {"snow", "walked", "the",  "dog", "Letter", "from",
                                      "Anna", "today",  "rain", "and", "work",   "caf\x82"};
  std::string text;
  std::uint32_t state = seed * 2654435761u + 1;
  const auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  while (text.size() < size) {
    text += words[next() % 12];
    if (errors && next() % 20 == 0) text += "x\x1d";
    text += next() % 10 == 0 ? '\r' : ' ';
  }
  text.resize(size);
  return text;
}

}  // namespace bench
