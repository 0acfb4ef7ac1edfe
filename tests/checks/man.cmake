# SPDX-License-Identifier: MIT
# The check programs' manual pages, linted by a real formatter: a warning
# (a broken macro, a missing section) fails the test.
file(GLOB man_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.1)
vesk_add_tool_test(man_pages_lint PACKAGE mandoc WITHOUT "the manual pages are not linted"
                   COMMAND mandoc -T lint -W warning ${man_pages})

# The pages' footer names the version being built.
add_test(NAME man_pages_version
  COMMAND ${CMAKE_COMMAND} -DVERSION=${PROJECT_VERSION} -DMAN_DIR=${PROJECT_SOURCE_DIR}/man
          -P ${PROJECT_SOURCE_DIR}/cmake/check_man_version.cmake)
set_tests_properties(man_pages_version PROPERTIES LABELS unit)
