# SPDX-License-Identifier: MIT
# The check programs' manual pages, linted by a real formatter: a warning
# (a broken macro, a missing section) fails the test.
file(GLOB man_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.1)
find_program(VESK_MANDOC mandoc)
if(VESK_MANDOC)
  add_test(NAME man_pages_lint COMMAND ${VESK_MANDOC} -T lint -W warning ${man_pages})
else()
  add_test(NAME man_pages_lint COMMAND ${CMAKE_COMMAND} -E echo
           "SKIP: mandoc was not found (Debian package mandoc); the manual pages are not linted")
  set_tests_properties(man_pages_lint PROPERTIES SKIP_REGULAR_EXPRESSION "SKIP: ")
endif()
set_tests_properties(man_pages_lint PROPERTIES LABELS unit)

# The pages' footer names the version being built.
add_test(NAME man_pages_version
  COMMAND ${CMAKE_COMMAND} -DVERSION=${PROJECT_VERSION} -DMAN_DIR=${PROJECT_SOURCE_DIR}/man
          -P ${PROJECT_SOURCE_DIR}/cmake/check_man_version.cmake)
set_tests_properties(man_pages_version PROPERTIES LABELS unit)
