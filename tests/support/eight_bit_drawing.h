// A screen as a terminal that does not take UTF-8 shows it: box lines from the DEC set, Latin-1
// or ASCII stand-ins for the rest.
#pragma once

#include <string>

#include "support/screen_emulator.h"
#include "terminal/renderer.h"
#include "text/text_screen.h"

namespace quillbox::support {

// A Latin-1 (else an ASCII) terminal after `screen` is drawn on it from nothing and the
// terminal is given back.
inline ScreenEmulator drawn_on_eight_bit_terminal(TextScreen& screen, bool latin1) {
  RenderOptions options;
  options.utf8 = false;
  options.latin1 = latin1;
  Renderer renderer;
  renderer.set_options(options);
  renderer.invalidate();
  std::string out;
  renderer.render(screen, out);
  ScreenEmulator term;
  term.set_encoding(latin1 ? ScreenEmulator::Encoding::latin1 : ScreenEmulator::Encoding::ascii);
  term.feed(out);
  term.feed(renderer.restore_sequence());
  return term;
}

}  // namespace quillbox::support
