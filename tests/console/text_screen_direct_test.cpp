// TextScreen's direct operations against the general ones they stand for: set_shape (the
// screens' cursor parking) against place_cursor with the start and stop lines alone, print_byte
// (the replay) against print_text of a one-byte text. The same screen afterwards from every state
// and the same refusals.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string_view>

#include "basics/run_error.h"
#include "text/text_screen.h"

namespace quillbox {
namespace {

// The cursor's whole state as the model keeps it.
struct CursorState {
  int row, column, start, stop;
  bool visible;
  DisplayCursor shown;
  bool operator==(const CursorState&) const = default;
};

CursorState state_of(const TextScreen& s) {
  return {s.row(),        s.column(),         s.shape_start(),
          s.shape_stop(), s.cursor_visible(), s.display_cursor()};
}

// Screens in the states the key loops meet.
const std::function<void(TextScreen&)> kStates[] = {
    [](TextScreen&) {},
    [](TextScreen& s) {
      s.place_cursor(4, 80);
      s.print_text("Z");  // a pending wrap
    },
    [](TextScreen& s) { s.place_cursor(Arg{}, Arg{}, 1, 0, 7); },  // the editor's shown cursor
    [](TextScreen& s) {
      s.view_rows(1, 21);
      s.place_cursor(25, 3, 1, 3, 5);
    },
};

TEST(TextScreenShape, SetsWhatPlaceCursorWithTheShapeAloneSets) {
  const int shapes[][2] = {{15, 15}, {0, 7}, {7, 7}, {31, 0}, {0, 31}};
  for (const auto& prepare : kStates) {
    for (const auto& shape : shapes) {
      SCOPED_TRACE(::testing::Message() << shape[0] << " to " << shape[1]);
      TextScreen direct, general;
      prepare(direct);
      prepare(general);
      direct.set_shape(shape[0], shape[1]);
      general.place_cursor(Arg{}, Arg{}, Arg{}, shape[0], shape[1]);
      EXPECT_EQ(state_of(direct), state_of(general));
    }
  }
}

TEST(TextScreenShape, RefusedLinesRaise5AndChangeNothing) {
  const int shapes[][2] = {{32, 32}, {15, 32}, {32, 0}, {-1, 7}, {0, -1}};
  for (const auto& prepare : kStates) {
    for (const auto& shape : shapes) {
      SCOPED_TRACE(::testing::Message() << shape[0] << " to " << shape[1]);
      TextScreen s;
      prepare(s);
      const CursorState before = state_of(s);
      int number = 0;
      try {
        s.set_shape(shape[0], shape[1]);
      } catch (const RunError& e) {
        number = e.number();
      }
      EXPECT_EQ(number, err::illegal_function_call);
      EXPECT_EQ(state_of(s), before);
    }
  }
}

// The whole screen: every cell, the cursor, the bells rung.
void expect_same_screen(TextScreen& a, TextScreen& b) {
  for (int r = 1; r <= TextScreen::kRows; ++r) {
    for (int c = 1; c <= TextScreen::kColumns; ++c) {
      ASSERT_EQ(a.cell(r, c), b.cell(r, c)) << "row " << r << " column " << c;
    }
  }
  EXPECT_EQ(state_of(a), state_of(b));
  EXPECT_EQ(a.take_bells(), b.take_bells());
}

// Cursor places where the printing rules differ: room on the row, the last column, a pending
// wrap inside the view, on its bottom row and on row 25 below it.
const std::function<void(TextScreen&)> kPrintStates[] = {
    [](TextScreen& s) { s.place_cursor(3, 5); },
    [](TextScreen& s) { s.place_cursor(7, 79); },
    [](TextScreen& s) { s.place_cursor(7, 80); },
    [](TextScreen& s) {
      s.place_cursor(7, 80);
      s.print_text("w");
    },
    [](TextScreen& s) {
      s.place_cursor(24, 80);
      s.print_text("w");
    },
    [](TextScreen& s) {
      s.view_rows(1, 21);
      s.place_cursor(21, 1);
    },
    [](TextScreen& s) {
      s.view_rows(1, 21);
      s.place_cursor(25, 80);
      s.print_text("w");
    },
    [](TextScreen& s) { s.place_cursor(1, 1); },
};

TEST(TextScreenPrintByte, PrintsWhatPrintTextOfTheOneByteTextPrints) {
  for (std::size_t state = 0; state < std::size(kPrintStates); ++state) {
    for (int byte = 0; byte < 256; ++byte) {
      SCOPED_TRACE(::testing::Message() << "state " << state << ", byte " << byte);
      TextScreen direct, general;
      for (TextScreen* s : {&direct, &general}) {
        s->set_colors(12, 0);
        s->print_text("some text on the first row");
        s->set_colors(3, 11);
        kPrintStates[state](*s);
      }
      const char text = static_cast<char>(byte);
      direct.print_byte(static_cast<std::uint8_t>(byte));
      general.print_text(std::string_view(&text, 1));
      expect_same_screen(direct, general);
    }
  }
}

}  // namespace
}  // namespace quillbox
