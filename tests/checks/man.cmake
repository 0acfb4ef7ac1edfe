# SPDX-License-Identifier: MIT
# The manual pages as this build configured them (man/), linted by a real
# formatter: a warning (a broken macro, a missing section) fails the test.
vesk_add_tool_test(man_pages_lint PACKAGE mandoc WITHOUT "the manual pages are not linted"
                   COMMAND mandoc -T lint -W warning ${VESK_MAN_PAGES})

# The pages' footer names the version being built.
add_test(NAME man_pages_version
  COMMAND ${CMAKE_COMMAND} -DVERSION=${PROJECT_VERSION} -DMAN_DIR=${VESK_MAN_DIR}
          -P ${PROJECT_SOURCE_DIR}/cmake/check_man_version.cmake)
set_tests_properties(man_pages_version PROPERTIES LABELS unit)

# The pages name where this build installs and what it starts (and, built
# for Android, which has no /tmp, the TMPDIR that run-checks needs).
set(man_tmpdir "")
if(CMAKE_SYSTEM_NAME STREQUAL "Android")
  set(man_tmpdir ${CMAKE_INSTALL_PREFIX}/tmp)
endif()
add_test(NAME man_pages_paths
  COMMAND ${CMAKE_COMMAND} -DMAN_DIR=${VESK_MAN_DIR} -DTMPDIR=${man_tmpdir}
          -DLIBEXEC_DIR=${CMAKE_INSTALL_FULL_LIBEXECDIR}/vesk
          -DCHECKS_DIR=${CMAKE_INSTALL_FULL_DATADIR}/vesk/checks
          -DPKGLIB_DIR=${VESK_FULL_PKGLIBDIR}
          -DTRUE_COMMAND=${VESK_TRUE_COMMAND}
          -P ${PROJECT_SOURCE_DIR}/cmake/check_man_paths.cmake)
set_tests_properties(man_pages_paths PROPERTIES LABELS unit)
