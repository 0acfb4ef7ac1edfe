# SPDX-License-Identifier: MIT
# Driver for the ABI test and for recording the ABI.  Each shared library's
# interface, as libabigail's abidw reads it from the library and its debug
# information (the exported functions and objects, their parameter and
# result types, the layout of every struct they reach, the SONAME), is
# compared by abidiff with the one recorded in the repository, in
# BASELINE_DIR/libvesk_<module>.abi.
#
# MODE=check (the test): fails on an incompatible change (a function or
# object gone, a type changed in size or layout, a parameter or result of
# another type, another SONAME) and on any error of the tools; functions
# and objects added pass, with the report, since programs built against
# the recorded interface still work.
# MODE=record: writes the fresh interfaces into BASELINE_DIR, all or none.
# It refuses, saying what changed, when an interface changed incompatibly
# at the same interface version (the N of the SONAME): recording it would
# make the check pass on what breaks programs built against the old one.
# A new SONAME whose N is greater than the recorded one's is the raise such
# a change needs, and is recorded.  To record an incompatible change at
# the same N all the same (an interface no release has shipped), the
# environment variable VESK_ABI_ACCEPT_INCOMPATIBLE is set to 1 for that
# one run.
#
# Told: MODE, ABIDW, ABIDIFF, MODULES (separated by commas),
# LIBRARY_<module>, BASELINE_DIR,
# WORK_DIR, RECORD_COMMAND (how to record, for the messages) and, when the
# recorded interface does not apply to this build, NOT_VALID (why).
cmake_policy(VERSION 3.25)
if(NOT_VALID)
  message(FATAL_ERROR "The recorded ABI does not apply to this build: ${NOT_VALID}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
string(REPLACE "," ";" MODULES "${MODULES}")

# Paths and places that belong to one build (the library's, the build
# folder, the sources' folders) are left out, so that any clone records
# the same text; and so are what the libraries use from others (their
# undefined symbols, DT_NEEDED), which is not their interface.
set(abidw_options --exported-interfaces-only --no-corpus-path --no-comp-dir-path --short-locs
                  --drop-undefined-syms --no-elf-needed)

# interface_version(<var> <abi file>): the N of the SONAME it records.
function(interface_version var file)
  file(STRINGS ${file} corpus LIMIT_COUNT 1 REGEX "<abi-corpus ")
  if(NOT corpus MATCHES "soname='[^']*\\.so\\.([0-9]+)'")
    message(FATAL_ERROR "no SONAME with an interface version in ${file}: ${corpus}")
  endif()
  set(${var} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

set(failures "")
set(incompatible FALSE)
set(refused "")
foreach(module IN LISTS MODULES)
  set(name libvesk_${module}.abi)
  execute_process(COMMAND ${ABIDW} ${abidw_options} --out-file ${WORK_DIR}/${name}
                          ${LIBRARY_${module}}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "abidw failed (${rc}) on ${LIBRARY_${module}}:\n${out}")
  endif()
  if(MODE STREQUAL "record")
    if(NOT EXISTS ${BASELINE_DIR}/${name})
      continue()
    endif()
    interface_version(recorded_n ${BASELINE_DIR}/${name})
    interface_version(fresh_n ${WORK_DIR}/${name})
    if(fresh_n GREATER recorded_n)
      message("${module}: interface version raised from ${recorded_n} to ${fresh_n}")
      continue()
    endif()
    execute_process(COMMAND ${ABIDIFF} --no-added-syms ${BASELINE_DIR}/${name} ${WORK_DIR}/${name}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc MATCHES "^[0-9]+$" OR NOT rc EQUAL 0 AND (rc LESS 4 OR rc GREATER_EQUAL 16))
      message(FATAL_ERROR "${module}: abidiff failed (${rc}):\n${out}")
    elseif(NOT rc EQUAL 0)
      string(APPEND refused "${module}: incompatible changes at interface version "
                            "${recorded_n}:\n${out}\n")
    endif()
    continue()
  endif()
  if(NOT EXISTS ${BASELINE_DIR}/${name})
    string(APPEND failures "${module}: no recorded interface ${BASELINE_DIR}/${name}\n")
    continue()
  endif()
  # abidiff's status is a set of bits: 1 an error, 2 a usage error, 4 a
  # change of the ABI, 8 one that abidiff knows to be incompatible (a
  # function or object gone, another SONAME).  A change to the types of
  # what was there (a struct's size or layout, a parameter's type) is only
  # "a change" to abidiff, but programs built against the recorded
  # interface break on it all the same.  So additions are set apart first,
  # and any other change fails.
  execute_process(COMMAND ${ABIDIFF} --no-added-syms ${BASELINE_DIR}/${name} ${WORK_DIR}/${name}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc MATCHES "^[0-9]+$")
    string(APPEND failures "${module}: abidiff did not run: ${rc}\n")
  elseif(rc GREATER_EQUAL 4 AND rc LESS 16)
    string(APPEND failures "${module}: incompatible changes to the recorded interface:\n${out}\n")
    set(incompatible TRUE)
  elseif(NOT rc EQUAL 0)
    string(APPEND failures "${module}: abidiff failed (${rc}):\n${out}\n")
  else()
    execute_process(COMMAND ${ABIDIFF} ${BASELINE_DIR}/${name} ${WORK_DIR}/${name}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(rc EQUAL 0)
      message("${module}: the interface is the recorded one")
    elseif(rc EQUAL 4)
      message("${module}: added to the recorded interface, which programs built against "
              "it do not mind; record it (${RECORD_COMMAND}):\n${out}")
    else()
      string(APPEND failures "${module}: abidiff failed (${rc}):\n${out}\n")
    endif()
  endif()
endforeach()
if(MODE STREQUAL "record")
  if(refused AND NOT "$ENV{VESK_ABI_ACCEPT_INCOMPATIBLE}" STREQUAL "1")
    message(FATAL_ERROR "${refused}"
            "Nothing was recorded.  Programs built against the recorded interface would "
            "break, and the interface version (the N of the SONAME) is the same: raise "
            "VESK_SOVERSION in CMakeLists.txt first.  Only for an interface that no release "
            "has shipped, record it as it is with VESK_ABI_ACCEPT_INCOMPATIBLE=1 in the "
            "environment of that one run.")
  elseif(refused)
    message("Recording incompatible changes, as VESK_ABI_ACCEPT_INCOMPATIBLE=1 asks:\n${refused}")
  endif()
  foreach(module IN LISTS MODULES)
    set(name libvesk_${module}.abi)
    file(COPY_FILE ${WORK_DIR}/${name} ${BASELINE_DIR}/${name} ONLY_IF_DIFFERENT)
    message("recorded ${BASELINE_DIR}/${name}")
  endforeach()
  return()
endif()
if(incompatible)
  string(APPEND failures
         "Programs built against the recorded interface would break.  Unless no release has "
         "shipped it, such a change needs a new SONAME: raise VESK_SOVERSION in "
         "CMakeLists.txt.  Then record the interface (${RECORD_COMMAND}).")
endif()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
