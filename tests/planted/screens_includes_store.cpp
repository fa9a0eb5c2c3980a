// Planted on purpose: a source of the screens that includes a header of the store, its sibling.
// The build must refuse it (tests/CMakeLists.txt builds it with the screens' include roots).
#include "store/diary_names.h"

int planted_screens_includes_store() {
  return 0;
}
