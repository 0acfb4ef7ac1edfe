# SPDX-License-Identifier: MIT
# Installs the build into a scratch prefix and builds a small C program
# against it twice: with find_package(vesk) and with pkg-config.  A second
# test builds and installs the project configured with another prefix.
find_program(VESK_PKG_CONFIG pkg-config)
string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type)
# The compilers with their fixed arguments (clang++ -stdlib=libc++), as
# one text: a list would be split on its way through add_test.
string(STRIP "${CMAKE_C_COMPILER} ${CMAKE_C_COMPILER_ARG1}" install_test_cc)
string(STRIP "${CMAKE_CXX_COMPILER} ${CMAKE_CXX_COMPILER_ARG1}" install_test_cxx)
# What both tests' drivers are told (tests/install/common.cmake).
set(install_test_args
  -DCONSUMER_DIR=${CMAKE_CURRENT_SOURCE_DIR}/install
  -DGENERATOR=${CMAKE_GENERATOR}
  -DLIBDIR=${CMAKE_INSTALL_LIBDIR}
  "-DC_COMPILER=${install_test_cc}"
  "-DCXX_COMPILER=${install_test_cxx}"
  -DPKG_CONFIG=${VESK_PKG_CONFIG})
add_test(NAME install_and_find_package
  COMMAND ${CMAKE_COMMAND} ${install_test_args}
    -DBUILD_DIR=${PROJECT_BINARY_DIR}
    -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/install_test
    -DVERSION=${PROJECT_VERSION}
    "-DC_FLAGS=${CMAKE_C_FLAGS} ${CMAKE_C_FLAGS_${build_type}}"
    "-DLINK_FLAGS=${CMAKE_EXE_LINKER_FLAGS} ${CMAKE_EXE_LINKER_FLAGS_${build_type}}"
    "-DTOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}"
    "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
    -P ${CMAKE_CURRENT_SOURCE_DIR}/install/run.cmake)
set_tests_properties(install_and_find_package PROPERTIES LABELS unit
  SKIP_REGULAR_EXPRESSION "SKIP: ")

# The install prefix decides where the libraries look for what is
# installed with them.  The installed verify_execblock runs itself again
# with the library preloaded, which user-mode emulation cannot do.
if(CMAKE_CROSSCOMPILING)
  add_test(NAME install_other_prefix COMMAND ${CMAKE_COMMAND} -E echo
           "SKIP: install_other_prefix: runs the installed verify_execblock, which runs itself again with a target library preloaded")
elseif(NOT VESK_PKG_CONFIG)
  add_test(NAME install_other_prefix COMMAND ${CMAKE_COMMAND} -E echo
           "SKIP: pkg-config was not found (Debian package pkg-config); the other-prefix install is not checked")
else()
  add_test(NAME install_other_prefix
    COMMAND ${CMAKE_COMMAND} ${install_test_args}
      -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
      -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/install_other_prefix
      -P ${CMAKE_CURRENT_SOURCE_DIR}/install/other_prefix.cmake)
endif()
set_tests_properties(install_other_prefix PROPERTIES LABELS unit
  SKIP_REGULAR_EXPRESSION "SKIP: ")

# Configured without its tests, alone or as another project's
# subdirectory, the project needs no GoogleTest.
add_test(NAME configure_without_tests
  COMMAND ${CMAKE_COMMAND} ${install_test_args}
    -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
    -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/configure_without_tests
    "-DTOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}"
    -P ${CMAKE_CURRENT_SOURCE_DIR}/install/subdirectory.cmake)
set_tests_properties(configure_without_tests PROPERTIES LABELS unit)
