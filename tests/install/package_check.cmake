# The Debian package that cpack makes of this build, made under the strictest and the loosest
# umask: its folders 0755, its files 0644 and the program 0755 either way, and lintian finds no
# error and no warning in it. Lintian's own temporary files go to the package folder, not /tmp.
# Skipped (the output says "lintian not found") where lintian is missing; scripts/test installs
# it.
# Run as: cmake -DCPACK=... -DBUILD_DIR=... -DPACKAGE_DIR=... -P package_check.cmake
cmake_minimum_required(VERSION 3.20)
find_program(LINTIAN lintian)
if(NOT LINTIAN)
  message(STATUS "lintian not found: the package is not checked")
  return()
endif()
find_program(DPKG_DEB dpkg-deb REQUIRED)

# The package made under `mask`, in PACKAGE_DIR/<mask>; its path in `result`.
function(make_package mask result)
  set(dir "${PACKAGE_DIR}/umask-${mask}")
  file(REMOVE_RECURSE "${dir}")
  execute_process(COMMAND sh -c "umask ${mask} && exec \"$@\"" sh
                          "${CPACK}" --config "${BUILD_DIR}/CPackConfig.cmake" -B "${dir}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  file(GLOB packages "${dir}/*.deb")
  list(LENGTH packages count)
  if(NOT status EQUAL 0 OR NOT count EQUAL 1)
    message(FATAL_ERROR "cpack under umask ${mask} made ${count} packages (status ${status}):\n${output}")
  endif()
  set(${result} "${packages}" PARENT_SCOPE)
endfunction()

# Every member's mode as `dpkg-deb -c` shows it: folders rwxr-xr-x, the program rwxr-xr-x,
# every other file rw-r--r--.
function(check_modes package mask)
  execute_process(COMMAND "${DPKG_DEB}" -c "${package}" OUTPUT_VARIABLE listing
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-deb -c ${package} failed (${status})")
  endif()
  string(REGEX REPLACE "\n$" "" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(wrong "")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "^[^ ]+" mode "${line}")
    string(REGEX MATCH "[^ ]+$" name "${line}")
    if(mode MATCHES "^d")
      set(want "drwxr-xr-x")
    elseif(name STREQUAL "./usr/bin/quillbox")
      set(want "-rwxr-xr-x")
    else()
      set(want "-rw-r--r--")
    endif()
    if(NOT mode STREQUAL want)
      string(APPEND wrong "  ${mode} (not ${want}) ${name}\n")
    endif()
  endforeach()
  if(wrong)
    message(FATAL_ERROR "made under umask ${mask}, ${package} holds:\n${wrong}")
  endif()
endfunction()

foreach(mask 000 077)
  make_package(${mask} package)
  check_modes("${package}" ${mask})
endforeach()

set(lintian_tmp "${PACKAGE_DIR}/lintian-tmp")
file(REMOVE_RECURSE "${lintian_tmp}")
file(MAKE_DIRECTORY "${lintian_tmp}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "TMPDIR=${lintian_tmp}"
                        "${LINTIAN}" --fail-on error,warning ${package}
                RESULT_VARIABLE status OUTPUT_VARIABLE findings)
file(REMOVE_RECURSE "${lintian_tmp}")
if(NOT status EQUAL 0 OR findings MATCHES "(^|\n)[EW]: ")
  message(FATAL_ERROR "lintian finds fault with ${package} (${status}):\n${findings}")
endif()
message(STATUS "lintian: ${package} is clean")
