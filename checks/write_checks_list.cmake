# SPDX-License-Identifier: MIT
# Writes run-checks.list, what run-checks must find in an install:
#
#   cmake -D INPUTS=<file> -D CKSUM=<cksum> -D OUTPUT=<list> -P write_checks_list.cmake
#
# INPUTS sets PROGRAMS and LIBRARIES (names of files installed beside
# run-checks) and FIXTURE_NAMES with FIXTURE_FILES (each fixture's name
# under the fixtures' directory, and the file in the source or build tree
# that is installed under it).  The list holds, one entry a line:
#
#   program <name>                    an executable ELF file
#   library <name>                    an ELF file
#   fixture <name> <checksum> <size>  as POSIX cksum gives them
#
# and last "end <number of entries>", so that a list cut short is seen.
# cksum's checksum is the one every POSIX system and Android's toybox can
# compute on the installed system.
cmake_minimum_required(VERSION 3.25)
foreach(var INPUTS CKSUM OUTPUT)
  if(NOT ${var})
    message(FATAL_ERROR "write_checks_list: ${var} is not set")
  endif()
endforeach()
include(${INPUTS})

list(LENGTH FIXTURE_NAMES count)
list(LENGTH FIXTURE_FILES file_count)
if(NOT count EQUAL file_count OR count EQUAL 0)
  message(FATAL_ERROR "write_checks_list: ${count} fixture names for ${file_count} files")
endif()
execute_process(COMMAND ${CKSUM} ${FIXTURE_FILES}
  OUTPUT_VARIABLE sums ERROR_VARIABLE error RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "write_checks_list: ${CKSUM} failed (${result}): ${error}")
endif()
# One line per file, in order: "<checksum> <size> <file>".
string(REGEX MATCHALL "[^\n]+" sum_lines "${sums}")
list(LENGTH sum_lines sum_count)
if(NOT sum_count EQUAL count)
  message(FATAL_ERROR "write_checks_list: ${CKSUM} gave ${sum_count} lines for ${count} files")
endif()

set(fixtures "")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  list(GET FIXTURE_NAMES ${i} name)
  list(GET sum_lines ${i} line)
  if(NOT line MATCHES "^([0-9]+)[ \t]+([0-9]+)")
    message(FATAL_ERROR "write_checks_list: ${CKSUM} said \"${line}\"")
  endif()
  list(APPEND fixtures "fixture ${name} ${CMAKE_MATCH_1} ${CMAKE_MATCH_2}")
endforeach()
list(SORT fixtures)

set(text "# What an install holds, for run-checks beside it; written when it was built.\n")
set(entries "")
list(SORT PROGRAMS)
foreach(name IN LISTS PROGRAMS)
  list(APPEND entries "program ${name}")
endforeach()
foreach(name IN LISTS LIBRARIES)
  list(APPEND entries "library ${name}")
endforeach()
list(APPEND entries ${fixtures})
list(LENGTH entries entry_count)
list(JOIN entries "\n" lines)
string(APPEND text "${lines}\nend ${entry_count}\n")
file(WRITE ${OUTPUT}.new "${text}")
file(RENAME ${OUTPUT}.new ${OUTPUT})
