# Run at every build (cmake -P): writes the changelog with the maintainer of the builder's
# environment. configure_file leaves the file untouched when nothing changed, so the compressed
# changelog is only made again when the maintainer or the changelog did change.
#   cmake -DSOURCE=changelog.in -DOUTPUT=changelog -DPROJECT_VERSION=1.0.0 -P write_changelog.cmake
include(${CMAKE_CURRENT_LIST_DIR}/maintainer.cmake)
read_package_maintainer(PACKAGE_MAINTAINER)
configure_file(${SOURCE} ${OUTPUT} @ONLY)
