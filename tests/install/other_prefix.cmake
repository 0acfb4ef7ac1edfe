# SPDX-License-Identifier: MIT
# Driver for the other-prefix install test: configures the project with an
# install prefix of its own, builds and installs it there, and checks that
# the installed libraries look for the exec-blocking library where the
# install put it: a C program built with pkg-config prints the built-in
# path, and the installed verify_execblock, given that path, must pass.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

# Without tests or sanitizers and unoptimized: only the libraries and the
# programs, as cheaply as they build.  The library folder is the one the
# test's own build has: GNUInstallDirs would pick another for this prefix
# than for /usr on a multiarch system.
run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build -G ${GENERATOR}
    -C ${WORK_DIR}/compilers.cmake -DCMAKE_INSTALL_LIBDIR=${LIBDIR}
    -DCMAKE_INSTALL_PREFIX=${prefix} -DCMAKE_BUILD_TYPE= -DVESK_BUILD_TESTS=OFF)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run(${CMAKE_COMMAND} --install ${WORK_DIR}/build)

pkg_config_flags(pc_flags)
run(${C_COMPILER} ${PROJECTS_DIR}/c/consumer.c -o ${WORK_DIR}/consumer ${pc_flags})
run(${WORK_DIR}/consumer)
if(NOT last_output MATCHES "noexec ([^\n]*)")
  message(FATAL_ERROR "no built-in path in the consumer's output:\n${last_output}")
endif()
set(noexec "${CMAKE_MATCH_1}")
if(NOT noexec STREQUAL "${prefix}/libexec/vesk/vesk_noexec.so")
  message(FATAL_ERROR "the built-in exec-blocking library is ${noexec}, "
                      "not the one installed under ${prefix}")
endif()
run(${prefix}/libexec/vesk/verify_execblock ${noexec})
message("${last_output}")
