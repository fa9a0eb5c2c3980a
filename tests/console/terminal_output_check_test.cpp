// The output fuzzers' check: what the renderer and the console's ends send passes, and any
// other sequence, control byte or character the terminal would not show as text is caught.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "../../fuzz/terminal_output_check.h"
#include "terminal/renderer.h"
#include "terminal/terminal_modes.h"

namespace quillbox {
namespace {

// Runs real renderer and mode output through the fuzzers' check, then feeds it sequences it must
// catch. `check_terminal_output` ends the process when it meets something not allowed, so the
// passing tests need no expectations: reaching their end is the proof. What is allowed depends on
// the character set handed in with the bytes.
TEST(TerminalOutputCheck, PassesWhatTheRendererSendsInEveryDrawing) {
  for (int drawing = 0; drawing < 3; ++drawing) {
    RenderOptions options;
    options.utf8 = drawing == 0;
    options.latin1 = drawing == 1;
    options.synchronized = true;
    const OutputText text = drawing == 0   ? OutputText::utf8
                            : drawing == 1 ? OutputText::latin1
                                           : OutputText::ascii;
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    TextScreen screen;
    // One renderer serves all 50 frames, so later frames are drawn from the state that earlier
    // ones left.
    Renderer renderer;
    renderer.set_options(options);
    renderer.invalidate();
    for (int frames = 0; frames < 50; ++frames) {
      std::string bytes(60, ' ');
      // Bytes from the whole range 0 to 255 are printed, control codes included, so the renderer
      // must turn each into something the terminal shows as text.
      for (char& c : bytes)
        c = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(rng));
      // The colour pairs repeat after 32 frames, so 50 frames go through all of them, including
      // equal ones such as 3 on 3.
      screen.set_colors(frames % 32, frames % 16);
      screen.print_line(bytes);
      screen.place_cursor({}, {}, frames % 2, frames % 16, {});
      std::string out;
      renderer.render(screen, out);
      check_terminal_output(out, text);
    }
    check_terminal_output(
        "\x1b[12;5H\x1b[<u" + renderer.restore_sequence() + Renderer::cursor_style_sequence(2),
        text);
  }
}

TEST(TerminalOutputCheck, PassesTheModesAndQueriesInEveryDrawing) {
  for (const OutputText text : {OutputText::utf8, OutputText::latin1, OutputText::ascii}) {
    TerminalModes modes;
    // The same object goes through the calls in turn, so the enter and leave bytes are taken after
    // the kitty reply has been handled.
    check_terminal_output(modes.start_bytes(), text);
    check_terminal_output(modes.on_kitty_flags(), text);
    check_terminal_output(modes.enter_bytes() + modes.leave_bytes(), text);
    check_terminal_output(TerminalModes::cursor_position(25, 80), text);
    // This passes as a whole, though a lone CAN or DECSCA 0 is caught in the cases below.
    check_terminal_output(TerminalModes().stray_controls_end(), text);
  }
}

TEST(TerminalOutputCheckDeathTest, CatchesWhatTheRendererNeverSends) {
  struct Case {
    const char* what;
    std::string bytes;
    OutputText text;
  };
  // Some bytes are wrong only for their character set: 0xE9 is é in Latin-1 but nothing in ASCII.
  // The reset is split into two literals because "\x1bc" would be read as one hex escape.
  const Case cases[] = {
      {"a query", "\x1b[5n", OutputText::utf8},
      {"modifyOtherKeys 1", "\x1b[>4;1m", OutputText::utf8},
      {"a mode saved alone", "\x1b[?2004s", OutputText::utf8},
      {"another setting requested", "\x1bP$qm\x1b\\", OutputText::utf8},
      {"a no-break space shown on an ASCII terminal", "\xc2\xa0", OutputText::ascii},
      {"another screen", "\x1b[?1049h", OutputText::utf8},
      {"a window title", "\x1b]0;x\a", OutputText::utf8},
      {"a reset",
       "\x1b"
       "c",
       OutputText::utf8},
      {"a cut-short sequence", "\x1b[12;", OutputText::utf8},
      {"CSI as UTF-8", "\xc2\x9b", OutputText::utf8},
      {"NEL as UTF-8", "\xc2\x85", OutputText::utf8},
      {"DEL", "\x7f", OutputText::utf8},
      {"a control byte", "\x0e", OutputText::utf8},
      {"CAN alone", "\x18", OutputText::utf8},
      {"CAN before another sequence", "\x18\x1b[2J", OutputText::utf8},
      {"DECSCA protecting", "\x18\x1b\\\x1b[1\"q", OutputText::utf8},
      {"DECSCA 0 alone", "\x1b[0\"q", OutputText::utf8},
      {"an overlong slash", "\xc0\xaf", OutputText::utf8},
      {"a lone continuation byte", "\x80", OutputText::utf8},
      {"a surrogate", "\xed\xa0\x80", OutputText::utf8},
      {"a raw CSI on a Latin-1 terminal", "\x9b", OutputText::latin1},
      {"Latin-1 on an ASCII terminal", "\xe9", OutputText::ascii},
  };
  for (const Case& c : cases) {
    // Each check dies in a child process, so the loop goes on to the next case.
    EXPECT_DEATH(check_terminal_output(c.bytes, c.text), "") << c.what;
  }
}

}  // namespace
}  // namespace quillbox
