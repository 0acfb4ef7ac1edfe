# SPDX-License-Identifier: MIT
# The installed run-checks: installed into a scratch prefix and run there
# under dash, on the sound install and with planted faults, its TAP read
# back strictly (run_checks/run.sh says what is checked).  In a cross build
# the programs run under the emulator; what cannot run there is left out
# with the reason.
# A stand-in for a check program, which says what the test tells it to.
add_executable(run_checks_stand_in run_checks/stand_in.c)
find_program(VESK_DASH dash)
find_program(VESK_PROVE prove)
if(NOT VESK_DASH)
  add_test(NAME run_checks_installed COMMAND ${CMAKE_COMMAND} -E echo
           "SKIP: dash was not found (Debian package dash); run-checks is not run")
else()
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " run_checks_emulator)
  if(NOT CMAKE_CROSSCOMPILING)
    set(run_checks_emulator "")
  endif()
  # Where the fixtures are installed and where the generated ones are made
  # are the checks' own settings.
  get_directory_property(checks_data_dir DIRECTORY ${PROJECT_SOURCE_DIR}/checks
                         DEFINITION VESK_CHECKS_DATA_DIR)
  get_directory_property(generated_dir DIRECTORY ${PROJECT_SOURCE_DIR}/checks
                         DEFINITION logjson_generated_dir)
  add_test(NAME run_checks_installed
    COMMAND ${CMAKE_COMMAND} -E env
      BUILD_DIR=${PROJECT_BINARY_DIR}
      LIBEXEC_DIR=${CMAKE_INSTALL_LIBEXECDIR}/vesk
      DATA_DIR=${checks_data_dir}
      FIXTURES=${CMAKE_CURRENT_SOURCE_DIR}/data
      GENERATED_FIXTURES=${generated_dir}
      WORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/run_checks_test
      DASH=${VESK_DASH}
      NOTHING_LIB=$<TARGET_FILE:check_preload_nothing>
      STAND_IN=$<TARGET_FILE:run_checks_stand_in>
      PTY_RUN=$<TARGET_FILE:pty_run>
      "EMULATOR=${run_checks_emulator}"
      PROVE=${VESK_PROVE}
      sh ${CMAKE_CURRENT_SOURCE_DIR}/run_checks/run.sh)
endif()
set_tests_properties(run_checks_installed PROPERTIES LABELS unit
  SKIP_REGULAR_EXPRESSION "^SKIP: ")

# The scripts for a plain POSIX shell, checked as such.
vesk_add_tool_test(run_checks_shellcheck PACKAGE shellcheck WITHOUT "run-checks is not checked"
  COMMAND shellcheck -s sh ${PROJECT_BINARY_DIR}/checks/run-checks
          ${CMAKE_CURRENT_SOURCE_DIR}/run_checks/run.sh)
