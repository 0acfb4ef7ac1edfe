# Cross build for 64-bit Arm Linux with Debian's aarch64-linux-gnu tools.
# Target programs (tests, test discovery, check programs) run under
# qemu-user with the cross sysroot as the library root.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(VESK_CROSS_TRIPLE aarch64-linux-gnu)
set(VESK_CROSS_SYSROOT /usr/${VESK_CROSS_TRIPLE})

set(CMAKE_C_COMPILER ${VESK_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${VESK_CROSS_TRIPLE}-g++)

# Libraries, headers and packages come from the target's tree only; build
# tools are the host's.
# Appended, so that a root given on the command line (a scratch install
# prefix, say) is searched as well.
list(APPEND CMAKE_FIND_ROOT_PATH ${VESK_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(VESK_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VESK_QEMU_AARCH64} -L ${VESK_CROSS_SYSROOT})
