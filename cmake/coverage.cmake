# SPDX-License-Identifier: MIT
# Coverage report (coverage preset): runs after the whole suite, in a test
# step of its own, and writes an HTML report with a page per source file
# plus a per-file summary on standard output.  No threshold: the report is
# there to show where the tests do not reach.
if(NOT VESK_COVERAGE)
  return()
endif()
vesk_require_program(VESK_GCOVR NAMES gcovr PACKAGE gcovr FOR "the coverage report")
set(coverage_dir ${PROJECT_BINARY_DIR}/coverage)
file(MAKE_DIRECTORY ${coverage_dir})
add_test(NAME coverage_report
  COMMAND ${VESK_GCOVR} --root ${PROJECT_SOURCE_DIR} --object-directory ${PROJECT_BINARY_DIR}
          --filter ${PROJECT_SOURCE_DIR}/lib/ --filter ${PROJECT_SOURCE_DIR}/policy/
          --filter ${PROJECT_SOURCE_DIR}/checks/
          --exclude-throw-branches --exclude-unreachable-branches
          --html-details ${coverage_dir}/index.html
          --txt - --print-summary)
set_tests_properties(coverage_report PROPERTIES LABELS coverage-report)
