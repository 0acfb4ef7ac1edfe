# SPDX-License-Identifier: MIT
# The installed run-checks: installed into a scratch prefix and run there
# under dash, on the sound install and with planted faults, its TAP read
# back strictly (run_checks/run.sh says what is checked).  In a cross build
# the programs run under the emulator; what cannot run there is left out
# with the reason.
find_program(VESK_DASH dash)
find_program(VESK_PROVE prove)
if(NOT VESK_DASH)
  vesk_skip_test(run_checks_installed
                 "dash was not found (Debian package dash); run-checks is not run" LABELS unit)
else()
  get_target_property(stored_dir logjson_fixtures STORED_DIR)
  get_filename_component(fixtures_dir ${stored_dir} DIRECTORY)
  get_target_property(generated_dir logjson_fixtures GENERATED_DIR)
  add_test(NAME run_checks_installed
    COMMAND ${CMAKE_COMMAND} -E env
      BUILD_DIR=${PROJECT_BINARY_DIR}
      LIBEXEC_DIR=${CMAKE_INSTALL_LIBEXECDIR}/vesk
      DATA_DIR=${VESK_CHECKS_DATA_DIR}
      FIXTURES=${fixtures_dir}
      GENERATED_FIXTURES=${generated_dir}
      WORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/run_checks_test
      DASH=${VESK_DASH}
      NOTHING_LIB=$<TARGET_FILE:preload_nothing>
      PTY_RUN=$<TARGET_FILE:pty_run>
      "EMULATOR=${VESK_EMULATOR_TEXT}"
      PROVE=${VESK_PROVE}
      sh ${CMAKE_CURRENT_SOURCE_DIR}/run_checks/run.sh)
  set_tests_properties(run_checks_installed PROPERTIES LABELS unit)
  vesk_test_may_skip(run_checks_installed)
endif()

# The scripts for a plain POSIX shell, checked as such.
vesk_add_tool_test(run_checks_shellcheck PACKAGE shellcheck WITHOUT "run-checks is not checked"
  COMMAND shellcheck -s sh ${PROJECT_BINARY_DIR}/checks/run-checks
          ${CMAKE_CURRENT_SOURCE_DIR}/run_checks/run.sh)
