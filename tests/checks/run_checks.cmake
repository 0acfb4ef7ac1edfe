# SPDX-License-Identifier: MIT
# run-checks as a check: it judges the installed system, and it is the one
# judge of the inputs verify_logjson must reject, so this check installs
# the build into a prefix of its own and runs it there.  In a cross build
# the programs run under the emulator.  The sanitizer runtime of a test
# build would insist on coming first among the libraries; the preloaded
# library comes before it by design.
add_test(NAME check.run-checks
  COMMAND ${CMAKE_COMMAND} -D BUILD_DIR=${PROJECT_BINARY_DIR}
          -D PREFIX=${CMAKE_CURRENT_BINARY_DIR}/run-checks-install
          "-D COMPONENTS=${VESK_RUN_CHECKS_COMPONENTS}"
          -D RUN_CHECKS=${CMAKE_INSTALL_LIBEXECDIR}/vesk/run-checks
          "-D WRAPPER=${VESK_EMULATOR_TEXT}"
          -P ${CMAKE_CURRENT_SOURCE_DIR}/run_installed_checks.cmake)
set_tests_properties(check.run-checks PROPERTIES LABELS checks
  ENVIRONMENT "ASAN_OPTIONS=verify_asan_link_order=0")

if(NOT VESK_BUILD_TESTS)
  return()
endif()

# run-checks itself: installed into a scratch prefix and run there under
# dash, on the sound install and with planted faults, its TAP read back
# strictly (run_checks/run.sh says what is checked).  In a cross build the
# programs run under the emulator; what cannot run there is left out with
# the reason.
# A stand-in for a check program, which says what the test tells it to.
add_executable(run_checks_stand_in run_checks/stand_in.c)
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
      PKGLIB_DIR=${VESK_PKGLIBDIR}
      DATA_DIR=${VESK_CHECKS_DATA_DIR}
      FIXTURES=${fixtures_dir}
      GENERATED_FIXTURES=${generated_dir}
      WORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/run_checks_test
      DASH=${VESK_DASH}
      NOTHING_LIB=$<TARGET_FILE:preload_nothing>
      STAND_IN=$<TARGET_FILE:run_checks_stand_in>
      PTY_RUN=$<TARGET_FILE:pty_run>
      "EMULATOR=${VESK_EMULATOR_TEXT}"
      PROVE=${VESK_PROVE}
      VERSION=${PROJECT_VERSION}
      sh ${CMAKE_CURRENT_SOURCE_DIR}/run_checks/run.sh)
  set_tests_properties(run_checks_installed PROPERTIES LABELS unit)
  vesk_test_may_skip(run_checks_installed)
endif()

# The scripts for a plain POSIX shell, checked as such.
vesk_add_tool_test(run_checks_shellcheck PACKAGE shellcheck WITHOUT "run-checks is not checked"
  COMMAND shellcheck -s sh ${PROJECT_BINARY_DIR}/checks/run-checks
          ${CMAKE_CURRENT_SOURCE_DIR}/run_checks/run.sh)
