// Planted on purpose: a source of the console that includes the sealing layer, which stands
// above it. The build must refuse it (tests/CMakeLists.txt builds it with the console's roots).
#include "lock/sealed_files.h"

int planted_console_includes_lock() {
  return 0;
}
