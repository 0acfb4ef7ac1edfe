# SPDX-License-Identifier: MIT
# vesk_add_expect_check(<test name>
#     COMMAND <program> [<argument>...]
#     STATUS <n>
#     [STDOUT <text> | STDOUT_FILE <file>]
#     [STDERR <text> | STDERR_FILE <file>]
#     [WORKING_DIRECTORY <dir>]
#     [TERMINAL] [SKIP_STATUS <n>]
#     [EMULATION_SKIP <reason>])
#
# A check that runs a command and passes only when its exit status, its
# standard output and its standard error are exactly the ones given (an
# output not given must stay empty; an inline text cannot hold ";").  A
# failure is a verdict too, so a check expecting one passes only when the
# failure is exactly the expected one.
# A <program> that is a target of this project is run as built, through the
# emulator in a cross build (VESK_EMULATOR, for commands that start a built
# program further in).  TERMINAL and SKIP_STATUS are described in
# expect_run.cmake; a check that can never run under user-mode emulation
# names the reason in EMULATION_SKIP and is reported as skipped there.
set(VESK_EXPECT_RUN ${CMAKE_CURRENT_LIST_DIR}/expect_run.cmake)

function(vesk_add_expect_check name)
  cmake_parse_arguments(E "TERMINAL"
    "STATUS;STDOUT;STDOUT_FILE;STDERR;STDERR_FILE;WORKING_DIRECTORY;SKIP_STATUS;EMULATION_SKIP"
    "COMMAND" ${ARGN})
  if(NOT DEFINED E_STATUS OR NOT E_COMMAND)
    message(FATAL_ERROR "vesk_add_expect_check(${name}): COMMAND and STATUS are needed")
  endif()
  if(E_EMULATION_SKIP AND VESK_EMULATOR)
    vesk_skip_test(${name} "${E_EMULATION_SKIP}" LABELS checks)
    return()
  endif()

  # Inline texts go to files beside the test, which the driver reads back.
  set(expect_dir ${CMAKE_CURRENT_BINARY_DIR}/expect)
  foreach(stream STDOUT STDERR)
    if(DEFINED E_${stream}_FILE)
      set(${stream}_file ${E_${stream}_FILE})
    else()
      set(${stream}_file ${expect_dir}/${name}.${stream})
      file(WRITE ${${stream}_file} "${E_${stream}}")
    endif()
  endforeach()

  list(POP_FRONT E_COMMAND program)
  if(TARGET ${program})
    set(program ${VESK_EMULATOR} $<TARGET_FILE:${program}>)
  endif()
  # The command goes to the driver in a file, one argument a line: on
  # cmake's own command line an argument such as the emulator's -L would be
  # taken as an option of cmake's.
  set(command_file ${expect_dir}/${name}.command)
  list(JOIN E_COMMAND "\n" arguments)
  list(JOIN program "\n" program_lines)
  if(arguments STREQUAL "")
    file(GENERATE OUTPUT ${command_file} CONTENT "${program_lines}\n")
  else()
    file(GENERATE OUTPUT ${command_file} CONTENT "${program_lines}\n${arguments}\n")
  endif()
  set(options -D COMMAND_FILE=${command_file}
              -D STATUS=${E_STATUS} -D STDOUT=${STDOUT_file} -D STDERR=${STDERR_file})
  if(E_WORKING_DIRECTORY)
    list(APPEND options -D WORKING_DIRECTORY=${E_WORKING_DIRECTORY})
  endif()
  if(E_TERMINAL)
    list(APPEND options -D TERMINAL=ON)
  endif()
  if(DEFINED E_SKIP_STATUS)
    list(APPEND options -D SKIP_STATUS=${E_SKIP_STATUS})
  endif()
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} ${options} -P ${VESK_EXPECT_RUN})
  set_tests_properties(${name} PROPERTIES LABELS checks)
  if(DEFINED E_SKIP_STATUS)
    vesk_test_may_skip(${name})
  endif()
endfunction()
