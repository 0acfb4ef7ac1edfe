# SPDX-License-Identifier: MIT
# Driver for the test of recording the ABI (abi.cmake, MODE=record): an
# incompatible change at the same interface version is refused, saying
# why, and leaves the recorded interface as it was; recorded all the same
# when VESK_ABI_ACCEPT_INCOMPATIBLE=1 asks, or when the interface version
# was raised; and an unchanged interface is recorded without a word.  The
# recorded interfaces are scratch ones, made from the utility library as
# built and then changed: one of its functions renamed (so the library
# lacks the recorded one), and the SONAME's interface version lowered.
#
# Told: what abi.cmake is told (ABI_ARGS, a list separated by commas, with
# the library of the util module), ABI_SCRIPT, WORK_DIR.
cmake_policy(VERSION 3.25)
file(REMOVE_RECURSE ${WORK_DIR})
string(REPLACE "," ";" abi_args "${ABI_ARGS}")

# record(<baseline dir> <env...>): runs the recording into the folder;
# rc and out are set.
function(record dir)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${ARGN}
                          ${CMAKE_COMMAND} -DMODE=record -DMODULES=util ${abi_args}
                          -DBASELINE_DIR=${dir} -DWORK_DIR=${dir}-work -P ${ABI_SCRIPT}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(rc ${result} PARENT_SCOPE)
  set(out "${output}" PARENT_SCOPE)
endfunction()

# The interface as built, recorded into an empty folder.
set(fresh_dir ${WORK_DIR}/fresh)
file(MAKE_DIRECTORY ${fresh_dir})
record(${fresh_dir} VESK_ABI_ACCEPT_INCOMPATIBLE=)
if(NOT rc EQUAL 0 OR NOT EXISTS ${fresh_dir}/libvesk_util.abi)
  message(FATAL_ERROR "recording into an empty folder failed (${rc}):\n${out}")
endif()
file(READ ${fresh_dir}/libvesk_util.abi fresh)
if(NOT fresh MATCHES "vesk_strtonum_v1" OR NOT fresh MATCHES "soname='libvesk_util\\.so\\.([0-9]+)'")
  message(FATAL_ERROR "the recorded interface has no vesk_strtonum_v1 or no SONAME")
endif()
set(n ${CMAKE_MATCH_1})
if(n EQUAL 0)
  message(FATAL_ERROR "the interface version is 0: it cannot be shown raised")
endif()
math(EXPR lower "${n} - 1")
string(REPLACE "vesk_strtonum_v1" "vesk_strtonum_v0" removed "${fresh}")
string(REPLACE "soname='libvesk_util.so.${n}'" "soname='libvesk_util.so.${lower}'" raised
       "${removed}")

# <name>|<recorded text variable>|<environment>|<expected: refused or recorded>
set(cases
  "unchanged|fresh|VESK_ABI_ACCEPT_INCOMPATIBLE=|recorded"
  "function removed, same interface version|removed|VESK_ABI_ACCEPT_INCOMPATIBLE=|refused"
  "function removed, the override given|removed|VESK_ABI_ACCEPT_INCOMPATIBLE=1|recorded"
  "function removed, interface version raised|raised|VESK_ABI_ACCEPT_INCOMPATIBLE=|recorded")
set(i 0)
foreach(entry IN LISTS cases)
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 desc)
  list(GET entry 1 text_var)
  list(GET entry 2 env)
  list(GET entry 3 want)
  math(EXPR i "${i} + 1")
  set(dir ${WORK_DIR}/case${i})
  file(WRITE ${dir}/libvesk_util.abi "${${text_var}}")
  record(${dir} ${env})
  file(READ ${dir}/libvesk_util.abi after)
  if(want STREQUAL "refused")
    if(rc EQUAL 0 OR NOT after STREQUAL "${${text_var}}")
      message(FATAL_ERROR "${desc}: recorded, not refused (${rc}):\n${out}")
    endif()
    # CMake wraps the lines of its messages.
    string(REGEX REPLACE "[ \n]+" " " flat "${out}")
    foreach(reason "incompatible changes at interface version ${n}" "vesk_strtonum_v0"
                   "raise VESK_SOVERSION" "VESK_ABI_ACCEPT_INCOMPATIBLE=1")
      string(FIND "${flat}" "${reason}" at)
      if(at EQUAL -1)
        message(FATAL_ERROR "${desc}: the refusal does not say \"${reason}\":\n${out}")
      endif()
    endforeach()
  elseif(NOT rc EQUAL 0 OR NOT after STREQUAL "${fresh}")
    message(FATAL_ERROR "${desc}: not recorded (${rc}):\n${out}")
  endif()
  message("${desc}: ${want}")
endforeach()
