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

# pkg_config_flags(<var> [MOVED] [STATIC]): the compile and link flags of
# vesk.pc installed under the prefix, as a list; STATIC: for a static link
# (pkg-config --static).  PKG_CONFIG_LIBDIR (not _PATH)
# keeps the host's own packages out of it, which matters in a cross build.
# MOVED: the package was configured for another prefix than the one it
# was installed into, and the .pc files name that other one; pkg-config
# relocates them with --define-prefix, which takes for the prefix the
# folder two levels above the pkgconfig folder.  Under a library folder
# deeper than that (lib/x86_64-linux-gnu, GNUInstallDirs' for /usr on a
# multiarch system) that guess is wrong, and the prefix is given by name.
function(pkg_config_flags var)
  cmake_parse_arguments(PC "MOVED;STATIC" "" "" ${ARGN})
  set(ENV{PKG_CONFIG_LIBDIR} ${prefix}/${LIBDIR}/pkgconfig)
  set(relocate "")
  if(PC_MOVED AND LIBDIR MATCHES "/")
    set(relocate --define-variable=prefix=${prefix})
  elseif(PC_MOVED)
    set(relocate --define-prefix)
  endif()
  set(static "")
  if(PC_STATIC)
    set(static --static)
  endif()
  run(${PKG_CONFIG} ${relocate} ${static} --cflags --libs vesk)
  string(STRIP "${last_output}" flags)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(${var} "${flags}" PARENT_SCOPE)
endfunction()
