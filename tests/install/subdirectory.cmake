# SPDX-License-Identifier: MIT
# Driver for the subdirectory test: configures a project that includes
# vesk as a subdirectory, with GoogleTest hidden from find_package, and
# vesk alone with its tests turned off the same way.  Neither may need
# GoogleTest.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
set(no_gtest -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON)
set(cross_args "")
if(TOOLCHAIN_FILE)
  set(cross_args -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE})
endif()
run(${CMAKE_COMMAND} -S ${PROJECTS_DIR}/parent -B ${WORK_DIR}/parent -G ${GENERATOR}
    -C ${WORK_DIR}/compilers.cmake ${cross_args} ${no_gtest} -DVESK_SOURCE_DIR=${SOURCE_DIR})
run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/alone -G ${GENERATOR}
    -C ${WORK_DIR}/compilers.cmake ${cross_args} ${no_gtest} -DVESK_BUILD_TESTS=OFF)
