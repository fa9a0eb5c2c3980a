# Compiler warnings for the program's own targets, applied target by target so that GoogleTest
# and the system headers keep their own. QUILLBOX_WERROR makes them errors for developers and CI;
# a user's build with a newer compiler only warns.
option(QUILLBOX_WERROR "Treat compiler warnings as errors in the project's own targets" OFF)

function(quillbox_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(QUILLBOX_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
