# SPDX-License-Identifier: MIT
# The I/O-log JSON reader: parser cases, the walk that writes a tree back,
# the public JSON test suite run through the parser and the writer (when a
# checkout of it is named: see cmake/json_test_suite.cmake), and
# verify_logjson as a program.
include(${PROJECT_SOURCE_DIR}/cmake/json_test_suite.cmake)
vesk_add_test(parse_json_test vesk::iolog vesk::util)
vesk_add_test(print_json_test vesk::iolog vesk::util)
vesk_add_test(json_suite_test vesk::iolog vesk::util)
target_compile_definitions(json_suite_test PRIVATE
  VESK_JSON_TEST_SUITE_DIR="${VESK_JSON_TEST_SUITE_DIR}")
vesk_add_test(verify_logjson_test vesk::util)
vesk_test_programs(verify_logjson_test verify_logjson)
