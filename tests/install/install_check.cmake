# Installs the build into a fresh prefix and checks what arrives: the program, which answers
# --version, its manual page (gzipped), which holds every section and renders without a warning,
# and the copyright file and changelog beside them.
# Run as: cmake -DBUILD_DIR=... -DPREFIX=... -DVERSION=... -P install_check.cmake
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}):\n${output}")
endif()

set(program "${PREFIX}/bin/quillbox")
set(page_gz "${PREFIX}/share/man/man1/quillbox.1.gz")
set(docs "${PREFIX}/share/doc/quillbox")
if(NOT EXISTS "${program}" OR IS_DIRECTORY "${program}")
  message(FATAL_ERROR "not installed: ${program}\n${output}")
endif()
foreach(file "${page_gz}" "${docs}/copyright" "${docs}/changelog.gz")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "not installed: ${file}\n${output}")
  endif()
endforeach()

execute_process(COMMAND "${program}" --version RESULT_VARIABLE status OUTPUT_VARIABLE answer)
if(NOT status EQUAL 0 OR NOT answer STREQUAL "quillbox ${VERSION}\n")
  message(FATAL_ERROR "${program} --version gave status ${status} and '${answer}'")
endif()

# The page as roff: the header first after the comments, then its sections.
set(page "${PREFIX}/quillbox.1")
execute_process(COMMAND gzip -d -c "${page_gz}" OUTPUT_FILE "${page}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip cannot read ${page_gz} (${status})")
endif()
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
