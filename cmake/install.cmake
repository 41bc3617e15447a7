# Where `cmake --install` puts the two programs, their manual pages, the users' README, the
# copyright and the changelog. The test programs and test drivers have no install rules, so they
# stay in the build tree.
include(GNUInstallDirs)

# The manual pages, the README and the changelog are installed compressed with `gzip -9n`, as
# Debian's policy asks of documents over 4 KB, which keeps no name and no time stamp, so that two
# builds of one tree give the same bytes.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(document_dir ${PROJECT_BINARY_DIR}/documents)
# The changelog names the maintainer of the builder's environment, read again at every build
# (cmake/maintainer.cmake).
add_custom_target(changelog_text
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in
            -DOUTPUT=${document_dir}/changelog -DPROJECT_VERSION=${PROJECT_VERSION}
            -P ${PROJECT_SOURCE_DIR}/cmake/write_changelog.cmake
    BYPRODUCTS ${document_dir}/changelog
    VERBATIM)
set(compressed_documents "")
foreach(source IN ITEMS ${PROJECT_SOURCE_DIR}/man/quarneld.1 ${PROJECT_SOURCE_DIR}/man/fosmirte.1
                        ${PROJECT_SOURCE_DIR}/README.md ${document_dir}/changelog)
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
add_dependencies(compressed_documents changelog_text)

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
install(FILES ${document_dir}/README.md.gz ${PROJECT_SOURCE_DIR}/cmake/debian/copyright
              ${document_dir}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
