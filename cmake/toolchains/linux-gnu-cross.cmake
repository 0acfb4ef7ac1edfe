# SPDX-License-Identifier: MIT
# Common part of the cross toolchains: Debian's <triple>-gcc tools, the
# target's libraries from /usr/<triple>, and target programs (tests, test
# discovery, check programs) run under qemu-user with those libraries as
# the only ones it sees.  The including file sets VESK_CROSS_TRIPLE,
# CMAKE_SYSTEM_PROCESSOR and VESK_QEMU_NAME, and VESK_CROSS_MULTIARCH
# where Debian's name for the architecture's library directories is not
# the triple.
include(${CMAKE_CURRENT_LIST_DIR}/../prerequisites.cmake)

set(CMAKE_SYSTEM_NAME Linux)
set(VESK_CROSS_SYSROOT /usr/${VESK_CROSS_TRIPLE})

# Host tools; found on the host, whatever the find root says.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
vesk_require_program(VESK_CROSS_CC NAMES ${VESK_CROSS_TRIPLE}-gcc
                     PACKAGE gcc-${VESK_CROSS_TRIPLE} FOR "the ${CMAKE_SYSTEM_PROCESSOR} cross build")
vesk_require_program(VESK_CROSS_CXX NAMES ${VESK_CROSS_TRIPLE}-g++
                     PACKAGE g++-${VESK_CROSS_TRIPLE} FOR "the ${CMAKE_SYSTEM_PROCESSOR} cross build")
vesk_require_program(VESK_QEMU NAMES ${VESK_QEMU_NAME}
                     PACKAGE qemu-user FOR "running ${CMAKE_SYSTEM_PROCESSOR} tests")
set(CMAKE_C_COMPILER ${VESK_CROSS_CC})
set(CMAKE_CXX_COMPILER ${VESK_CROSS_CXX})

# Libraries, headers and packages come from the target's tree only.
# Appended, so that a root given on the command line (a scratch install
# prefix, say) is searched as well.
list(APPEND CMAKE_FIND_ROOT_PATH ${VESK_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# qemu-user looks every absolute path up under its -L root first and falls
# back to the host's own file where the root lacks it.  With the target's
# tree as the root, the target's loader would read the host's
# /etc/ld.so.cache and search the host's /lib/<multiarch>; where the host
# has libraries of the target's architecture for itself (32-bit x86 ones in
# /lib32, say), a program would run with the host's C library under the
# sysroot's loader, a mixture in which a forked child never gets going.  So
# the root is a small tree in the build directory: the target's libraries
# in lib and at the multiarch places, and an empty loader cache.
if(NOT VESK_CROSS_MULTIARCH)
  set(VESK_CROSS_MULTIARCH ${VESK_CROSS_TRIPLE})
endif()
set(VESK_QEMU_ROOT ${CMAKE_BINARY_DIR}/qemu-root)
get_property(vesk_in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
if(NOT vesk_in_try_compile)
  file(MAKE_DIRECTORY ${VESK_QEMU_ROOT}/etc ${VESK_QEMU_ROOT}/lib ${VESK_QEMU_ROOT}/usr/lib)
  file(WRITE ${VESK_QEMU_ROOT}/etc/ld.so.cache "")
  file(GLOB vesk_target_libs RELATIVE ${VESK_CROSS_SYSROOT}/lib ${VESK_CROSS_SYSROOT}/lib/*)
  foreach(lib IN LISTS vesk_target_libs)
    file(CREATE_LINK ${VESK_CROSS_SYSROOT}/lib/${lib} ${VESK_QEMU_ROOT}/lib/${lib} SYMBOLIC)
  endforeach()
  foreach(dir lib/${VESK_CROSS_MULTIARCH} usr/lib/${VESK_CROSS_MULTIARCH})
    file(CREATE_LINK ${VESK_CROSS_SYSROOT}/lib ${VESK_QEMU_ROOT}/${dir} SYMBOLIC)
  endforeach()
endif()

set(CMAKE_CROSSCOMPILING_EMULATOR ${VESK_QEMU} -L ${VESK_QEMU_ROOT})
