# SPDX-License-Identifier: MIT
# Runs one command and passes only when its exit status, standard output
# and standard error are exactly the expected ones, byte for byte.
#
#   cmake -D COMMAND_FILE=<file> -D STATUS=<n> -D STDOUT=<file> -D STDERR=<file>
#         [-D WORKING_DIRECTORY=<dir>] [-D TERMINAL=ON] [-D SKIP_STATUS=<n>]
#         -P expect_run.cmake
#
# COMMAND_FILE holds the command, one argument a line.
# STDOUT and STDERR name files holding the expected texts (an empty file
# expects nothing).  With TERMINAL, the command is the pseudo-terminal runner:
# the first line it prints names the terminal it made, and @TERMINAL@ in the
# expected output stands for that name.  With SKIP_STATUS, a command that
# exits with that status and says "SKIP: <reason>" on standard error could
# not be run here; its reason is shown and the test is reported as skipped
# (the test carries SKIP_REGULAR_EXPRESSION "SKIP: ").
#
# The verdict comes last: "PASS: ..." or the differences and a failure.

cmake_minimum_required(VERSION 3.25)

foreach(var COMMAND_FILE STATUS STDOUT STDERR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "expect_run: ${var} is not set")
  endif()
endforeach()
if(NOT WORKING_DIRECTORY)
  set(WORKING_DIRECTORY ".")
endif()

file(STRINGS "${COMMAND_FILE}" command)
if(NOT command)
  message(FATAL_ERROR "expect_run: ${COMMAND_FILE} holds no command")
endif()
file(READ "${STDOUT}" want_out)
file(READ "${STDERR}" want_err)

# Standard input is empty, so that nothing of the caller's terminal or input
# reaches the command.
execute_process(COMMAND ${command}
  WORKING_DIRECTORY "${WORKING_DIRECTORY}"
  INPUT_FILE /dev/null
  RESULT_VARIABLE got_status
  OUTPUT_VARIABLE got_out
  ERROR_VARIABLE got_err)

list(JOIN command " " shown)
message("command: ${shown}")
message("working directory: ${WORKING_DIRECTORY}")

if(DEFINED SKIP_STATUS AND got_status STREQUAL SKIP_STATUS AND got_err MATCHES "^SKIP: ")
  # The reason, once, as the test's verdict.
  string(REGEX REPLACE "\n$" "" reason "${got_err}")
  message("${reason}")
  return()
endif()

if(TERMINAL)
  if(NOT got_out MATCHES "^pty_run: terminal ([^\n]+)\n")
    message("standard output:\n${got_out}")
    message("standard error:\n${got_err}")
    message(FATAL_ERROR "FAIL: the pseudo-terminal runner did not name its terminal "
                        "(status ${got_status})")
  endif()
  set(terminal "${CMAKE_MATCH_1}")
  string(LENGTH "${CMAKE_MATCH_0}" announce_len)
  string(SUBSTRING "${got_out}" ${announce_len} -1 got_out)
  string(REPLACE "@TERMINAL@" "${terminal}" want_out "${want_out}")
  message("terminal: ${terminal}")
endif()

# Shows a text with each line between bars, so that blanks at the ends and a
# missing final newline can be seen.
function(show title text)
  if(text STREQUAL "")
    message("${title}: (nothing)")
    return()
  endif()
  set(body "")
  set(rest "${text}")
  while(NOT rest STREQUAL "")
    string(FIND "${rest}" "\n" nl)
    if(nl EQUAL -1)
      string(APPEND body "  |${rest}|   (no newline at the end)\n")
      break()
    endif()
    string(SUBSTRING "${rest}" 0 ${nl} line)
    math(EXPR next "${nl} + 1")
    string(SUBSTRING "${rest}" ${next} -1 rest)
    string(APPEND body "  |${line}|\n")
  endwhile()
  message("${title}:\n${body}")
endfunction()

set(failures "")
if(NOT got_status STREQUAL STATUS)
  list(APPEND failures "exit status ${got_status}, expected ${STATUS}")
endif()
foreach(stream out err)
  if(stream STREQUAL "out")
    set(title "standard output")
  else()
    set(title "standard error")
  endif()
  if(NOT got_${stream} STREQUAL want_${stream})
    list(APPEND failures "${title} differs")
    show("expected ${title}" "${want_${stream}}")
    show("got ${title}" "${got_${stream}}")
  else()
    show("${title}" "${got_${stream}}")
  endif()
endforeach()

if(failures)
  list(JOIN failures "; " why)
  message(FATAL_ERROR "FAIL: ${why}")
endif()
message("PASS: exit status ${got_status}, standard output and standard error as expected")
