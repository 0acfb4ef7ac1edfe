# SPDX-License-Identifier: MIT
# Driver for the reproducible-libraries test: the shared libraries and the
# exec-blocking library, as installed, are the same bytes whatever folder
# they were built in.  The project is configured the same way in two
# folders of different length and depth, only the libraries are built (a
# debug build: what matters is the paths, not the optimizer), the
# libraries component of each is installed, and the two are compared file
# by file.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
set(cross_args "")
if(TOOLCHAIN_FILE)
  set(cross_args -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE})
endif()
string(REPLACE "," ";" targets "${TARGETS}")
set(folders ${WORK_DIR}/a ${WORK_DIR}/a-build-folder-of-another-length/and-depth)
foreach(build IN LISTS folders)
  run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build} -G ${GENERATOR}
      -C ${WORK_DIR}/compilers.cmake ${cross_args} -DCMAKE_BUILD_TYPE=Debug
      -DBUILD_SHARED_LIBS=ON -DBUILD_TESTING=OFF -DVESK_BUILD_TESTS=OFF
      -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_LIBDIR=${LIBDIR})
  run(${CMAKE_COMMAND} --build ${build} --target ${targets})
  run(${CMAKE_COMMAND} --install ${build} --prefix ${build}/installed --component libraries)
endforeach()

list(GET folders 0 first)
list(GET folders 1 second)
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${first}/installed ${first}/installed/*)
file(GLOB_RECURSE files_second LIST_DIRECTORIES false RELATIVE ${second}/installed
     ${second}/installed/*)
list(SORT files)
list(SORT files_second)
if(NOT files STREQUAL files_second)
  message(FATAL_ERROR "the two builds installed other files:\n${files}\n${files_second}")
endif()
list(FILTER files INCLUDE REGEX "\\.so")
if(NOT files)
  message(FATAL_ERROR "no library was installed")
endif()
set(differ "")
foreach(f IN LISTS files)
  if(IS_SYMLINK ${first}/installed/${f})
    continue()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${first}/installed/${f}
                          ${second}/installed/${f}
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    # Which build folder's path it carries, if that is the difference.
    file(STRINGS ${second}/installed/${f} paths REGEX "a-build-folder-of-another-length")
    list(APPEND differ "${f} ${paths}")
  endif()
endforeach()
if(differ)
  list(JOIN differ "\n  " differ)
  message(FATAL_ERROR "built in ${first} and in ${second}, these differ:\n  ${differ}")
endif()
list(LENGTH files n)
message("the ${n} libraries installed are the same bytes from both build folders")
