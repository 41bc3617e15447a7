# Where `cmake --install` puts the two programs, their manual pages, the README, the copyright and
# the changelog. The test programs and test drivers have no install rules, so they stay in the
# build tree.
include(GNUInstallDirs)

# The maintainer, named in the changelog and in the Debian package, is whoever builds it:
# PACKAGE_MAINTAINER when given, else the DEBFULLNAME and DEBEMAIL of the builder's environment, else the project's own address.
set(default_maintainer "QUARNELD and FOSMIRTE maintainers <maintainers@example.invalid>")
if(DEFINED ENV{DEBFULLNAME} AND DEFINED ENV{DEBEMAIL} AND NOT "$ENV{DEBEMAIL}" STREQUAL "")
    set(default_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
endif()
set(PACKAGE_MAINTAINER "${default_maintainer}" CACHE STRING "Maintainer field of the Debian package")

# The manual pages and the changelog are installed compressed with `gzip -9n`, which keeps no
# name and no time stamp, so that two builds of one tree give the same bytes.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(document_dir ${PROJECT_BINARY_DIR}/documents)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${document_dir}/changelog @ONLY)
set(compressed_documents "")
foreach(source IN ITEMS ${PROJECT_SOURCE_DIR}/man/quarneld.1 ${PROJECT_SOURCE_DIR}/man/fosmirte.1
                        ${document_dir}/changelog)
    get_filename_component(name ${source} NAME)
    add_custom_command(OUTPUT ${document_dir}/${name}.gz
        COMMAND ${CMAKE_COMMAND} -E copy ${source} ${document_dir}/${name}.plain
        COMMAND ${GZIP_PROGRAM} -9n -f ${document_dir}/${name}.plain
        COMMAND ${CMAKE_COMMAND} -E rename ${document_dir}/${name}.plain.gz ${document_dir}/${name}.gz
        DEPENDS ${source}
        VERBATIM)
    list(APPEND compressed_documents ${document_dir}/${name}.gz)
endforeach()
add_custom_target(compressed_documents ALL DEPENDS ${compressed_documents})

# Removes the compiler's .comment section from an installed program when the install strips.
function(install_without_comment program)
    install(CODE "
        if(CMAKE_INSTALL_DO_STRIP)
            execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\"
                COMMAND_ERROR_IS_FATAL ANY)
        endif()")
endfunction()

install(TARGETS quarneld RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install_without_comment(quarneld)
install(FILES ${document_dir}/quarneld.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(TARGETS fosmirte RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install_without_comment(fosmirte)
install(FILES ${document_dir}/fosmirte.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/cmake/debian/copyright
              ${document_dir}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
