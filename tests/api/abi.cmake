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
# MODE=record: writes the fresh interfaces into BASELINE_DIR.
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

set(failures "")
set(incompatible FALSE)
foreach(module IN LISTS MODULES)
  set(name libvesk_${module}.abi)
  execute_process(COMMAND ${ABIDW} ${abidw_options} --out-file ${WORK_DIR}/${name}
                          ${LIBRARY_${module}}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "abidw failed (${rc}) on ${LIBRARY_${module}}:\n${out}")
  endif()
  if(MODE STREQUAL "record")
    file(COPY_FILE ${WORK_DIR}/${name} ${BASELINE_DIR}/${name} ONLY_IF_DIFFERENT)
    message("recorded ${BASELINE_DIR}/${name}")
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
if(incompatible)
  string(APPEND failures
         "Programs built against the recorded interface would break.  Unless no release has "
         "shipped it, such a change needs a new SONAME: raise VESK_SOVERSION in "
         "CMakeLists.txt.  Then record the interface (${RECORD_COMMAND}).")
endif()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
