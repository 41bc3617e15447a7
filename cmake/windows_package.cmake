# The Windows package: dosprograms-VERSION-win64.zip with both programs, the users' README and
# the licence, made by `cmake --build build-win64 --target windows_package`. Two builds give the
# same bytes: the programs carry no time stamp (--no-insert-timestamp), and the zip holds its
# entries in a fixed order with the time stamps of SOURCE_DATE_EPOCH.
set(windows_package_name dosprograms-${PROJECT_VERSION}-win64)
set(windows_package_file ${PROJECT_BINARY_DIR}/${windows_package_name}.zip)
add_custom_command(OUTPUT ${windows_package_file}
    COMMAND ${CMAKE_COMMAND} -DZIP_FILE=${windows_package_file} -DFOLDER=${windows_package_name}
            -DSTAGING=${PROJECT_BINARY_DIR}/windows_package
            "-DFILES=$<TARGET_FILE:quarneld>|$<TARGET_FILE:fosmirte>|${PROJECT_SOURCE_DIR}/README.md|${PROJECT_SOURCE_DIR}/LICENSE"
            -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
            -P ${PROJECT_SOURCE_DIR}/cmake/make_windows_zip.cmake
    DEPENDS quarneld fosmirte ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
            ${PROJECT_SOURCE_DIR}/cmake/make_windows_zip.cmake
    VERBATIM)
add_custom_target(windows_package DEPENDS ${windows_package_file})
