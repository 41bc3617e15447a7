# The Debian package that `cpack -G DEB` makes in the build tree: the files of install.cmake under
# /usr, with the run-time dependencies that dpkg-shlibdeps reads from the two programs.

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the QUARNELD and FOSMIRTE authors")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "batch-collection splitter and message screen blanker")
# The extended description: each line stays under 80 columns in the control file.
set(CPACK_PACKAGE_DESCRIPTION
    "Two small console programs first made for a PC running DOS, rebuilt for Linux."
    "quarneld takes the collection file C:\\BATFILES apart into its member batch"
    "files under D:\\BATCH\\ and prints one summary line. fosmirte asks for a"
    "one-line message, then keeps the terminal dark except for that message and"
    "the clock, which jump to new places, until q or Q is pressed. Drive letters"
    "map to host directories through the environment variables DOS_DRIVE_A to"
    "DOS_DRIVE_Z. Licensed under the MIT licence.")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})

# The maintainer comes from the environment of each cpack run (cmake/maintainer.cmake).
configure_file(${PROJECT_SOURCE_DIR}/cmake/cpack_maintainer.cmake.in ${PROJECT_BINARY_DIR}/CPackMaintainer.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackMaintainer.cmake)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A cross build (cmake/cross/) makes the package of the machine it builds for.
if(CMAKE_CROSSCOMPILING AND debian_architecture)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${debian_architecture})
endif()
set(CPACK_STRIP_FILES ON)
# The description holds DOS paths with backslashes: they must reach CPack as they are written.
set(CPACK_VERBATIM_VARIABLES ON)

include(CPack)
