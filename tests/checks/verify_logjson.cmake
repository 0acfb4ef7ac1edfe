# SPDX-License-Identifier: MIT
# verify_logjson over the fixtures (checks/fixtures): the stored and the
# generated inputs must parse and print back as their expected output.
get_target_property(logjson_stored_dir logjson_fixtures STORED_DIR)
get_target_property(logjson_generated_inputs logjson_fixtures GENERATED_INPUTS)
file(GLOB logjson_stored CONFIGURE_DEPENDS ${logjson_stored_dir}/*.in)
list(SORT logjson_stored)
vesk_add_check_run(check.verify_logjson COMMAND verify_logjson ${logjson_stored})
# The generated set twice, since the writer has two ways with its text:
# without -c it hands it to the comparer in parts, with -c (printed) it
# keeps it whole in a buffer that grows, and it is this buffer's growth
# that gen_logjson.cmake aims its placements at.
vesk_add_check_run(check.verify_logjson.generated COMMAND verify_logjson ${logjson_generated_inputs})
vesk_add_check_run(check.verify_logjson.generated.printed
                   COMMAND verify_logjson -c ${logjson_generated_inputs})

# The inputs it must reject, each with its exact report, status and
# summary (checks/fixtures/logjson_rejects), have one judge: run-checks,
# run over an install of the build as the check check.run-checks
# (run_checks.cmake).

if(VESK_BUILD_TESTS)
  vesk_add_test(verify_logjson_test vesk::util)
  vesk_test_programs(verify_logjson_test verify_logjson)
  # For the size of the block the program reads its expected output in.
  target_include_directories(verify_logjson_test PRIVATE ${PROJECT_SOURCE_DIR}/checks
                             ${PROJECT_SOURCE_DIR}/lib)
endif()
