# SPDX-License-Identifier: MIT
# Cross build for 32-bit Arm Linux (hard-float EABI), tested under qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(VESK_CROSS_TRIPLE arm-linux-gnueabihf)
set(VESK_QEMU_NAME qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
