// The built diary in a real terminal under faults from outside: a file-size limit reached while
// a day is written, the signals whose default action would end it, and a crash. Each time the
// typed keys reach the day file and the terminal gets its modes back.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

#include "support_e2e/tmux_session.h"

namespace quillbox::e2e {
namespace {

const std::string kIndex = "QLDATES.LST";
const std::string kDay = "01-01-30";

TmuxSession::Options one_day(const std::string& before_start, const std::string& text) {
  return {.before_start = before_start, .prepare = [text](const fs::path& dir) {
            write_file(dir / kIndex, kDay + "\r\n");
            write_file(dir / kDay, text);
          }};
}

TEST(E2eFaults, AFileSizeLimitIsDiskFullAndTheDiaryGoesOn) {
  // The limit is 1,024 bytes, and the day file holds that many already.
  TmuxSession tmux(one_day("ulimit -f 1;", std::string(1024, 'o')));
  ASSERT_TRUE(tmux.to_menu());
  ASSERT_TRUE(tmux.to_editor(kDay));
  tmux.type("abc");
  ASSERT_TRUE(tmux.shows("abc"));
  tmux.press("Escape");
  EXPECT_TRUE(tmux.shows("Could not save the day file:"));
  EXPECT_TRUE(tmux.shows("Disk full"));
  // Keys typed in the notice's first half second are kept from acting at it.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  tmux.type("k");
  ASSERT_TRUE(tmux.shows("Press FIRST LETTER"));
  EXPECT_TRUE(tmux.quit());
  EXPECT_EQ(read_file(tmux.file(kDay)), std::string(1024, 'o'));
}

// kill -9 leaves the program no moment of its own: a second's rest after typing is enough for
// every key to be in the day file, in the block buffer's partly filled block as in full ones.
class E2eKilled : public ::testing::TestWithParam<std::size_t> {};

TEST_P(E2eKilled, AfterASecondsRestEveryKeyIsInTheDayFile) {
  const std::size_t count = GetParam();
  TmuxSession tmux(one_day("", "old|"));
  ASSERT_TRUE(tmux.to_menu());
  ASSERT_TRUE(tmux.to_editor(kDay));
  std::string text;
  for (std::size_t i = 0; i < count; ++i)
    text += static_cast<char>('a' + i % 26);
  text.back() = '#';
  tmux.type(text);
  ASSERT_TRUE(
      tmux.wait_until([](const std::string& s) { return s.find('#') != std::string::npos; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const pid_t pid = tmux.program_pid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  EXPECT_TRUE(tmux.wait_for_exit().has_value());
  EXPECT_EQ(read_file(tmux.file(kDay)), "old|" + text);
}

INSTANTIATE_TEST_SUITE_P(Keys, E2eKilled, ::testing::Values(10u, 600u, 5000u),
                         [](const auto& info) { return std::to_string(info.param) + "keys"; });

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

struct EndingSignal {
  const char* name;
  int signal;
  bool crash;  // the crash handler's way, not the usual end
};

class E2eEndingSignal : public ::testing::TestWithParam<EndingSignal> {};

TEST_P(E2eEndingSignal, InTheEditorKeepsTheKeysAndGivesTheTerminalBack) {
  const EndingSignal& c = GetParam();
  TmuxSession tmux(one_day("", "old|"));
  ASSERT_TRUE(tmux.to_menu());
  ASSERT_TRUE(tmux.to_editor(kDay));
  const std::string text = "typed before the signal";
  tmux.type(text);
  ASSERT_TRUE(tmux.shows(text));
  const pid_t pid = tmux.program_pid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, c.signal), 0);
  if (c.crash && kSanitized) {
    // The sanitizer's own handler comes after the diary's and ends the program its way.
    EXPECT_TRUE(tmux.wait_for_exit().has_value());
    EXPECT_EQ(tmux.modes_after(), tmux.modes_before());
  } else {
    EXPECT_TRUE(tmux.ended_cleanly(128 + c.signal));
  }
  EXPECT_EQ(read_file(tmux.file(kDay)), "old|" + text);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, E2eEndingSignal,
    ::testing::Values(
        EndingSignal{"SIGUSR1", SIGUSR1, false}, EndingSignal{"SIGUSR2", SIGUSR2, false},
        EndingSignal{"SIGALRM", SIGALRM, false}, EndingSignal{"SIGVTALRM", SIGVTALRM, false},
        EndingSignal{"SIGPROF", SIGPROF, false}, EndingSignal{"SIGXCPU", SIGXCPU, false},
        EndingSignal{"SIGPOLL", SIGPOLL, false}, EndingSignal{"SIGPWR", SIGPWR, false},
        // A crash: the keys in the block buffer are stored by the crash handler.
        EndingSignal{"SIGSEGV", SIGSEGV, true}, EndingSignal{"SIGABRT", SIGABRT, true},
        EndingSignal{"SIGBUS", SIGBUS, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillbox::e2e
