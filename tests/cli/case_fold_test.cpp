// Case folding for search: the whole table of 256 bytes, so that a letter folded wrongly or a
// byte folded that is no letter shows.
#include "cli/case_fold.h"

#include <gtest/gtest.h>

#include <map>

namespace quillbox {
namespace {

TEST(CaseFold, CapitalsFoldToTheirSmallLettersAndNothingElseChanges) {
  std::map<int, int> capitals;
  for (int c = 'A'; c <= 'Z'; ++c)
    capitals[c] = c + 32;
  // The code page 437 letters that the code page holds in both cases.
  capitals[128] = 135;  // Ç ç
  capitals[142] = 132;  // Ä ä
  capitals[143] = 134;  // Å å
  capitals[144] = 130;  // É é
  capitals[146] = 145;  // Æ æ
  capitals[153] = 148;  // Ö ö
  capitals[154] = 129;  // Ü ü
  capitals[165] = 164;  // Ñ ñ
  capitals[228] = 229;  // Σ σ
  capitals[232] = 237;  // Φ φ
  for (int b = 0; b < 256; ++b) {
    const int expected = capitals.count(b) ? capitals[b] : b;
    EXPECT_EQ(fold_case(static_cast<std::uint8_t>(b)), expected) << b;
  }
}

TEST(CaseFold, FoldsAWholeText) {
  std::string out = "left over";
  fold_case("Dear DIARY, \x8e\x99!", out);
  EXPECT_EQ(out, "dear diary, \x84\x94!");
}

}  // namespace
}  // namespace quillbox
