# SPDX-License-Identifier: MIT
# Clear configure-time messages for tools this machine lacks.  Each names
# the Debian package that provides the tool, since CMake's own messages
# ("unable to find a build program corresponding to Ninja", "compiler
# identification is unknown") do not say what to install.

# vesk_require_program(<var> NAMES <name...> PACKAGE <package> [FOR <use>])
# Finds a program into <var> or stops with a message naming the package.
function(vesk_require_program var)
  cmake_parse_arguments(R "" "PACKAGE;FOR" "NAMES" ${ARGN})
  find_program(${var} NAMES ${R_NAMES})
  if(NOT ${var})
    list(GET R_NAMES 0 name)
    set(use "")
    if(R_FOR)
      set(use " (needed for ${R_FOR})")
    endif()
    message(FATAL_ERROR "${name} was not found${use}.  "
                        "On Debian it comes with the package ${R_PACKAGE}: "
                        "apt-get install ${R_PACKAGE}")
  endif()
endfunction()

# vesk_require_compilers(): before project(), checks that the build tool
# and the compilers that a preset names exist.
function(vesk_require_compilers)
  if(CMAKE_GENERATOR STREQUAL "Ninja" AND NOT CMAKE_MAKE_PROGRAM)
    vesk_require_program(CMAKE_MAKE_PROGRAM NAMES ninja ninja-build
                         PACKAGE ninja-build FOR "the Ninja generator")
  endif()
  set(packages "clang=clang" "clang++=clang" "gcc=gcc" "g++=g++" "cc=gcc" "c++=g++")
  foreach(lang C CXX)
    # The compiler may come with fixed arguments (clang++;-stdlib=libc++).
    set(compiler "${CMAKE_${lang}_COMPILER}")
    if(compiler)
      list(GET compiler 0 compiler)
    endif()
    if(compiler AND NOT IS_ABSOLUTE "${compiler}")
      set(package "${compiler}")
      foreach(entry IN LISTS packages)
        string(REPLACE "=" ";" entry "${entry}")
        list(GET entry 0 name)
        if(name STREQUAL compiler)
          list(GET entry 1 package)
        endif()
      endforeach()
      vesk_require_program(VESK_${lang}_COMPILER_PATH NAMES ${compiler}
                           PACKAGE ${package} FOR "the ${lang} compiler")
    endif()
  endforeach()
endfunction()
