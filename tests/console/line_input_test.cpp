// The line input: the editing keys on the text, position and insert mode; the first-item parse;
// and the whole input on the console: the echo, wrapping and scrolling, the pending wrap after
// column 80, "Redo from start" and the break end.
#include "console/line_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/console.h"
#include "support/screen_emulator.h"
#include "support/virtual_terminal.h"
#include "text/text_screen.h"

namespace quillbox {
namespace {

using support::bells_in;
using support::VirtualTerminal;

// Extended keys by scan code.
const KeyText kHome = scan_key(71);
const KeyText kUp = scan_key(72);
const KeyText kLeft = scan_key(75);
const KeyText kRight = scan_key(77);
const KeyText kEnd = scan_key(79);
const KeyText kIns = scan_key(82);
const KeyText kDel = scan_key(83);
const KeyText kCtrlLeft = scan_key(115);
const KeyText kCtrlRight = scan_key(116);
const KeyText kCtrlEnd = scan_key(117);
const KeyText kF1 = scan_key(59);

// Builds the one-byte key for a code, so the tables can name keys by number: 8 is Backspace, 9
// Tab, 13 Enter, 27 Esc.
KeyText ctrl(int byte) {
  return one_byte(byte);
}

// Each character of `text` as one key.
std::vector<KeyText> chars(std::string_view text) {
  // One key per byte, so a text of ten bytes gives ten separate keys, and a control byte or 0xff
  // in the text counts as a key like a letter does. A literal passed in ends at its first zero
  // byte, so it cannot carry that byte.
  std::vector<KeyText> keys;
  for (char c : text)
    keys.push_back(KeyText(1, c));
  return keys;
}

// Joins key lists so a table row reads in typing order. The left list is taken by value and
// extended, which leaves the caller's lists unchanged and lets several joins be chained.
std::vector<KeyText> operator+(std::vector<KeyText> a, const std::vector<KeyText>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One row of the key table: the keys go one by one to a fresh editor, and the other fields are the
// state expected after the last key. `bells` is the total over the whole row, because the count is
// taken once at the end.
struct EditCase {
  // Becomes part of the GoogleTest test name, so it must be unique in its table and hold just
  // letters, digits and underscores.
  const char* name;
  std::vector<KeyText> keys;
  std::string text;
  std::size_t pos;
  bool insert;
  int bells;
};

class EditKeys : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditKeys, LeaveTextPositionAndMode) {
  const EditCase& c = GetParam();
  LineEditor editor;
  // Each key in the table has to leave the input running. Enter and Ctrl+C return other outcomes,
  // so they cannot appear in a row and have their own test below.
  for (const KeyText& key : c.keys)
    EXPECT_EQ(editor.apply(key), LineEditor::Outcome::go_on);
  EXPECT_EQ(editor.text(), c.text);
  EXPECT_EQ(editor.pos(), c.pos);
  EXPECT_EQ(editor.insert_mode(), c.insert);
  // Taking the bells also resets the count, which the limit tests below rely on when they take it
  // again after each step.
  EXPECT_EQ(editor.take_bells(), c.bells);
}

// Positions count from 0. In "ab, cd  ef" the words start at 0, 4 and 8 and the end is 10, so
// Ctrl+Left from the end goes 10, 8, 4, 0 and then stays at 0; comma and blanks separate words,
// digits belong to them. Tab fills up to the next multiple of eight: overwriting from position 1
// of "abcdefghij" replaces seven characters and leaves "a", seven blanks and "ij". In the beeping
// row Ins is silent and the twelve keys after it ring once each.
INSTANTIATE_TEST_SUITE_P(
    Table, EditKeys,
    ::testing::Values(
        EditCase{"overwrite_at_home", chars("abc") + std::vector{kHome} + chars("x"), "xbc", 1,
                 false, 0},
        EditCase{"insert_at_home", chars("abc") + std::vector{kHome, kIns} + chars("x"), "xabc", 1,
                 true, 0},
        EditCase{"backspace_at_end", chars("abc") + std::vector{ctrl(8)}, "ab", 2, false, 0},
        EditCase{"backspace_at_zero_takes_first", chars("abc") + std::vector{kHome, ctrl(8)}, "bc",
                 0, false, 0},
        EditCase{"backspace_on_empty", {ctrl(8)}, "", 0, false, 0},
        EditCase{"backspace_keeps_insert", chars("abc") + std::vector{kIns, kLeft, kIns, ctrl(8)},
                 "ac", 1, true, 0},
        EditCase{"right_at_end_types_space", chars("ab") + std::vector{kRight}, "ab ", 3, false, 0},
        EditCase{"left_stops_at_zero", chars("a") + std::vector{kLeft, kLeft}, "a", 0, false, 0},
        EditCase{"del_in_middle", chars("abc") + std::vector{kHome, kDel}, "bc", 0, false, 0},
        EditCase{"del_at_end_does_nothing", chars("abc") + std::vector{kIns, kDel}, "abc", 3, true,
                 0},
        EditCase{"end", chars("abc") + std::vector{kHome, kEnd}, "abc", 3, false, 0},
        EditCase{"esc_clears_and_typing_goes_on",
                 chars("abc") + std::vector{ctrl(27)} + chars("de"), "de", 2, false, 0},
        EditCase{"ctrl_end_cuts", chars("abcdef") + std::vector{kHome, kRight, kRight, kCtrlEnd},
                 "ab", 2, false, 0},
        EditCase{"word_left_to_last_word", chars("ab, cd  ef") + std::vector{kCtrlLeft},
                 "ab, cd  ef", 8, false, 0},
        EditCase{"word_left_over_blanks", chars("ab, cd  ef") + std::vector{kCtrlLeft, kCtrlLeft},
                 "ab, cd  ef", 4, false, 0},
        EditCase{"word_left_over_digits", chars("ab 12 cd") + std::vector{kCtrlLeft, kCtrlLeft},
                 "ab 12 cd", 3, false, 0},
        EditCase{"word_left_to_zero",
                 chars("ab, cd  ef") + std::vector{kCtrlLeft, kCtrlLeft, kCtrlLeft, kCtrlLeft},
                 "ab, cd  ef", 0, false, 0},
        EditCase{"word_left_from_inside_word", chars("abc def") + std::vector{kLeft, kCtrlLeft},
                 "abc def", 4, false, 0},
        EditCase{"word_right_to_next_word", chars("ab, cd  ef") + std::vector{kHome, kCtrlRight},
                 "ab, cd  ef", 4, false, 0},
        EditCase{"word_right_to_end",
                 chars("ab, cd  ef") + std::vector{kHome, kCtrlRight, kCtrlRight, kCtrlRight},
                 "ab, cd  ef", 10, false, 0},
        EditCase{"tab_from_zero", {ctrl(9)}, "        ", 8, false, 0},
        EditCase{"tab_to_next_multiple_of_eight", chars("abc") + std::vector{ctrl(9)}, "abc     ",
                 8, false, 0},
        EditCase{"tab_at_multiple_gives_eight", chars("abcdefgh") + std::vector{ctrl(9)},
                 "abcdefgh        ", 16, false, 0},
        EditCase{"tab_inserts_and_keeps_insert", chars("ab") + std::vector{kHome, kIns, ctrl(9)},
                 "        ab", 8, true, 0},
        EditCase{"tab_overwrites", chars("abcdefghij") + std::vector{kHome, kRight, ctrl(9)},
                 "a       ij", 8, false, 0},
        EditCase{"ins_twice", {kIns, kIns}, "", 0, false, 0},
        EditCase{"beeping_keys_keep_insert",
                 {kIns, kUp, scan_key(80), scan_key(119), scan_key(118), ctrl(7), ctrl(12),
                  ctrl(30), ctrl(31), scan_key(30), scan_key(73), scan_key(15), scan_key(3)},
                 "",
                 0,
                 true,
                 12},
        EditCase{"function_keys_and_ctrl_t_do_nothing",
                 {kIns, kF1, scan_key(68), scan_key(133), scan_key(134), ctrl(20)},
                 "",
                 0,
                 true,
                 0},
        EditCase{"typed_control_bytes", chars("\x01\x04\x0f\x10\x11\x13\x16\x1a\x7f\xff"),
                 "\x01\x04\x0f\x10\x11\x13\x16\x1a\x7f\xff", 10, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Which keys turn the insert mode off and which keep it: Ins, then the key.
TEST(EditKeys, InsertModeColumn) {
  const std::vector<std::pair<KeyText, bool>> cases = {
      {kLeft, false},      {kRight, false},     {kHome, false},    {kEnd, false},
      {kCtrlLeft, false},  {kCtrlRight, false}, {kCtrlEnd, false}, {ctrl(27), false},
      {ctrl(21), false},   {ctrl(10), false},   {ctrl(8), true},   {kDel, true},
      {ctrl(9), true},     {kF1, true},         {kUp, true},       {ctrl(20), true},
      {KeyText("a"), true}};
  for (const auto& [key, insert] : cases) {
    // A new editor for each key starts in overwrite mode, so the Ins that follows is certain to
    // turn insert on. The text is empty here, so just the mode is compared.
    LineEditor editor;
    editor.apply(kIns);
    editor.apply(key);
    EXPECT_EQ(editor.insert_mode(), insert) << "key " << static_cast<int>(key.back());
  }
}

// The control keys act as their twins among the editing keys.
TEST(EditKeys, ControlTwins) {
  const std::vector<std::pair<KeyText, KeyText>> twins = {
      {ctrl(29), kLeft},   {ctrl(28), kRight},   {ctrl(11), kHome},
      {ctrl(14), kEnd},    {ctrl(2), kCtrlLeft}, {ctrl(6), kCtrlRight},
      {ctrl(5), kCtrlEnd}, {ctrl(21), ctrl(27)}, {ctrl(18), kIns}};
  for (const auto& [control, key] : twins) {
    // Two editors are brought to the same state, then one gets the control key and the other its
    // twin. Any difference afterwards comes from that last key alone.
    LineEditor a;
    LineEditor b;
    for (LineEditor* e : {&a, &b}) {
      for (const KeyText& k : chars("ab, cd ef"))
        e->apply(k);
      // Home and three Rights leave the position at 3, the blank before "cd", with text on both
      // sides for the moves and the cut to work on. Insert is switched on last because Home and
      // Right turn it off.
      e->apply(kHome);
      e->apply(kRight);
      e->apply(kRight);
      e->apply(kRight);
      e->apply(kIns);
    }
    a.apply(control);
    b.apply(key);
    EXPECT_EQ(a.text(), b.text()) << static_cast<int>(control[0]);
    EXPECT_EQ(a.pos(), b.pos()) << static_cast<int>(control[0]);
    EXPECT_EQ(a.insert_mode(), b.insert_mode()) << static_cast<int>(control[0]);
  }
}

TEST(EditKeys, EnterAndCtrlCEndTheKeys) {
  LineEditor editor;
  // Enter and Ctrl+C are only reported through the outcome. The editor adds nothing to the text
  // for them, and it still accepts a key after Enter.
  EXPECT_EQ(editor.apply(ctrl(13)), LineEditor::Outcome::enter);
  EXPECT_EQ(editor.apply(ctrl(3)), LineEditor::Outcome::break_end);
  EXPECT_EQ(editor.text(), "");
}

TEST(EditKeys, TypedCharactersAreTheBytesNoEditingKeyNames) {
  // The codes below 32 that are entered as characters. The remaining ones from 1 to 31 edit, end
  // the input, beep or do nothing, so a code given a new editing role has to leave this list.
  const std::string control_typed = "\x01\x04\x0f\x10\x11\x13\x16\x17\x18\x19\x1a";
  for (int b = 1; b <= 255; ++b) {
    // The cast to char matches the element type of the string being searched. From 32 up the
    // search is skipped, so 127 and 255 count as typed characters too.
    const bool expected = b >= 32 || control_typed.find(static_cast<char>(b)) != std::string::npos;
    EXPECT_EQ(is_typed_char(one_byte(b)), expected) << b;
  }
  EXPECT_FALSE(is_typed_char(kHome));
  EXPECT_FALSE(is_typed_char(""));
}

TEST(EditLimit, The256thCharacterIsRefusedWithOneBell) {
  LineEditor editor;
  // Fills the line to exactly 255 characters, the longest it may be, without a bell.
  for (int i = 0; i < 255; ++i)
    editor.apply("a");
  EXPECT_EQ(editor.take_bells(), 0);
  editor.apply("b");
  EXPECT_EQ(editor.text(), std::string(255, 'a'));
  EXPECT_EQ(editor.take_bells(), 1);
  // Overwriting inside a full line is no growth.
  editor.apply(kHome);
  editor.apply("b");
  EXPECT_EQ(editor.take_bells(), 0);
  EXPECT_EQ(editor.text()[0], 'b');
  // A Tab's spaces past the limit are refused together.
  editor.apply(kEnd);
  // From position 255 the next multiple of eight is 256, so this Tab stands for one blank, and
  // even that would make the line too long.
  editor.apply(ctrl(9));
  EXPECT_EQ(editor.take_bells(), 1);
  EXPECT_EQ(editor.text().size(), 255u);
}

TEST(EditLimit, AGroupThatOverflowsIsRefusedWhole) {
  LineEditor editor;
  // `type` takes a whole group at once, and the limit is checked for the group: 250 + 6 = 256 is
  // refused with one bell, not six, and no part of it is kept. After the refusal the position is
  // still 250, so the five characters that follow fit exactly, 250 + 5 = 255.
  editor.type(std::string(250, 'a'));
  editor.type("bcdef0");  // 256
  EXPECT_EQ(editor.text(), std::string(250, 'a'));
  EXPECT_EQ(editor.take_bells(), 1);
  editor.type("bcdef");  // 255
  EXPECT_EQ(editor.text(), std::string(250, 'a') + "bcdef");
  EXPECT_EQ(editor.take_bells(), 0);
}

TEST(EditChanges, TellTheFirstChangedPosition) {
  LineEditor editor;
  editor.type("abcdef");
  // Reading the changed position also clears it. That is why the two Left keys below, which move
  // without editing, give no value at all.
  EXPECT_EQ(editor.take_changed(), 0u);
  editor.apply(kLeft);
  editor.apply(kLeft);
  EXPECT_EQ(editor.take_changed(), std::nullopt);
  editor.apply(ctrl(8));
  editor.apply(kHome);
  editor.apply(kDel);
  // Two edits fall between the reads: Backspace at position 4 removes the character at 3, then Del
  // removes the one at 0. The smaller position is reported, so a redraw from there covers both.
  EXPECT_EQ(editor.take_changed(), 0u);
  editor.apply(kEnd);
  editor.apply("x");
  // "abcdef" has lost "d" and "a" by now, so "bcef" ends at 4, and that is where "x" is added.
  EXPECT_EQ(editor.take_changed(), 4u);
}

// A refused line still yields its first item. `refused` tells that something other than blanks
// follows that item, which on the console leads to "Redo from start".
struct ItemCase {
  const char* line;
  const char* item;
  bool refused;
};

TEST(FirstItem, Table) {
  // Unquoted items lose the blanks around them but keep those inside, and end at a comma. Quotes
  // protect commas and blanks, and the closing quote may be missing. After a closing quote just
  // blanks may follow, so "12" in quotes followed by 5 is refused even without a comma.
  const ItemCase cases[] = {
      {"12-25-93", "12-25-93", false},
      {"  12-25-93  ", "12-25-93", false},
      {"\t\n 12-25-93", "12-25-93", false},
      {"\"12-25-93\"", "12-25-93", false},
      {"  \"12-25-93\"  ", "12-25-93", false},
      {"\"12-25-93", "12-25-93", false},
      {"\" a, b \"", " a, b ", false},
      {"12 25 93", "12 25 93", false},
      {"", "", false},
      {"   ", "", false},
      {"12,25,93", "12", true},
      {"abc ,", "abc", true},
      {",", "", true},
      {"\"12-25-93\"x", "12-25-93", true},
      {"\"12\" 5", "12", true},
      {"\"12\" ,", "12", true},
  };
  for (const ItemCase& c : cases) {
    // Starts as the opposite of the expected value, so the check fails if `first_item` leaves the
    // flag unwritten.
    bool refused = !c.refused;
    EXPECT_EQ(first_item(c.line, refused), c.item) << c.line;
    EXPECT_EQ(refused, c.refused) << c.line;
  }
}

// ---- The whole line input on the console.

// Row `row` as its 80 character bytes.
std::string row_of(const TextScreen& s, int row) {
  // Screen columns count from 1 and the string from 0, so column 61 is found at index 60 of the
  // result.
  std::string text;
  for (int c = 1; c <= TextScreen::kColumns; ++c)
    text += static_cast<char>(s.cell(row, c).ch);
  return text;
}

// `text` at `column` of an otherwise blank row.
std::string row_with(std::string_view text, int column = 1) {
  std::string row(TextScreen::kColumns, ' ');
  // Near the right edge the replacement can make the row longer than 80, since fewer characters
  // are left to replace than are put in. The cut in the next line brings it back to one row's
  // width.
  row.replace(static_cast<std::size_t>(column - 1), text.size(), text);
  return row.substr(0, TextScreen::kColumns);
}

// The alphabet repeated. Neighbouring characters differ, so text that is wrapped one column too
// early or too late does not match the expected row.
std::string letters(std::size_t n) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i)
    text += static_cast<char>('a' + i % 26);
  return text;
}

// Puts a started console on a virtual terminal. The whole script of keys is queued on `vt` before
// `run()`, because `run()` comes back only when the input has ended, by Enter or by an exception.
class LineInputScreen : public ::testing::Test {
 protected:
  LineInputScreen() : console(vt, vt, ::testing::TempDir()) { console.start(); }
  TextScreen& screen() { return console.screen(); }
  Bytes run() { return input_line(console); }

  // Declared before `console`, which is constructed with it: members are built in this order and
  // destroyed in reverse, so the terminal outlives the console using it.
  VirtualTerminal vt;
  Console console;
};

TEST_F(LineInputScreen, DateAfterThePrompt) {
  screen().set_position(14, 23);
  // The prompt is 38 characters long and fills columns 23 to 60. The "? " of the input therefore
  // begins in column 61, and the check below compares the 20 columns from there to the edge.
  screen().print_text("Enter new date in the format mm-dd-yy ");
  vt.type("12-25-93\r");
  EXPECT_EQ(run(), "12-25-93");
  EXPECT_EQ(row_of(screen(), 14).substr(60), row_with("? 12-25-93").substr(0, 20));
  EXPECT_EQ(screen().row(), 15);
  EXPECT_EQ(screen().column(), 1);
}

TEST_F(LineInputScreen, CursorShapeWhileWaiting) {
  screen().set_position(3, 1);
  std::vector<DisplayCursor> seen;
  // The check functions run while `run()` is working through the script, each after the keys
  // queued before it. "\x1b[2~" is Ins, so the second look finds insert mode.
  vt.type("ab")
      .check([&] { seen.push_back(screen().display_cursor()); })
      .type("\x1b[2~")
      .check([&] { seen.push_back(screen().display_cursor()); })
      .type("\r");
  EXPECT_EQ(run(), "ab");
  // Stops the test if a check did not run, since the lines below index into `seen`. With "? ab" in
  // columns 1 to 4, the cursor is expected in column 5 both times.
  ASSERT_EQ(seen.size(), 2u);
  // Shown although the screens keep the cursor hidden: overwrite 7 to 7, insert 4 to 7.
  EXPECT_EQ(seen[0], (DisplayCursor{true, 3, 5, 7, 7}));
  EXPECT_EQ(seen[1], (DisplayCursor{true, 3, 5, 4, 7}));
  EXPECT_FALSE(screen().display_cursor().visible);
}

TEST_F(LineInputScreen, LongLineWrapsAtColumn80) {
  screen().set_position(1, 1);
  const std::string text = letters(100);
  vt.type(text + "\r");
  EXPECT_EQ(run(), text);
  // The "? " takes two columns, so 78 of the 100 characters fit in the first row and 22 go to the
  // second.
  EXPECT_EQ(row_of(screen(), 1), "? " + text.substr(0, 78));
  EXPECT_EQ(row_of(screen(), 2), row_with(text.substr(78)));
  EXPECT_EQ(screen().row(), 3);
  EXPECT_EQ(screen().column(), 1);
}

TEST_F(LineInputScreen, EnterStartsTheNewLineFromTheRowOfThePosition) {
  screen().set_position(1, 1);
  // Home moves the position back to row 1 while the text still reaches into row 2. Enter then goes
  // to row 2, not to row 3 as in the test before, and the full text is still returned.
  vt.type(letters(100)).type("\x1b[H").type("\r");
  EXPECT_EQ(run(), letters(100));
  EXPECT_EQ(screen().row(), 2);
  EXPECT_EQ(screen().column(), 1);
}

TEST_F(LineInputScreen, LineThatScrollsTheView) {
  screen().set_position(1, 1);
  screen().print_text("top");
  screen().set_position(25, 1);
  screen().print_text("row 25");
  // Row 24 is the last row that scrolls, and row 25 keeps its text. The prompt and 78 characters
  // fill row 24; the rest needs another row, so everything moves up by one and "top" leaves row 1.
  screen().set_position(24, 1);
  const std::string text = letters(100);
  // After the scroll the text starts a row higher: Home and X overwrite its first character.
  vt.type(text).type("\x1b[H").type("X\r");
  const std::string typed = "X" + text.substr(1);
  EXPECT_EQ(run(), typed);
  // One scroll from the wrap; Enter's new line goes from the row of the position, the first.
  EXPECT_EQ(row_of(screen(), 23), "? " + typed.substr(0, 78));
  EXPECT_EQ(row_of(screen(), 24), row_with(typed.substr(78)));
  EXPECT_EQ(row_of(screen(), 25), row_with("row 25"));
  EXPECT_EQ(row_of(screen(), 1), row_with(""));
  EXPECT_EQ(screen().row(), 24);
  EXPECT_EQ(screen().column(), 1);
}

TEST_F(LineInputScreen, TextEndingInColumn80) {
  screen().set_position(6, 1);
  screen().print_text("Z");
  screen().set_position(5, 1);
  // Two columns of prompt and 78 characters end exactly in column 80. The "Z" placed on the next
  // row shows whether the waiting input really writes its blank there.
  const std::string text = letters(78);
  int row = 0;
  int column = 0;
  std::uint8_t under = 0;
  vt.type(text)
      .check([&] {
        row = screen().row();
        column = screen().column();
        under = screen().cell(6, 1).ch;
      })
      .type("\r");
  EXPECT_EQ(run(), text);
  // While waiting the cursor stands on column 1 of the next row, where a blank was written.
  EXPECT_EQ(row, 6);
  EXPECT_EQ(column, 1);
  EXPECT_EQ(under, ' ');
  EXPECT_EQ(row_of(screen(), 5), "? " + text);
  // Enter counts from row 6, where the cursor was waiting, so one row is skipped below the text.
  EXPECT_EQ(screen().row(), 7);
  EXPECT_EQ(screen().column(), 1);
}

TEST_F(LineInputScreen, TextEndingInColumn80OfTheBottomRowScrolls) {
  screen().set_position(24, 1);
  const std::string text = letters(78);
  int row = 0;
  // The text fills row 24, and waiting for the next key already needs a row below it, so the view
  // scrolls once before "Q" is typed. Enter on row 24 scrolls a second time, which is why the text
  // ends up on row 22 and "Q" on row 23.
  vt.type(text).check([&] { row = screen().row(); }).type("Q\r");
  EXPECT_EQ(run(), text + "Q");
  EXPECT_EQ(row, 24);
  EXPECT_EQ(row_of(screen(), 22), "? " + text);
  EXPECT_EQ(row_of(screen(), 23), row_with("Q"));
}

TEST_F(LineInputScreen, BackspaceInTheMiddleRewritesTheRest) {
  screen().set_position(2, 1);
  int column = 0;
  vt.type("abcdef")
      .type("\x1b[D")
      .type("\x1b[D")
      .type("\x1b[D")
      .type("\x7f")
      .check([&] { column = screen().column(); })
      .type("\r");
  EXPECT_EQ(run(), "abdef");
  // The whole row is compared, so the cell of the old last character, column 8, must have been
  // blanked when the rest moved left. The position is 2 after the removal, which is column 5
  // behind the prompt.
  EXPECT_EQ(row_of(screen(), 2), row_with("? abdef"));
  EXPECT_EQ(column, 5);
}

// The prompt above a text view of one row: the text runs on from rows 3 and 4 into row 5, where
// each wrap scrolls the view and the row's characters are gone. A character that a removal then
// brings back onto row 5 stands in a cell that the old text's last character held; it must not
// be blanked with that character.
TEST(LineEcho, OneRowViewBelowThePromptKeepsEveryCellItRewrites) {
  TextScreen screen;
  screen.view_rows(5, 5);
  screen.set_position(3, 34);
  screen.put_char('?');
  screen.put_char(' ');
  LineEditor editor;
  // Made only once the prompt is written and the cursor is in column 36, where the text is to
  // begin.
  LineEcho echo(screen);
  // Rows 3 (from column 36) and 4 take 125 characters, row 5 the next 80, and the last one
  // wraps row 5 once more.
  std::string text(206, '.');
  // Rows 3 and 4 hold characters 0 to 124, so this one is first shown in column 2 of row 5.
  // Removing the first character makes it number 125 and moves it to column 1, the cell where the
  // old last character, number 205, stood after the final wrap.
  text[126] = 'X';
  editor.type(text);
  // Dereferencing is allowed because an edit has just been made. Without one there would be no
  // changed position to read.
  echo.show(editor.text(), *editor.take_changed());
  editor.apply(KeyText(1, '\x0b'));  // Ctrl+K: to the start
  editor.apply(KeyText(1, '\x08'));  // Backspace at the start: the first character goes
  echo.show(editor.text(), *editor.take_changed());

  const std::string now = editor.text();
  ASSERT_EQ(now.size(), 205u);
  EXPECT_EQ(row_of(screen, 5), std::string(1, 'X') + std::string(79, '.'));
  const auto& places = echo.places();
  for (std::size_t i = 0; i < now.size(); ++i) {
    // Rows count from 1, so row 0 marks a character without a cell on the screen, such as one that
    // has scrolled out of the one-row view.
    if (places[i].row == 0) continue;
    EXPECT_EQ(screen.cell(places[i].row, places[i].column).ch, static_cast<std::uint8_t>(now[i]))
        << "character " << i;
  }
}

TEST_F(LineInputScreen, EscClearsTheShownText) {
  screen().set_position(2, 1);
  // An Esc byte can also begin a longer key sequence. The pause lets it count as the Esc key by
  // itself before "xy" arrives.
  vt.type("abcdef").type("\x1b").wait(std::chrono::milliseconds(100)).type("xy\r");
  EXPECT_EQ(run(), "xy");
  EXPECT_EQ(row_of(screen(), 2), row_with("? xy"));
}

TEST_F(LineInputScreen, TwoItemsBringRedoFromStart) {
  screen().set_position(4, 1);
  screen().print_text("keep");
  screen().set_position(3, 1);
  // After the refused line Enter leaves the cursor on row 4, yet the message goes to row 5, so
  // "keep" must survive. A new "? " follows on row 6, where the quotes stay visible although the
  // returned item has lost them.
  vt.type("12,25,93\r").type("\"1-2\"\r");
  EXPECT_EQ(run(), "1-2");
  EXPECT_EQ(row_of(screen(), 3), row_with("? 12,25,93"));
  EXPECT_EQ(row_of(screen(), 4), row_with("keep"));
  EXPECT_EQ(row_of(screen(), 5), row_with("Redo from start"));
  EXPECT_EQ(row_of(screen(), 6), row_with("? \"1-2\""));
  EXPECT_EQ(screen().row(), 7);
}

TEST_F(LineInputScreen, BlanksAndQuotesAreDropped) {
  vt.type("  \"12-25-93\"  \r");
  EXPECT_EQ(run(), "12-25-93");
}

TEST_F(LineInputScreen, GroupOfWaitingCharactersRefusedWhole) {
  // 250 characters arrive together (groups of 16 and 10), then six more together: the six are
  // one group that would pass 255, refused with one bell; then two that fit.
  vt.type(std::string(250, 'a'))
      .wait(std::chrono::milliseconds(1))
      .type("bcdefg")
      .wait(std::chrono::milliseconds(1))
      .type("xy\r");
  EXPECT_EQ(run(), std::string(250, 'a') + "xy");
  // Counted in the raw output, so this is the number of bells the terminal really receives.
  EXPECT_EQ(std::count(vt.output().begin(), vt.output().end(), '\a'), 1);
}

TEST_F(LineInputScreen, APasteLongerThanTheLineKeepsTheGroupsOf16ThatFit) {
  // 300 characters arrive at once: groups 1 to 15 (240 characters) fit; groups 16, 17 and 18
  // would each pass 255 and are refused whole, with a bell each; the last group, 12
  // characters, fits again.
  const std::string paste = letters(300);
  vt.type(paste).wait(std::chrono::milliseconds(1)).type("\r");
  // The three refused groups are characters 240 to 287. Both ends are kept, 240 + 12 = 252
  // characters, so a refusal does not stop later groups from being tried.
  EXPECT_EQ(run(), paste.substr(0, 240) + paste.substr(288));
  // The console's own count and the bells found in the output have to agree.
  EXPECT_EQ(console.bells_rung(), 3u);
  EXPECT_EQ(bells_in(vt.output()), 3);
}

// The editing keys as st sends them without keypad transmit, and as xterm does, give the same
// line; an Esc sent as Alt before a key is no Esc that clears the line.
TEST_F(LineInputScreen, EditingKeysInEachTerminalsForms) {
  // One key sequence as a terminal sends it, with the line it must give. Each string is sent as a
  // separate arrival.
  struct Form {
    const char* name;
    std::vector<std::string> keys;
    Bytes line;
  };
  // The expected lines tell the possible mistakes apart. Insert gives "Xabc" where overwriting
  // would give "Xbc". In the Alt rows an Esc that cleared the line would leave "c", and a plain
  // Home would give "cb".
  const Form forms[] = {
      {"Del (xterm)", {"abc", "\x1b[H", "\x1b[3~"}, "bc"},
      {"Del (st)", {"abc", "\x1b[H", "\x1b[P"}, "bc"},
      {"Ctrl+End (xterm)", {"abcdef", "\x1b[H", "\x1b[C", "\x1b[1;5F"}, "a"},
      {"Ctrl+End (st)", {"abcdef", "\x1b[H", "\x1b[C", "\x1b[J"}, "a"},
      {"Ins then a letter (xterm)", {"abc", "\x1b[H", "\x1b[2~", "X"}, "Xabc"},
      {"Ins then a letter (st)", {"abc", "\x1b[H", "\x1b[4h", "X"}, "Xabc"},
      {"Alt+F1 (Esc prefix)", {"ab", "\x1b\x1bOP", "c"}, "abc"},
      {"Alt+Home (Esc prefix)", {"ab", "\x1b\x1b[1~", "c"}, "abc"},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    // Each form gets its own terminal and console, so no text, mode or unread key carries over
    // from the form before.
    VirtualTerminal terminal;
    Console line_console(terminal, terminal, ::testing::TempDir());
    line_console.start();
    line_console.screen().set_position(2, 1);
    for (const std::string& key : form.keys)
      terminal.type(key).wait(std::chrono::milliseconds(1));
    terminal.type("\r");
    const Bytes line = input_line(line_console);
    EXPECT_EQ(line, form.line);
  }
}

struct BreakCase {
  const char* name;
  const char* key;
};

// `LineInputScreen` is already a GoogleTest fixture, so the parameter comes in through
// `WithParamInterface`; `TestWithParam` would bring in a second `Test` base.
class LineInputBreak : public LineInputScreen, public ::testing::WithParamInterface<BreakCase> {};

TEST_P(LineInputBreak, EndsTheProgram) {
  screen().set_position(10, 1);
  // The "x" answers "Hit any key to return to system". It is sent a second later so that it
  // arrives as a separate key after the break.
  vt.type(std::string("abc") + GetParam().key).wait_seconds(1).type("x");
  EXPECT_THROW(run(), ProgramEnd);
  EXPECT_EQ(row_of(screen(), 10), row_with("? abc*Break*"));
  EXPECT_EQ(row_of(screen(), 11), row_with("Hit any key to return to system"));
  // The script is used up only if the "x" was read as well, so the program end did wait for a key.
  EXPECT_TRUE(vt.script_done());
}

INSTANTIATE_TEST_SUITE_P(Keys, LineInputBreak,
                         ::testing::Values(BreakCase{"ctrl_c", "\x03"},
                                           BreakCase{"ctrl_break", "\x1b\x03"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LineInputScreen, BreakPutsTheCursorAtTheEndOfTheText) {
  screen().set_position(10, 1);
  // Home puts the cursor on the "a". Written from there, "*Break*" would cover the typed text, so
  // the cursor has to go to the end of the text first.
  vt.type("abc").type("\x1b[H").type("\x03").wait_seconds(1).type("x");
  EXPECT_THROW(run(), ProgramEnd);
  EXPECT_EQ(row_of(screen(), 10), row_with("? abc*Break*"));
}

}  // namespace
}  // namespace quillbox
