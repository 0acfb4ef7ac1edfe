# SPDX-License-Identifier: MIT
# verify_logjson runs over the shipped I/O-log JSON fixtures, each of which
# must parse and print back as its expected output.
file(GLOB logjson_fixtures ${PROJECT_SOURCE_DIR}/tests/data/logjson/*.in)
list(SORT logjson_fixtures)
vesk_add_check(verify_logjson LIBS vesk::iolog vesk::util ARGS ${logjson_fixtures})
target_sources(verify_logjson PRIVATE read_stream.cpp text_comparer.cpp heap_for_big_input.cpp)

# Fixtures too large to keep, made at build time by support/gen_logjson.cmake
# (which says what each one reaches): the writer's buffer growing at each
# kind of piece, values and names past 64 KiB and 128 KiB, the deepest
# nesting the parser takes, and a long event-log description.
set(logjson_generated_dir ${CMAKE_CURRENT_BINARY_DIR}/logjson_generated)
set(logjson_generated_names
  growth_01 growth_02 growth_03 growth_04 growth_05 growth_06 growth_07
  growth_08 growth_09 growth_10 growth_11 growth_12 growth_13
  growth_long_items deepest_nesting long_description)
set(logjson_generated_inputs "")
set(logjson_generated_files "")
foreach(name IN LISTS logjson_generated_names)
  list(APPEND logjson_generated_inputs ${logjson_generated_dir}/${name}.in)
  list(APPEND logjson_generated_files ${logjson_generated_dir}/${name}.in
                                      ${logjson_generated_dir}/${name}.out.ok)
endforeach()
add_custom_command(OUTPUT ${logjson_generated_files}
  COMMAND ${CMAKE_COMMAND} -D OUT_DIR=${logjson_generated_dir}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/support/gen_logjson.cmake
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support/gen_logjson.cmake
  COMMENT "Generating the large verify_logjson fixtures")
add_custom_target(logjson_generated_fixtures ALL DEPENDS ${logjson_generated_files})
add_test(NAME check.verify_logjson.generated COMMAND verify_logjson ${logjson_generated_inputs})
set_tests_properties(check.verify_logjson.generated PROPERTIES LABELS checks)

# Inputs that must fail, each a check of its own that expects the exact
# report on standard error and status 1 (one failed file): one of each
# parser message with its file:line:column, a mismatch report, and a
# missing expected-output file.  Each case is tests/data/logjson_rejects/
# <case>.err, the report expected for <case>.in (with <case>.out.ok where
# the case has one).  The program runs in that directory on the relative
# name, so the names in the reports are the same wherever the tree is.
# Two cases name no input file of their own: missing_input names a file
# that does not exist, and no_expected has no .out.ok, so its input is
# compared with itself and, not being in the printed layout, must fail with
# a mismatch report naming the input.
set(logjson_rejects_dir ${PROJECT_SOURCE_DIR}/tests/data/logjson_rejects)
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


# The fixtures are installed too, for run-checks on the installed system:
# the stored and generated pairs together in logjson/, the inputs that must
# be rejected with their reports in logjson_rejects/.  A generated fixture
# must not take a stored one's place there.
foreach(name IN LISTS logjson_generated_names)
  if(EXISTS ${PROJECT_SOURCE_DIR}/tests/data/logjson/${name}.in)
    message(FATAL_ERROR "the generated fixture ${name} has the name of a stored one")
  endif()
endforeach()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/tests/data/logjson/
        DESTINATION ${VESK_CHECKS_DATA_DIR}/logjson COMPONENT runtime)
install(FILES ${logjson_generated_files} DESTINATION ${VESK_CHECKS_DATA_DIR}/logjson
        COMPONENT runtime)
install(DIRECTORY ${logjson_rejects_dir}/ DESTINATION ${VESK_CHECKS_DATA_DIR}/logjson_rejects
        COMPONENT runtime)
