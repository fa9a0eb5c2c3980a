# Installs the build into a fresh prefix and checks what arrives: the program, which answers
# --version, and its manual page, which holds every section and renders without a warning.
# Run as: cmake -DBUILD_DIR=... -DPREFIX=... -DVERSION=... -P install_check.cmake
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}):\n${output}")
endif()

set(program "${PREFIX}/bin/quillbox")
set(page "${PREFIX}/share/man/man1/quillbox.1")
if(NOT EXISTS "${program}" OR IS_DIRECTORY "${program}")
  message(FATAL_ERROR "not installed: ${program}\n${output}")
endif()
if(NOT EXISTS "${page}")
  message(FATAL_ERROR "not installed: ${page}\n${output}")
endif()

execute_process(COMMAND "${program}" --version RESULT_VARIABLE status OUTPUT_VARIABLE answer)
if(NOT status EQUAL 0 OR NOT answer STREQUAL "quillbox ${VERSION}\n")
  message(FATAL_ERROR "${program} --version gave status ${status} and '${answer}'")
endif()

# The page as roff: the header first after the comments, then its sections.
file(READ "${page}" text)
string(REGEX REPLACE "^(\\.\\\\\"[^\n]*\n)+" "" text "${text}")
if(NOT text MATCHES "^\\.TH QUILLBOX 1 [^\n]*\"quillbox ${VERSION}\"")
  message(FATAL_ERROR "the page does not open with its .TH line")
endif()
foreach(section NAME SYNOPSIS DESCRIPTION OPTIONS KEYS FILES TERMINAL "EXIT STATUS")
  string(FIND "${text}" "\n.SH ${section}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the page has no section ${section}")
  endif()
endforeach()

find_program(GROFF groff)
if(GROFF)
  execute_process(COMMAND "${GROFF}" -man -ww -z "${page}"
                  RESULT_VARIABLE status ERROR_VARIABLE warnings)
  if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "groff finds fault with the page (${status}):\n${warnings}")
  endif()
else()
  message(STATUS "groff not found: the page is checked as text only")
endif()
