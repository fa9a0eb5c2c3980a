# The Debian package that cpack makes of this build, as lintian reads it: no error and no
# warning. Skipped (the output says "lintian not found") where lintian is missing; scripts/test
# installs it.
# Run as: cmake -DCPACK=... -DBUILD_DIR=... -DPACKAGE_DIR=... -P package_check.cmake
cmake_minimum_required(VERSION 3.20)
find_program(LINTIAN lintian)
if(NOT LINTIAN)
  message(STATUS "lintian not found: the package is not checked")
  return()
endif()
file(REMOVE_RECURSE "${PACKAGE_DIR}")
execute_process(COMMAND "${CPACK}" --config "${BUILD_DIR}/CPackConfig.cmake" -B "${PACKAGE_DIR}"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
file(GLOB packages "${PACKAGE_DIR}/*.deb")
list(LENGTH packages count)
if(NOT status EQUAL 0 OR NOT count EQUAL 1)
  message(FATAL_ERROR "cpack made ${count} packages (status ${status}):\n${output}")
endif()
execute_process(COMMAND "${LINTIAN}" --fail-on error,warning ${packages}
                RESULT_VARIABLE status OUTPUT_VARIABLE findings)
if(NOT status EQUAL 0 OR findings MATCHES "(^|\n)[EW]: ")
  message(FATAL_ERROR "lintian finds fault with ${packages} (${status}):\n${findings}")
endif()
message(STATUS "lintian: ${packages} is clean")
