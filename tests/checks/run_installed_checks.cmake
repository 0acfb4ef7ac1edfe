# SPDX-License-Identifier: MIT
# Installs a build's components into a prefix of their own and runs the
# installed run-checks there, with standard input off any terminal; passes
# only when it reports that nothing failed.
#
#   cmake -D BUILD_DIR=<build> -D PREFIX=<dir> -D COMPONENTS=<c1;c2...>
#         -D RUN_CHECKS=<run-checks under the prefix> [-D WRAPPER=<command>]
#         -P run_installed_checks.cmake
#
# WRAPPER is put in front of every program (the emulator of a cross build).
cmake_minimum_required(VERSION 3.25)
foreach(var BUILD_DIR PREFIX COMPONENTS RUN_CHECKS)
  if(NOT ${var})
    message(FATAL_ERROR "run_installed_checks: ${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE ${PREFIX})
foreach(component IN LISTS COMPONENTS)
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                          --component ${component}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "FAIL: cmake --install --component ${component}: ${output}")
  endif()
endforeach()
# Its scratch directory goes into the prefix, which is the build's own.
file(MAKE_DIRECTORY ${PREFIX}/tmp)
set(ENV{TMPDIR} ${PREFIX}/tmp)
set(ENV{VESK_RUN_CHECKS_WRAPPER} "${WRAPPER}")
execute_process(COMMAND ${PREFIX}/${RUN_CHECKS}
  INPUT_FILE /dev/null
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "FAIL: run-checks exited with ${status}")
endif()
message("PASS: run-checks reports no failure")
