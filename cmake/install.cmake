# Where `cmake --install` puts the two programs, their manual pages and the README. The test
# programs and test drivers have no install rules, so they stay in the build tree.
include(GNUInstallDirs)

install(TARGETS quarneld RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/man/quarneld.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(TARGETS fosmirte RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/man/fosmirte.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
