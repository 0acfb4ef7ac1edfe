# SPDX-License-Identifier: MIT
# The rule of the check runs (check_run.cmake), fed the verdicts a program
# can give by a stand-in shell command: a run that compared nothing is
# skipped with the reason, any other run with status 0 passes, and any
# other status fails, whatever was written.
#
#   cmake -D CHECK_RUN=<check_run.cmake> -D WORK_DIR=<scratch dir> -P check_run_test.cmake
cmake_minimum_required(VERSION 3.25)
foreach(var CHECK_RUN WORK_DIR)
  if(NOT ${var})
    message(FATAL_ERROR "check_run_test: ${var} is not set")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

# expect(<program> <verdict: skip|pass|fail> <shell command>): the run of a
# program that wrote and ended as the command does.
function(expect program verdict script)
  get_property(n GLOBAL PROPERTY check_run_cases)
  math(EXPR n "${n} + 1")
  set_property(GLOBAL PROPERTY check_run_cases ${n})
  set(command_file ${WORK_DIR}/${n}.command)
  file(WRITE ${command_file} "sh\n-c\n${script}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -D NAME=check.${program} -D PROGRAM=${program}
                          -D COMMAND_FILE=${command_file} -P ${CHECK_RUN}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(all "${out}${err}")
  if(rc EQUAL 0 AND all MATCHES "\nSKIP: check.${program}: [^\n]+\n$")
    set(got skip)
  elseif(rc EQUAL 0 AND all MATCHES "\nPASS: exit status 0\n$" AND NOT all MATCHES "SKIP: ")
    set(got pass)
  elseif(NOT rc EQUAL 0 AND all MATCHES "FAIL: exit status" AND NOT all MATCHES "SKIP: ")
    set(got fail)
  else()
    set(got "something else (status ${rc})")
  endif()
  if(NOT got STREQUAL verdict)
    message(SEND_ERROR "${program} as ${script}: expected ${verdict}, got ${got}:\n${all}")
  endif()
endfunction()

# verify_ttypath: without a terminal, or with one the C library cannot
# name, it compared nothing.
expect(verify_ttypath skip "printf 'verify_ttypath: OK (none)\\n'")
expect(verify_ttypath skip "printf 'verify_ttypath: SKIP (/dev/pts/9)\\n'")
expect(verify_ttypath pass "printf 'verify_ttypath: OK (/dev/pts/3)\\n'")
expect(verify_ttypath fail "printf 'verify_ttypath: OK (none)\\n'; exit 1")
expect(verify_ttypath fail "printf 'verify_ttypath: FAIL none (vesk) vs. /dev/pts/3 (libc)\\n'; exit 1")
# verify_ifaddrs, on standard error: no address formatted, nothing compared.
expect(verify_ifaddrs skip "printf 'verify_ifaddrs: OK: (0 interfaces)\\n' >&2")
expect(verify_ifaddrs skip "printf 'verify_ifaddrs: OK: (1 interface, )\\n' >&2")
expect(verify_ifaddrs skip "printf 'verify_ifaddrs: OK: (12 interfaces, )\\n' >&2")
expect(verify_ifaddrs pass "printf 'verify_ifaddrs: OK: (1 interface, 192.0.2.1/255.255.255.0)\\n' >&2")
expect(verify_ifaddrs fail "printf 'verify_ifaddrs: unable to get network interfaces\\n' >&2; exit 1")
# Another program's words are not these verdicts.
expect(verify_hexpair pass "printf 'verify_ttypath: OK (none)\\n'")
expect(verify_execblock fail "exit 2")
