# SPDX-License-Identifier: MIT
# Runs a check program as a check: it passes when the program exits with 0,
# its count of failures, unless what it wrote shows that it compared
# nothing.  Then the check is reported as skipped, with the reason: a pass
# would say that the facility was checked.
#
#   cmake -D NAME=<check> -D PROGRAM=<program name> -D COMMAND_FILE=<file>
#         -P check_run.cmake
#
# COMMAND_FILE holds the command, one argument a line.  Standard input is
# left as the check was given it (verify_ttypath looks at it).
# The test carries SKIP_REGULAR_EXPRESSION "SKIP: ".
cmake_minimum_required(VERSION 3.25)
foreach(var NAME PROGRAM COMMAND_FILE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_run: ${var} is not set")
  endif()
endforeach()

# What each program writes when nothing was compared, matched against its
# whole standard output followed by its whole standard error, and why that
# is so; the same verdicts that run-checks reports as skipped.
set(nothing_compared_verify_ttypath
  "^verify_ttypath: OK \\(none\\)\n$"
  "there is neither a controlling terminal nor a terminal on standard input: nothing was compared (the pty checks compare on a pseudo-terminal)"
  "^verify_ttypath: SKIP \\([^\n]*\\)\n$"
  "the C library finds no name for the terminal on standard input: nothing was compared")
set(nothing_compared_verify_ifaddrs
  "^verify_ifaddrs: OK: \\(0 interfaces\\)\n$"
  "no interface but the loopback is up: no address was formatted (the netns check compares known ones)"
  "^verify_ifaddrs: OK: \\([1-9][0-9]* interfaces?, \\)\n$"
  "no address of the interfaces up can be shown: none was formatted (the netns check compares known ones)")

file(STRINGS "${COMMAND_FILE}" command)
if(NOT command)
  message(FATAL_ERROR "check_run: ${COMMAND_FILE} holds no command")
endif()
execute_process(COMMAND ${command}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)

# Shows what the program wrote; of a long text (verify_logjson -c prints
# megabytes) only the end, where the summary is.
function(show title text)
  string(LENGTH "${text}" length)
  set(most 65536)
  if(length GREATER most)
    math(EXPR from "${length} - 4096")
    string(SUBSTRING "${text}" ${from} -1 text)
    set(title "${title}, ${length} bytes, the last 4096")
  endif()
  message("${title}:\n${text}")
endfunction()
list(JOIN command " " shown)
message("command: ${shown}")
show("standard output" "${out}")
show("standard error" "${err}")

if(NOT status STREQUAL "0")
  message(FATAL_ERROR "FAIL: exit status ${status}")
endif()
set(rules ${nothing_compared_${PROGRAM}})
while(rules)
  list(POP_FRONT rules pattern reason)
  if("${out}${err}" MATCHES "${pattern}")
    message("SKIP: ${NAME}: ${reason}")
    return()
  endif()
endwhile()
message("PASS: exit status 0")
