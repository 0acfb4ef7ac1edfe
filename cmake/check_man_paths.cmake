# SPDX-License-Identifier: MIT
# Checks that the manual pages in MAN_DIR, as configured for a build, name
# the paths of that build's install and no other:
#
#   cmake -D MAN_DIR=<dir> -D LIBEXEC_DIR=<full path> -D CHECKS_DIR=<full path>
#         [-D PKGLIB_DIR=<full path>] -D TRUE_COMMAND=<path> [-D TMPDIR=<path>]
#         -P check_man_paths.cmake
#
# Every page names its program under LIBEXEC_DIR; every path of the
# package's own folders (.../vesk/...) lies in LIBEXEC_DIR, CHECKS_DIR or
# PKGLIB_DIR, the exec-blocking library's (by default LIBEXEC_DIR);
# nothing is left for the reader to fill in (PREFIX) or for configure_file
# (@NAME@).  run-checks.1 names CHECKS_DIR, and, exactly when TMPDIR is
# given (where there is no /tmp), sets TMPDIR to it in its examples;
# verify_execblock.1 names TRUE_COMMAND and the library in PKGLIB_DIR.
cmake_minimum_required(VERSION 3.25)
foreach(var MAN_DIR LIBEXEC_DIR CHECKS_DIR TRUE_COMMAND)
  if(NOT ${var})
    message(FATAL_ERROR "check_man_paths: ${var} is not set")
  endif()
endforeach()
if(NOT PKGLIB_DIR)
  set(PKGLIB_DIR ${LIBEXEC_DIR})
endif()
file(GLOB pages ${MAN_DIR}/*.1)
if(NOT pages)
  message(FATAL_ERROR "no manual pages in ${MAN_DIR}")
endif()

# page_must(<page> <text> HAVE|LACK <what it means>)
function(page_must page text have why)
  file(READ ${page} content)
  string(FIND "${content}" "${text}" at)
  if(have STREQUAL "HAVE" AND at EQUAL -1)
    message(FATAL_ERROR "${page} does not name ${why}: \"${text}\"")
  elseif(have STREQUAL "LACK" AND NOT at EQUAL -1)
    message(FATAL_ERROR "${page} ${why}: \"${text}\"")
  endif()
endfunction()

foreach(page IN LISTS pages)
  get_filename_component(program ${page} NAME_WLE)
  page_must(${page} "${LIBEXEC_DIR}/${program}" HAVE "where its program is installed")
  page_must(${page} "PREFIX" LACK "leaves the prefix for the reader to fill in")
  file(READ ${page} content)
  if(TMPDIR)
    string(REPLACE "${TMPDIR}" "" content "${content}")
  endif()
  if(content MATCHES "@[A-Za-z_]+@")
    message(FATAL_ERROR "${page} holds ${CMAKE_MATCH_0}, which configuring left unreplaced")
  endif()
  # Every path of the package's own folders: a folder named vesk, or
  # something in one (not vesk_noexec.so, say).
  string(REGEX MATCHALL "/[^ \t\n]*/vesk(/[^ \t\n]*|[^-A-Za-z0-9_.])" words "${content}\n")
  foreach(word IN LISTS words)
    string(FIND "${word}" "${LIBEXEC_DIR}" in_libexec)
    string(FIND "${word}" "${CHECKS_DIR}" in_checks)
    string(FIND "${word}" "${PKGLIB_DIR}" in_pkglib)
    if(NOT in_libexec EQUAL 0 AND NOT in_checks EQUAL 0 AND NOT in_pkglib EQUAL 0)
      message(FATAL_ERROR "${page} names ${word}, outside this build's folders "
                          "${LIBEXEC_DIR}, ${CHECKS_DIR} and ${PKGLIB_DIR}")
    endif()
  endforeach()
endforeach()

page_must(${MAN_DIR}/run-checks.1 "${CHECKS_DIR}/logjson/" HAVE "where the fixtures are installed")
if(TMPDIR)
  page_must(${MAN_DIR}/run-checks.1 "export TMPDIR=${TMPDIR}\n" HAVE "the TMPDIR it needs")
else()
  page_must(${MAN_DIR}/run-checks.1 "export TMPDIR" LACK "sets a TMPDIR this platform does not need")
endif()
page_must(${MAN_DIR}/verify_execblock.1 "${TRUE_COMMAND}" HAVE "the command it tries to start")
page_must(${MAN_DIR}/verify_execblock.1 "${PKGLIB_DIR}/vesk_noexec.so" HAVE
          "where the exec-blocking library is installed")
