# What `cmake --install` puts under its prefix: bin/quillbox, its manual page
# share/man/man1/quillbox.1.gz, and share/doc/quillbox/ with the copyright file and the changelog.
# `cpack` in the build folder makes a Debian package of the same files (packaging/ holds the
# copyright file and the changelog in the forms Debian reads).
include(GNUInstallDirs)

set(QUILLBOX_CONTACT "Quillbox Diary Developers <quillbox@example.org>")

# The changelog's newest entry is this version: a new version needs its entry.
file(STRINGS packaging/changelog newest LIMIT_COUNT 1)
if(NOT newest MATCHES "^quillbox \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog starts with '${newest}', not version ${PROJECT_VERSION}")
endif()

# The page and the changelog are installed gzipped at the highest level and without a time stamp,
# so that the same sources give the same package.
find_program(QUILLBOX_GZIP gzip REQUIRED)
configure_file(man/quillbox.1.in "${PROJECT_BINARY_DIR}/quillbox.1" @ONLY)
function(quillbox_gzip source name)  # makes ${PROJECT_BINARY_DIR}/${name}.gz
  set(plain "${PROJECT_BINARY_DIR}/${name}")
  add_custom_command(OUTPUT "${plain}.gz"
    COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${source}" "${plain}"
    COMMAND "${QUILLBOX_GZIP}" -9 -n -k -f "${plain}"
    DEPENDS "${source}" VERBATIM)
endfunction()
quillbox_gzip("${PROJECT_BINARY_DIR}/quillbox.1" quillbox.1)
quillbox_gzip("${PROJECT_SOURCE_DIR}/packaging/changelog" changelog)
add_custom_target(quillbox_install_files ALL
  DEPENDS "${PROJECT_BINARY_DIR}/quillbox.1.gz" "${PROJECT_BINARY_DIR}/changelog.gz")

# Folders made 0755 where the umask allows it (install() gives the files their own modes: 0644,
# and 0755 for the program); a package's folders are made 0755 whatever the umask (below).
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(TARGETS quillbox RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${PROJECT_BINARY_DIR}/quillbox.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES packaging/copyright "${PROJECT_BINARY_DIR}/changelog.gz"
        DESTINATION "${CMAKE_INSTALL_DOCDIR}")

set(CPACK_PACKAGE_NAME quillbox)
set(CPACK_PACKAGE_CONTACT "${QUILLBOX_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUILLBOX_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "diary on the 80x25 colour text screen of a PC, in the terminal")
set(CPACK_PACKAGE_DESCRIPTION [[
Pick a day (today by default) and type free text for it: every keystroke is
stored as typed, Backspace included. Read a day back page by page as a replay
of the typing, step on to the next day, or list every date on file.

The diary keeps its files, plain text in the PC's code page 437, in the
directory it is started from. quillbox export writes days out as text or JSON
and quillbox search finds the lines that hold a text, both from the command
line. It runs in any terminal of at least 80x25 with 16 colours.]])
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/packaging/staged_modes.cmake")
include(CPack)
