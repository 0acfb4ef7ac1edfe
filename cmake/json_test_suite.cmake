# SPDX-License-Identifier: MIT
# The public JSON parsing test suite (JSONTestSuite, MIT licence,
# https://github.com/nst/JSONTestSuite) is not part of this repository.
# The suite test (tests/json_suite_test.cpp) and the JSON fuzz harness's
# seeds use it when VESK_JSON_TEST_SUITE_DIR names the test_parsing folder
# of a checkout of it, and go without it otherwise: the test then skips
# and says how to get the suite.
#
# While the setting is empty, an environment variable of the same name
# fills it.  The workflow presets take no -D, so that is how a CI hands
# the suite to `cmake --workflow`; it also means that exporting the
# variable after a first configure without it is enough.
include_guard(GLOBAL)

set(vesk_json_test_suite_doc
    "Absolute path of the test_parsing folder of a JSONTestSuite checkout, for the JSON suite test and the JSON fuzz seeds; empty: both go without it (filled from the environment variable of the same name while empty)")
set(VESK_JSON_TEST_SUITE_DIR "" CACHE PATH "${vesk_json_test_suite_doc}")
if(VESK_JSON_TEST_SUITE_DIR STREQUAL "" AND NOT "$ENV{VESK_JSON_TEST_SUITE_DIR}" STREQUAL "")
  set(VESK_JSON_TEST_SUITE_DIR "$ENV{VESK_JSON_TEST_SUITE_DIR}" CACHE PATH
      "${vesk_json_test_suite_doc}" FORCE)
endif()

# A folder that was named but is not there is an error, not a quiet skip:
# the suite would otherwise stop running unnoticed.
if(NOT VESK_JSON_TEST_SUITE_DIR STREQUAL ""
   AND NOT (IS_ABSOLUTE "${VESK_JSON_TEST_SUITE_DIR}"
            AND IS_DIRECTORY "${VESK_JSON_TEST_SUITE_DIR}"))
  message(FATAL_ERROR "VESK_JSON_TEST_SUITE_DIR is \"${VESK_JSON_TEST_SUITE_DIR}\", which is "
                      "not the absolute path of a folder.  Name the test_parsing folder of a "
                      "JSONTestSuite checkout, or leave it empty (in the environment and with "
                      "-DVESK_JSON_TEST_SUITE_DIR=) to go without the suite")
endif()
