// Planted on purpose: a source of the store that includes a header of the screens, its sibling.
// The build must refuse it (tests/CMakeLists.txt builds it with the store's include roots).
#include "screens/palette.h"

int planted_store_includes_screens() {
  return quillbox::kRed;
}
