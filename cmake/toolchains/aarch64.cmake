# SPDX-License-Identifier: MIT
# Cross build for 64-bit Arm Linux, tested under qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(VESK_CROSS_TRIPLE aarch64-linux-gnu)
set(VESK_QEMU_NAME qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
