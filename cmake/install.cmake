# What `cmake --install` puts under its prefix: bin/quillbox and its manual page,
# share/man/man1/quillbox.1. `cpack -G DEB` in the build folder makes a Debian package of both.
include(GNUInstallDirs)

configure_file(man/quillbox.1.in "${PROJECT_BINARY_DIR}/quillbox.1" @ONLY)
install(TARGETS quillbox RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${PROJECT_BINARY_DIR}/quillbox.1" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

set(CPACK_PACKAGE_NAME quillbox)
set(CPACK_PACKAGE_CONTACT "Quillbox Diary maintainers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "A diary on the 80x25 colour text screen of a PC, in the terminal")
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
include(CPack)
