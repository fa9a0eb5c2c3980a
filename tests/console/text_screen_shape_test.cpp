// TextScreen::set_shape, the screens' cursor parking, against place_cursor with the start and
// stop lines alone: the same cursor afterwards from every state, the same refusals.
#include <gtest/gtest.h>

#include <functional>

#include "console/run_error.h"
#include "console/text_screen.h"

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

}  // namespace
}  // namespace quillbox
