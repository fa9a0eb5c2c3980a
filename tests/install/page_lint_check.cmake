# The manual page as mandoc's lint reads it: no warning and no error. Skipped (the output says
# "mandoc not found") where mandoc is missing; scripts/test installs it.
# Run as: cmake -DPAGE=.../quillbox.1 -P page_lint_check.cmake
cmake_minimum_required(VERSION 3.20)
find_program(MANDOC mandoc)
if(NOT MANDOC)
  message(STATUS "mandoc not found: the page is not linted")
  return()
endif()
execute_process(COMMAND "${MANDOC}" -Tlint -W warning "${PAGE}"
                RESULT_VARIABLE status OUTPUT_VARIABLE findings ERROR_VARIABLE findings)
if(NOT status EQUAL 0 OR NOT findings STREQUAL "")
  message(FATAL_ERROR "mandoc -Tlint -W warning finds fault with the page (${status}):\n${findings}")
endif()
