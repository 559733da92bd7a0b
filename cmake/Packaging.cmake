# The Debian package, made by CPack from the install rules:
#   cpack -G DEB --config build/CPackConfig.cmake -B build   (tools/package.sh)
# Its dependencies come from the libraries the programs link (dpkg-shlibdeps).

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME telvo-tools)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Telvo tools developers")
set(CPACK_PACKAGE_CONTACT "Telvo tools developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tools for the files of the Telvo offline reader")
set(CPACK_PACKAGE_DESCRIPTION
    "Six programs for a Telvo directory: telacct (connect-time accounting and\n"
    "its rates form), gifview (GIF pictures as a PC display adapter showed them),\n"
    "outxlat (KORVA outbox to Telvo replies), bookord and bookimp (the address\n"
    "book), libcut (splits a forum library catalog).")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# gifview loads SDL2 only when a window is the output (dlopen), so the
# linked libraries cannot name it: the desktop entry's window needs it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libsdl2-2.0-0")
include(CPack)
