# SPDX-License-Identifier: MIT
# run-checks: one command that runs every installed check program, and
# verify_logjson over every installed fixture (see fixtures/),
# and reports in TAP.  It lies beside the programs and finds the fixtures
# and the exec-blocking library from there, through the path from its
# directory to theirs: all are under the install prefix, so the path is
# relative and an install with `cmake --install --prefix` (or moved as a
# whole) keeps working.

# vesk_run_checks_path(<var> <folder>): the path from run-checks' folder
# to <folder>, both as the install rules name them (under the prefix, or
# absolute).  An absolute folder on either side has no such path; the
# full one is used.
function(vesk_run_checks_path var folder)
  set(script_dir ${CMAKE_INSTALL_LIBEXECDIR}/vesk)
  if(IS_ABSOLUTE "${folder}" OR IS_ABSOLUTE "${script_dir}")
    cmake_path(ABSOLUTE_PATH folder BASE_DIRECTORY ${CMAKE_INSTALL_PREFIX} NORMALIZE
               OUTPUT_VARIABLE path)
  else()
    file(RELATIVE_PATH path "/${script_dir}" "/${folder}")
    if(path STREQUAL "")
      set(path .)
    endif()
  endif()
  set(${var} "${path}" PARENT_SCOPE)
endfunction()
vesk_run_checks_path(RUN_CHECKS_DATA ${VESK_CHECKS_DATA_DIR})
# The exec-blocking library lies in its own folder (VESK_INSTALL_PKGLIBDIR):
# "." when that is the programs' folder.
vesk_run_checks_path(RUN_CHECKS_LIBRARY_DIR ${VESK_PKGLIBDIR})
configure_file(run-checks.in ${CMAKE_CURRENT_BINARY_DIR}/run-checks @ONLY)
install(PROGRAMS ${CMAKE_CURRENT_BINARY_DIR}/run-checks
        DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/vesk COMPONENT runtime)

# vesk_run_checks_list(): once every program and fixture is known, writes
# run-checks.list at build time (the generated fixtures are made then) and
# installs it with the fixtures: the programs (vesk_add_check_program), the
# exec-blocking library and every fixture with its checksum and size
# (vesk_install_check_fixtures, fixtures/).  run-checks finds in it what it must
# check, so that a missing, emptied or damaged file fails instead of going
# unchecked.  The checksum is cksum's, which the installed system has too.
# It is data, and the same on every architecture (the names of the programs
# and of the library, and the fixtures, which are), so it goes where the
# fixtures go, in checks-data: not among the programs, where packagers'
# tools make every file executable.
function(vesk_run_checks_list)
  find_program(VESK_CKSUM cksum)
  if(NOT VESK_CKSUM)
    message(FATAL_ERROR "cksum was not found (Debian package coreutils); it is needed "
                        "to list the checks' fixtures with their checksums")
  endif()
  get_property(programs GLOBAL PROPERTY VESK_CHECK_PROGRAMS)
  get_property(names GLOBAL PROPERTY VESK_CHECK_FIXTURE_NAMES)
  get_property(files GLOBAL PROPERTY VESK_CHECK_FIXTURE_FILES)
  set(inputs ${CMAKE_CURRENT_BINARY_DIR}/run-checks-list-inputs.cmake)
  file(GENERATE OUTPUT ${inputs} CONTENT
"set(PROGRAMS [==[${programs}]==])
set(LIBRARIES [==[$<TARGET_FILE_NAME:vesk_noexec>]==])
set(FIXTURE_NAMES [==[${names}]==])
set(FIXTURE_FILES [==[${files}]==])
")
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/run-checks.list)
  add_custom_command(OUTPUT ${list_file}
    COMMAND ${CMAKE_COMMAND} -D INPUTS=${inputs} -D CKSUM=${VESK_CKSUM} -D OUTPUT=${list_file}
            -P ${CMAKE_CURRENT_SOURCE_DIR}/write_checks_list.cmake
    DEPENDS ${files} ${inputs} ${CMAKE_CURRENT_SOURCE_DIR}/write_checks_list.cmake
    COMMENT "Listing what run-checks must find in an install"
    VERBATIM)
  add_custom_target(run_checks_list ALL DEPENDS ${list_file})
  add_dependencies(run_checks_list logjson_fixtures)
  install(FILES ${list_file} DESTINATION ${VESK_CHECKS_DATA_DIR} COMPONENT checks-data)
endfunction()
