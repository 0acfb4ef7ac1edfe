# SPDX-License-Identifier: MIT
# Cross build for 32-bit x86 Linux, tested under qemu-i386 (the host's
# kernel need not run 32-bit x86 programs itself).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(VESK_CROSS_TRIPLE i686-linux-gnu)
set(VESK_QEMU_NAME qemu-i386)
set(VESK_CROSS_MULTIARCH i386-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
