# SPDX-License-Identifier: MIT
# verify_logjson over the fixtures (checks/fixtures): the stored and the
# generated inputs must parse and print back as their expected output.
get_target_property(logjson_stored_dir logjson_fixtures STORED_DIR)
get_target_property(logjson_rejects_dir logjson_fixtures REJECTS_DIR)
get_target_property(logjson_generated_inputs logjson_fixtures GENERATED_INPUTS)
file(GLOB logjson_stored CONFIGURE_DEPENDS ${logjson_stored_dir}/*.in)
list(SORT logjson_stored)
vesk_add_check_run(check.verify_logjson COMMAND verify_logjson ${logjson_stored})
vesk_add_check_run(check.verify_logjson.generated COMMAND verify_logjson ${logjson_generated_inputs})

# Inputs that must fail, each a check of its own that expects the exact
# report on standard error and status 1 (one failed file): one of each
# parser message with its file:line:column, a mismatch report, and a
# missing expected-output file.  Each case is <case>.err, the report
# expected for <case>.in (with <case>.out.ok where the case has one).  The
# program runs in that directory on the relative name, so the names in the
# reports are the same wherever the tree is.  Two cases name no input file
# of their own: missing_input names a file that does not exist, and
# no_expected has no .out.ok, so its input is compared with itself and,
# not being in the printed layout, must fail with a mismatch report naming
# the input.
file(GLOB logjson_rejects CONFIGURE_DEPENDS ${logjson_rejects_dir}/*.err)
list(SORT logjson_rejects)
foreach(err IN LISTS logjson_rejects)
  get_filename_component(case ${err} NAME_WE)
  vesk_add_expect_check(check.verify_logjson.rejects.${case}
    COMMAND verify_logjson ${case}.in
    WORKING_DIRECTORY ${logjson_rejects_dir}
    STATUS 1
    STDOUT "iolog_json: 1 test run, 1 errors, 0% success rate\n"
    STDERR_FILE ${err})
endforeach()

if(VESK_BUILD_TESTS)
  vesk_add_test(verify_logjson_test vesk::util)
  vesk_test_programs(verify_logjson_test verify_logjson)
endif()
