# The Debian package, built by `cpack -G DEB` in a build tree (or by the
# package workflow preset). It holds what `cmake --install` installs.
set(CPACK_PACKAGE_NAME zun)
set(CPACK_PACKAGE_VENDOR "The Zun developers")
set(ZUN_MAINTAINER "Zun maintainers <maintainers@zun.invalid>" CACHE STRING
  "Name and e-mail address of the package's maintainer")
set(CPACK_PACKAGE_CONTACT "${ZUN_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "assembler, emulator and viewer for RedCode warriors")
set(CPACK_PACKAGE_DESCRIPTION
  "RedCode programs (warriors) fight one another in a shared circular memory.
This package holds the console tools to write, run and inspect them: Zunasm
assembles RedCode source into object and map files, Zunak runs a program
alone or a match of two programs over many rounds, Zunlis lists an
object program with its labels, Zuntour plays tournaments, Zunopt tunes a
warrior's constants against a benchmark, Zunwatch replays
one round as a page to open in a browser and as a picture of the core, Zundbg
steps through a round forwards and backwards, and Zunhill serves a king-of-the-hill with a web page, a database and replays. Manual pages, bash completion and sample
programs are included.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies are those of the shared libraries that the tools link
# (found by dpkg-shlibdeps), nothing more.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion, man-db")

include(CPack)
