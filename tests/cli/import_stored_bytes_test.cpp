// quillbox import: the exact bytes it stores for a day, from the text form (one Enter between
// lines, none added at the end, CR LF line ends, a "# date" line that follows text) and from the
// JSON form (every escape, raw control characters, surrogates, and the members a day may hold).
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "cli/command_runs.h"
#include "cli/write_days.h"
#include "support/diary_folder.h"

namespace quillbox::cli {
namespace {

using support::CommandRun;
using support::DiaryFolder;
using support::index_of;
using support::read_file;

// One input and the whole folder that importing it must leave. Both forms share this type, and
// nothing in it says which form the input is in, since the import is handed only the folder and
// the text.
struct StoredCase {
  const char* name;
  std::string input;
  // Compared as a whole, so a missing day, an extra file or one differing byte fails the case. The
  // index is left out here because it has its own field.
  std::map<std::string, std::string> days;  // each day file's name and bytes
  std::string index;
};

// Each case gets a folder of its own, so no day or index entry carries over from the case before.
// The checks are EXPECTs, so a failing case still reports all its differences and the later cases
// still run.
void expect_stored(const StoredCase& c) {
  SCOPED_TRACE(c.name);
  DiaryFolder folder;
  const CommandRun run = run_import(folder.dir(), c.input);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(read_file(folder.path("QLDATES.LST")), c.index);
  // Gathers every file but the index, whatever its name, so a stray file left behind by the import
  // also breaks the comparison with the expected days.
  std::map<std::string, std::string> files;
  for (const auto& [name, entry] : folder.contents()) {
    if (name != "QLDATES.LST") files[name] = read_file(folder.path(name));
  }
  EXPECT_EQ(files, c.days);
}

// An Enter is stored as a single CR. In "one\n\n\ntwo\n" three line ends lie between the words,
// giving three CRs, and the final one is dropped. A line of 80 characters stores no CR after it:
// 80 x's and "y" make 81 bytes.
TEST(ImportStoredBytes, TheTextForm) {
  const StoredCase cases[] = {
      {"one Enter between lines, none at the end",
       "# 05-05-05\n\none\ntwo\n",
       {{"05-05-05", "one\rtwo"}},
       index_of({"05-05-05"})},
      {"no line end after the last line",
       "# 05-05-05\n\none\ntwo",
       {{"05-05-05", "one\rtwo"}},
       index_of({"05-05-05"})},
      {"CR LF line ends",
       "# 05-05-05\r\n\r\none\r\ntwo\r\n\r\n# 06-06-06\r\n\r\nthree\r\n",
       {{"05-05-05", "one\rtwo"}, {"06-06-06", "three"}},
       index_of({"05-05-05", "06-06-06"})},
      {"empty lines inside a day are Enters",
       "# 05-05-05\n\none\n\n\ntwo\n",
       {{"05-05-05", "one\r\r\rtwo"}},
       index_of({"05-05-05"})},
      {"the empty line before a heading parts the days",
       "# 05-05-05\n\none\n\n# 06-06-06\n\ntwo\n",
       {{"05-05-05", "one"}, {"06-06-06", "two"}},
       index_of({"05-05-05", "06-06-06"})},
      {"a '# date' line right after text is text",
       "# 05-05-05\n\none\n# 06-06-06\ntwo\n",
       {{"05-05-05", "one\r# 06-06-06\rtwo"}},
       index_of({"05-05-05"})},
      {"an empty day", "# 05-05-05\n\n", {{"05-05-05", ""}}, index_of({"05-05-05"})},
      {"a line of exactly 80 characters wraps by itself",
       "# 05-05-05\n\n" + std::string(80, 'x') + "\ny\n",
       {{"05-05-05", std::string(80, 'x') + "y"}},
       index_of({"05-05-05"})},
  };
  for (const StoredCase& c : cases)
    expect_stored(c);
}

TEST(ImportStoredBytes, TheJsonForm) {
  // The raw literals hand the backslashes on to the import, which has to decode the escapes
  // itself. The last case is an ordinary literal because it needs real tabs and line ends between
  // the parts.
  const StoredCase cases[] = {
      {"lines, and a final line end kept as an Enter",
       R"([{"date": "05-05-05", "text": "one\ntwo"}, {"date": "06-06-06", "text": "x\n"}])",
       {{"05-05-05", "one\rtwo"}, {"06-06-06", "x\r"}},
       index_of({"05-05-05", "06-06-06"})},
      {"CR LF inside the text",
       R"([{"date": "05-05-05", "text": "one\r\ntwo"}])",
       {{"05-05-05", "one\rtwo"}},
       index_of({"05-05-05"})},
      {"every escape that can be stored",
       R"([{"date": "05-05-05", "text": "\"q\" \\ \/ a\tb c\rd \u00e9\u00C9 \u0041"}])",
       {{"05-05-05", "\"q\" \\ / a\tb c\rd \x82\x90 A"}},
       index_of({"05-05-05"})},
      {"an escaped date",
       R"([{"date": "\u0030\u0035-05-05", "text": "x"}])",
       {{"05-05-05", "x"}},
       index_of({"05-05-05"})},
      {"blanks of every kind between the parts",
       "\t[ \r\n{\"date\"\t:\"05-05-05\" ,\n\"text\":\"x\"}\n]\n",
       {{"05-05-05", "x"}},
       index_of({"05-05-05"})},
  };
  for (const StoredCase& c : cases)
    expect_stored(c);
}

TEST(ImportStoredBytes, JsonStringsThatAreRefused) {
  struct Case {
    const char* name;
    std::string input;
    // Compared in full, line end included, so any change to a message's wording or position has to
    // be made here too.
    std::string err;
  };
  // The position is where the reading stopped: just past the character that cannot stand there,
  // or at the bracket past the nesting limit.
  const std::string start = R"([{"date": "05-05-05", "text": ")";
  // Positions count from 1. `start` is 31 characters long, so in the first case "a" is at 32, the
  // control character at 33, and the message says 34. A character that parses but cannot be stored
  // is reported differently: position 2 is the day's opening brace, and the line and column count
  // within the decoded text. The first input is split after \x01 because "b" is a hex digit and
  // would otherwise join that escape.
  const Case cases[] = {
      {"a raw control character", start + "a\x01" + "b\"}]",
       "quillbox: position 34: not a JSON string\n"},
      {"a raw tab", start + "a\tb\"}]", "quillbox: position 34: not a JSON string\n"},
      {"a raw line end", start + "a\nb\"}]", "quillbox: position 34: not a JSON string\n"},
      {"a lone low surrogate", start + R"(\udc00"}])",
       "quillbox: position 38: not a JSON string\n"},
      {"a lone high surrogate", start + R"(\ud800x"}])",
       "quillbox: position 38: not a JSON string\n"},
      {"a high surrogate before another escape", start + R"(\ud800\u0041"}])",
       "quillbox: position 44: not a JSON string\n"},
      {"a short \\u escape", start + R"(\u00e"}])", "quillbox: position 38: not a JSON string\n"},
      {"a \\u escape with no hex digit", start + R"(\u00eg"}])",
       "quillbox: position 38: not a JSON string\n"},
      {"an unknown escape", start + R"(\a"}])", "quillbox: position 34: not a JSON string\n"},
      {"the escape \\b, a control character", start + R"(a\bc"}])",
       "quillbox: position 2: line 1, column 2: U+0008 cannot be stored\n"},
      {"the escape \\f, a control character", start + R"(a\fc"}])",
       "quillbox: position 2: line 1, column 2: U+000C cannot be stored\n"},
      {"a pair of surrogates outside code page 437", start + R"(\ud83d\ude00"}])",
       "quillbox: position 2: line 1, column 1: '\U0001F600' cannot be stored\n"},
      // A day's object holds "date", "text" and "iso" alone: any other member is refused where
      // it stands, before its value is read, however deep that value goes.
      {"an extra member before the date", R"([{"n": -1.5e3, "date": "05-05-05", "text": "x"}])",
       "quillbox: position 3: the member \"n\" is none of a day's\n"},
      {"65 levels of nesting in an extra member",
       R"([{"date": "05-05-05", "text": "x", "deep": )" + std::string(66, '[') +
           std::string(66, ']') + "}]",
       "quillbox: position 36: the member \"deep\" is none of a day's\n"},
      {"nesting far past the limit",
       R"([{"date": "05-05-05", "text": "x", "deep": )" + std::string(100000, '[') + "}]",
       "quillbox: position 36: the member \"deep\" is none of a day's\n"},
      {"a member whose value is no JSON", R"([{"date": "05-05-05", "text": "x", "y": @}])",
       "quillbox: position 36: the member \"y\" is none of a day's\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DiaryFolder folder;
    const CommandRun run = run_import(folder.dir(), c.input);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, 2);
    // Not even an index may appear. In the cases refused at "deep" or "y" the date and text have
    // already been read, so this also shows that a day is not written before its object is
    // accepted.
    EXPECT_TRUE(folder.contents().empty());
  }
}

}  // namespace
}  // namespace quillbox::cli
