// Case folding for search: the whole table of 256 bytes, so that a letter folded wrongly or a
// byte folded that is no letter shows.
#include "cli/case_fold.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace quillbox::cli {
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

TEST(CaseFreeText, FindsTheTextWhateverItsCase) {
  struct Case {
    const char* text;
    const char* haystack;
    bool found;
  };
  const Case cases[] = {
      {"letter", "a Letter from Anna", true},
      {"LETTER", "a letter", true},
      {"letter", "a lette", false},
      {"letter", "letter", true},        // the whole haystack
      {"letter", "etter letter", true},  // at the very end
      {"letter", "letteR", true},        // its last byte folded
      {"ter", "lettter", true},          // a near match just before
      {"aab", "aaab", true},             // a repeated byte in the text
      {"abab", "abacabab", true},        // a skip past a false start
      {"x", "", false},
      {"", "", true},  // an empty text is in every haystack
      {"", "anything", true},
      {"\x8e\x99", "\x84\x94", true},  // Ä Ö in ä ö
      {"\x84", "A", false},            // ä is not a
      {"a b", "A  B", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CaseFreeText(c.text).found_in(c.haystack), c.found) << c.text << " in " << c.haystack;
}

// Every text of up to three bytes from a small alphabet, in every haystack of up to five, beside
// the plain search of the folded haystack: the skips never pass over a place where it stands.
TEST(CaseFreeText, AgreesWithAFoldedSearchEverywhere) {
  const std::string alphabet = "aAb\x8e\x84";
  const auto texts_of = [&alphabet](std::size_t longest) {
    std::vector<std::string> texts = {""};
    for (std::size_t from = 0; from < texts.size(); ++from) {
      if (texts[from].size() == longest) continue;
      for (const char c : alphabet)
        texts.push_back(texts[from] + c);
    }
    return texts;
  };
  const std::vector<std::string> haystacks = texts_of(5);
  for (const std::string& text : texts_of(3)) {
    const CaseFreeText free_text(text);
    std::string folded_text;
    fold_case(text, folded_text);
    std::string folded;
    for (const std::string& haystack : haystacks) {
      fold_case(haystack, folded);
      ASSERT_EQ(free_text.found_in(haystack), folded.find(folded_text) != std::string::npos)
          << text << " in " << haystack;
    }
  }
}

// Lines of up to 90 bytes, where the text's letters are looked for eight at a time, with
// texts of up to six bytes, beside the plain search of the folded line.
TEST(CaseFreeText, AgreesWithAFoldedSearchInLongLines) {
  const std::string alphabet = "aAbB\x8e\x84 z";
  std::mt19937 rng(7);
  const auto pick = [&](std::size_t longest) {
    std::string text(std::uniform_int_distribution<std::size_t>(0, longest)(rng), ' ');
    for (char& c : text)
      c = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(rng)];
    return text;
  };
  std::string folded_text;
  std::string folded;
  int found = 0;
  for (int i = 0; i < 20000; ++i) {
    const std::string text = pick(6);
    const std::string haystack = pick(90);
    fold_case(text, folded_text);
    fold_case(haystack, folded);
    const bool expected = folded.find(folded_text) != std::string::npos;
    found += expected;
    ASSERT_EQ(CaseFreeText(text).found_in(haystack), expected) << text << " in " << haystack;
  }
  EXPECT_GT(found, 2000);
  EXPECT_LT(found, 18000);
}

}  // namespace
}  // namespace quillbox::cli
