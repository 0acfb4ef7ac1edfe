# Common part of the cross toolchains: Debian's <triple>-gcc tools, the
# target's libraries from /usr/<triple>, and target programs (tests, test
# discovery, check programs) run under qemu-user with that tree as the
# library root.  The including file sets VESK_CROSS_TRIPLE,
# CMAKE_SYSTEM_PROCESSOR and VESK_QEMU_NAME.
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

set(CMAKE_CROSSCOMPILING_EMULATOR ${VESK_QEMU} -L ${VESK_CROSS_SYSROOT})
