// A password typed at the password screen leaves no copy in the console's input buffers: the
// terminal's read buffer and the decoder's are wiped once their bytes are decoded.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "console/console.h"
#include "screens/password_screens.h"
#include "support/temp_folder.h"
#include "support/virtual_terminal.h"

namespace quillbox {
namespace {

using support::VirtualTerminal;

// Whether any buffer holds `bytes`.
bool held(const Console& console, std::string_view bytes) {
  for (const std::string_view buffer : console.input_storage()) {
    if (buffer.find(bytes) != std::string_view::npos) return true;
  }
  return false;
}

struct TypedPassword {
  const char* name;
  std::string typed;     // what the terminal sends, Enter after it
  std::string password;  // what the screen takes, in code page 437
  std::string traces;    // bytes of the typing that no buffer may keep
};

class PasswordInput : public ::testing::TestWithParam<TypedPassword> {};

TEST_P(PasswordInput, LeavesNoCopyInTheInputBuffers) {
  const TypedPassword& c = GetParam();
  support::TempFolder folder{"quillbox-password-input"};
  VirtualTerminal terminal;
  auto console = std::make_unique<Console>(terminal, terminal, folder.path());
  console->start();
  terminal.type(c.typed + "\r");
  SecretText password;
  ASSERT_EQ(ask_password(*console, "Password:", password, "", ""), Typed::entered);
  ASSERT_EQ(std::string(password.bytes().begin(), password.bytes().end()), c.password);
  EXPECT_FALSE(held(*console, c.traces)) << "the input buffers keep what was typed";
}

INSTANTIATE_TEST_SUITE_P(
    Typing, PasswordInput,
    ::testing::Values(
        // A UTF-8 character is gathered in the decoder before it becomes its key.
        TypedPassword{"Utf8", "k\xc3\xa9y", "k\x82y", "\xc3\xa9"},
        // A key of the kitty keyboard protocol is a sequence gathered in the decoder.
        TypedPassword{"KittyKey", "\x1b[122;1u\x1b[113u", "zq", "122;1"},
        // A paste types its characters, and its text passed through the buffers.
        TypedPassword{"Paste", "ab\x1b[200~Secret9\x1b[201~", "abSecret9", "Secret9"}),
    [](const ::testing::TestParamInfo<TypedPassword>& info) { return info.param.name; });

}  // namespace
}  // namespace quillbox
