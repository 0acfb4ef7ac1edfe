# SPDX-License-Identifier: MIT
# What the tests and the checks share about how they are built and run:
# the emulator that runs target programs in a cross build, the reasons a
# test cannot run there, how a test says it was skipped, and the targets
# that must be built without the sanitizers.  Each of these is decided
# here and nowhere else.

# The emulator that runs target programs in a cross build, as a list (the
# command and its fixed arguments) and as one text with its words separated
# by blanks, for a test that starts a target program further in (the C++
# tests get it as the macro VESK_TEST_EMULATOR).  Both are empty in a
# native build.
set(VESK_EMULATOR "")
if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
  set(VESK_EMULATOR ${CMAKE_CROSSCOMPILING_EMULATOR})
endif()
list(JOIN VESK_EMULATOR " " VESK_EMULATOR_TEXT)

# What user-mode emulation cannot give, one text per cause, for the tests
# and checks that need it.  It translates the system calls of one process:
# a target program cannot start another target program (execve of a target
# binary fails, so neither running oneself again nor preloading a target
# library into a child works), and /proc/self/stat is the emulator's, with
# most fields 0.
set(VESK_EMULATION_NO_PRELOAD "runs a target program again with a target library preloaded")
set(VESK_EMULATION_NO_TERMINAL "the emulator's /proc/self/stat has no terminal field")

# vesk_test_may_skip(<test>...): the test decides for itself that it cannot
# run here and then says so with a line beginning "SKIP: " and the reason.
function(vesk_test_may_skip)
  set_tests_properties(${ARGN} PROPERTIES SKIP_REGULAR_EXPRESSION "SKIP: ")
endfunction()

# vesk_skip_test(<name> <reason> [LABELS <label>...]): in place of a test
# that cannot run in this build, one that reports it as skipped, with the
# reason.
function(vesk_skip_test name reason)
  cmake_parse_arguments(S "" "" "LABELS" ${ARGN})
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -E echo "SKIP: ${name}: ${reason}")
  vesk_test_may_skip(${name})
  if(S_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${S_LABELS}")
  endif()
endfunction()

# vesk_without_sanitizers(<target>...): code that the dynamic loader loads
# ahead of everything else (a preloaded library), or that runs with such a
# library, is built without the sanitizers, whose runtime insists on being
# loaded first.  No effect in a build without them.
function(vesk_without_sanitizers)
  foreach(target IN LISTS ARGN)
    target_compile_options(${target} PRIVATE -fno-sanitize=all)
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "OBJECT_LIBRARY")
      target_link_options(${target} PRIVATE -fno-sanitize=all)
    endif()
  endforeach()
endfunction()

# vesk_preload_library(<target> <source>...): a library meant for
# LD_PRELOAD: a module named <target>.so, without the sanitizers.
function(vesk_preload_library target)
  add_library(${target} MODULE ${ARGN})
  set_target_properties(${target} PROPERTIES PREFIX "")
  vesk_without_sanitizers(${target})
endfunction()
