# SPDX-License-Identifier: MIT
# Driver for the install test: install into a scratch prefix, whole and by
# component, check the installed layout, then build and run C consumers
# that enable only C: once as a CMake project with find_package(vesk)
# (which must also refuse an unknown component clearly), once by hand with
# pkg-config's flags.  A C++14 project is compiled against the package
# too, to see that it keeps its language level.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

# installed_files(<var> <dir>): the files under <dir>, relative to it.
function(installed_files var dir)
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${dir} ${dir}/*)
  list(SORT files)
  set(${var} "${files}" PARENT_SCOPE)
endfunction()

# expect_output(<text>): the last command printed <text>.
function(expect_output text)
  string(FIND "${last_output}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "expected \"${text}\" in the output:\n${last_output}")
  endif()
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
# The install holds what the list says, nothing less and nothing more.
include(${CMAKE_CURRENT_LIST_DIR}/installed_files.cmake)
vesk_installed_files(expected SOURCE_DIR ${SOURCE_DIR} LIBDIR ${LIBDIR} BUILD_TYPE "${BUILD_TYPE}")
installed_files(whole ${prefix})
if(NOT whole STREQUAL expected)
  set(missing ${expected})
  list(REMOVE_ITEM missing ${whole})
  set(extra ${whole})
  list(REMOVE_ITEM extra ${expected})
  message(FATAL_ERROR "the install differs from installed_files.cmake:\n"
                      "missing: ${missing}\nnot listed: ${extra}")
endif()
# The check programs are the package's own: none may land on PATH.
file(GLOB on_path ${prefix}/bin/*)
if(on_path)
  message(FATAL_ERROR "installed into bin/: ${on_path}")
endif()

# Packagers split the install by component: each holds only its kind of
# file, and together they hold the whole install, nothing left outside.
set(component_patterns
  "runtime=^libexec/vesk/"
  "checks-data=^share/vesk/checks/"
  "development=^(include/vesk/|${LIBDIR}/)"
  "man=^share/man/man1/")
set(split "")
foreach(entry IN LISTS component_patterns)
  string(REGEX MATCH "^([^=]*)=(.*)$" entry "${entry}")
  set(component ${CMAKE_MATCH_1})
  set(pattern ${CMAKE_MATCH_2})
  set(dir ${WORK_DIR}/component/${component})
  run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${dir} --component ${component})
  installed_files(files ${dir})
  if(NOT files)
    message(FATAL_ERROR "the ${component} component installs nothing")
  endif()
  foreach(f IN LISTS files)
    if(NOT f MATCHES "${pattern}")
      message(FATAL_ERROR "the ${component} component installs ${f}")
    endif()
  endforeach()
  list(APPEND split ${files})
endforeach()
list(SORT split)
if(NOT split STREQUAL whole)
  message(FATAL_ERROR "the components do not add up to the whole install:\n"
                      "components: ${split}\nwhole: ${whole}")
endif()

# A cross build's consumer is built with the same toolchain; the scratch
# prefix is then a root of its own, since the toolchain confines package
# searches to the target's tree.
set(cross_args "")
if(TOOLCHAIN_FILE)
  set(cross_args -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE} -DCMAKE_FIND_ROOT_PATH=${prefix})
endif()
set(consumer_args -G ${GENERATOR} -C ${WORK_DIR}/compilers.cmake
                  -DCMAKE_PREFIX_PATH=${prefix} ${cross_args})
run(${CMAKE_COMMAND} -S ${PROJECTS_DIR}/c -B ${WORK_DIR}/consumer ${consumer_args}
    "-DCMAKE_C_FLAGS=${C_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
run(${EMULATOR} ${WORK_DIR}/consumer/consumer)
expect_output("vesk ${VERSION} (${VERSION})")
message("find_package ${last_output}")

# A component the package does not have fails the configure, naming it.
execute_process(COMMAND ${CMAKE_COMMAND} -S ${PROJECTS_DIR}/c -B ${WORK_DIR}/unknown
                        ${consumer_args} "-DVESK_COMPONENTS=util;nosuch"
                RESULT_VARIABLE rc OUTPUT_VARIABLE last_output ERROR_VARIABLE last_output)
if(rc EQUAL 0)
  message(FATAL_ERROR "find_package(vesk) accepted the component nosuch:\n${last_output}")
endif()
expect_output("vesk has no component \"nosuch\"")

run(${CMAKE_COMMAND} -S ${PROJECTS_DIR}/cxx14 -B ${WORK_DIR}/cxx14 ${consumer_args})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/cxx14)

# The same program built the way a Makefile would, with only what
# pkg-config says.
if(NOT PKG_CONFIG)
  message("SKIP: pkg-config was not found (Debian package pkg-config); "
          "the pkg-config consumer was not built")
  return()
endif()
# The package was configured for another prefix than the scratch one.
pkg_config_flags(pc_flags MOVED)
separate_arguments(c_flags UNIX_COMMAND "${C_FLAGS}")
separate_arguments(link_flags UNIX_COMMAND "${LINK_FLAGS}")
run(${C_COMPILER} ${c_flags} ${PROJECTS_DIR}/c/consumer.c -o ${WORK_DIR}/pc_consumer
    ${pc_flags} ${link_flags})
run(${EMULATOR} ${WORK_DIR}/pc_consumer)
message("pkg-config ${last_output}")
