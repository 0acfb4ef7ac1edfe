# SPDX-License-Identifier: MIT
# run-checks: one command that runs every installed check program, and
# verify_logjson over every installed fixture (see verify_logjson.cmake),
# and reports in TAP.  It lies beside the programs and finds the fixtures
# from there, through the path from the one directory to the other: both
# are under the install prefix, so the path is relative and an install
# with `cmake --install --prefix` (or moved as a whole) keeps working.  An
# absolute datadir or libexecdir has no such path; the full one is used.
if(IS_ABSOLUTE "${CMAKE_INSTALL_DATADIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_LIBEXECDIR}")
  set(RUN_CHECKS_DATA "${CMAKE_INSTALL_FULL_DATADIR}/vesk/checks")
else()
  file(RELATIVE_PATH RUN_CHECKS_DATA "/${CMAKE_INSTALL_LIBEXECDIR}/vesk"
       "/${VESK_CHECKS_DATA_DIR}")
endif()
configure_file(run-checks.in ${CMAKE_CURRENT_BINARY_DIR}/run-checks @ONLY)
install(PROGRAMS ${CMAKE_CURRENT_BINARY_DIR}/run-checks
        DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/vesk COMPONENT runtime)
