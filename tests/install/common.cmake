# SPDX-License-Identifier: MIT
# What the install tests' drivers share: a fresh WORK_DIR with the install
# prefix in it, the compilers as an initial cache, and helpers.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
# The compilers, as an initial cache for the projects the tests configure:
# a compiler with fixed arguments (clang++ -stdlib=libc++) is a list, which
# a command line would split.
separate_arguments(C_COMPILER UNIX_COMMAND "${C_COMPILER}")
separate_arguments(CXX_COMPILER UNIX_COMMAND "${CXX_COMPILER}")
file(WRITE ${WORK_DIR}/compilers.cmake
     "set(CMAKE_C_COMPILER \"${C_COMPILER}\" CACHE STRING \"\")\n"
     "set(CMAKE_CXX_COMPILER \"${CXX_COMPILER}\" CACHE STRING \"\")\n")

# run(<command...>): runs it, stops on failure; last_output holds its
# output.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

# pkg_config_flags(<var>): the compile and link flags of vesk.pc installed
# under the prefix, as a list.  PKG_CONFIG_LIBDIR (not _PATH) keeps the
# host's own packages out of it, which matters in a cross build.
function(pkg_config_flags var)
  set(ENV{PKG_CONFIG_LIBDIR} ${prefix}/${LIBDIR}/pkgconfig)
  run(${PKG_CONFIG} --cflags --libs vesk)
  string(STRIP "${last_output}" flags)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(${var} "${flags}" PARENT_SCOPE)
endfunction()
