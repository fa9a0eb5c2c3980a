# Compiler warnings for the program's own targets, applied target by target so that GoogleTest
# and the system headers keep their own. QUILLBOX_WERROR makes them errors for developers and CI;
# a user's build with a newer compiler only warns.
option(QUILLBOX_WERROR "Treat compiler warnings as errors in the project's own targets" OFF)

function(quillbox_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(QUILLBOX_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  # GCC 12 with optimisation warns of an overlapping copy inside the standard library wherever a
  # string literal is put before a std::string ("'" + name): GCC's bug 105329, gone in GCC 13.
  # The warning is off there, so that a Release build with warnings as errors passes.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
endfunction()
