# SPDX-License-Identifier: MIT
# Driver for the install test: install into a scratch prefix, whole and by
# component, check the installed layout, headers and libraries, then build
# and run C consumers that enable only C: once as a CMake project with
# find_package(vesk) (which must also refuse an unknown component clearly),
# once by hand with pkg-config's flags.  One of them has its own strlcpy
# and strlcat.  A C++14 project is compiled against the package too, to
# see that it keeps its language level.  Static and shared builds alike
# (SHARED): a shared one's consumers find the libraries through
# LD_LIBRARY_PATH, since nothing installed carries a search path.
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

# The folders are the build's, as configured: none is taken for granted.
foreach(dir INCLUDEDIR LIBEXECDIR DATADIR MANDIR PKGLIBDIR)
  if(IS_ABSOLUTE "${${dir}}")
    message("SKIP: ${dir} is configured absolute (${${dir}}), outside the scratch prefix "
            "the test installs into")
    return()
  endif()
endforeach()
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
# The install holds what the list says, nothing less and nothing more.
include(${CMAKE_CURRENT_LIST_DIR}/installed_files.cmake)
vesk_installed_files(expected SOURCE_DIR ${SOURCE_DIR} LIBDIR ${LIBDIR} BUILD_TYPE "${BUILD_TYPE}"
                     SHARED ${SHARED} STATIC "${STATIC}" SOVERSION ${SOVERSION}
                     LIBRARY_VERSION ${LIBRARY_VERSION}
                     INCLUDEDIR ${INCLUDEDIR} LIBEXECDIR ${LIBEXECDIR} DATADIR ${DATADIR}
                     MANDIR ${MANDIR} PKGLIBDIR ${PKGLIBDIR})
installed_files(whole ${prefix})
if(NOT whole STREQUAL expected)
  set(missing ${expected})
  list(REMOVE_ITEM missing ${whole})
  set(extra ${whole})
  list(REMOVE_ITEM extra ${expected})
  message(FATAL_ERROR "the install differs from installed_files.cmake:\n"
                      "missing: ${missing}\nnot listed: ${extra}")
endif()
# Each module's library file: static, or the shared library under its
# full version (the links to it are the list's too).
set(library_files ${expected})
list(FILTER library_files INCLUDE REGEX "/libvesk_[a-z]+\\.(a|so\\.[0-9]+\\.[0-9]+\\.[0-9]+)$")
if(NOT library_files)
  message(FATAL_ERROR "no library in the list of installed files")
endif()
# The check programs are the package's own: none may land on PATH.
file(GLOB on_path ${prefix}/bin/*)
if(on_path)
  message(FATAL_ERROR "installed into bin/: ${on_path}")
endif()

# The installed headers are the source tree's, and two generated from the
# project alone (its version, its list of modules): none carries what the
# build machine's C library had.
file(GLOB headers RELATIVE ${prefix}/${INCLUDEDIR}/vesk ${prefix}/${INCLUDEDIR}/vesk/*)
foreach(h IN LISTS headers)
  if(h STREQUAL "version.h" OR h STREQUAL "vesk.h")
    continue()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files
                          ${prefix}/${INCLUDEDIR}/vesk/${h} ${SOURCE_INCLUDE_DIR}/vesk/${h}
                  RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "installed header vesk/${h} is not the source tree's")
  endif()
endforeach()

# No library takes the name of a C library function that some C library
# lacks: a program may define its own, or the C library may gain it.  A
# shared library names the interface version it was built as and carries
# no search path for libraries.
foreach(lib IN LISTS library_files)
  if(lib MATCHES "\\.so")
    run(${NM} -D --defined-only --format=posix ${prefix}/${lib})
  else()
    run(${NM} -g --defined-only --format=posix ${prefix}/${lib})
  endif()
  foreach(name strlcpy strlcat getprogname setprogname)
    if(last_output MATCHES "(^|\n)${name} ")
      message(FATAL_ERROR "${lib} defines ${name}")
    endif()
  endforeach()
  # Nor any name a program may have: every name it defines for others
  # carries the prefix (C++ ones lie in the namespace vesk); what the
  # sanitizers add is no name of C or C++.
  string(REGEX MATCHALL "(^|\n)[A-Za-z_][A-Za-z0-9_]* [TDBRSG] " defined "${last_output}")
  list(TRANSFORM defined REPLACE "^\n?([^ ]+) .*" "\\1")
  list(FILTER defined EXCLUDE REGEX "^(vesk_|veskers_|_ZN4vesk|_ZNK4vesk)")
  if(defined)
    list(REMOVE_DUPLICATES defined)
    message(FATAL_ERROR "${lib} defines names without the prefix vesk_: ${defined}")
  endif()
  if(lib MATCHES "\\.so")
    run(${OBJDUMP} -p ${prefix}/${lib})
    string(REGEX MATCH "libvesk_([a-z]+)" module "${lib}")
    if(NOT last_output MATCHES "SONAME +${module}\\.so\\.${SOVERSION}\n")
      message(FATAL_ERROR "${lib} does not name itself ${module}.so.${SOVERSION}:\n"
                          "${last_output}")
    endif()
    if(last_output MATCHES "(RPATH|RUNPATH) +([^\n]*)")
      message(FATAL_ERROR "${lib} carries a search path: ${CMAKE_MATCH_2}")
    endif()
  endif()
endforeach()

# Packagers split the install by component: each holds only its kind of
# file, and together they hold the whole install, nothing left outside.
# A distribution ships the shared libraries in a package of their own and
# the link libvesk_<module>.so with the headers.
# The folders as patterns: their names taken literally.
foreach(dir INCLUDEDIR LIBEXECDIR DATADIR MANDIR PKGLIBDIR LIBDIR)
  string(REGEX REPLACE "[][.+*?^$()|\\]" "\\\\\\0" re_${dir} "${${dir}}")
endforeach()
set(component_patterns
  "runtime=^${re_LIBEXECDIR}/vesk/"
  "checks-data=^${re_DATADIR}/vesk/checks/"
  "libraries=^(${re_LIBDIR}/libvesk_[a-z]+\\.so\\.[0-9]+(\\.[0-9]+\\.[0-9]+)?|${re_PKGLIBDIR}/vesk_noexec\\.so)$"
  "development=^(${re_INCLUDEDIR}/vesk/|${re_LIBDIR}/(cmake/vesk/|pkgconfig/|libvesk_[a-z]+\\.(a|so)$))"
  "man=^${re_MANDIR}/man1/")
set(split "")
foreach(entry IN LISTS component_patterns)
  string(REGEX MATCH "^([^=]*)=(.*)$" entry "${entry}")
  set(component ${CMAKE_MATCH_1})
  set(pattern ${CMAKE_MATCH_2})
  set(dir ${WORK_DIR}/component/${component})
  run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${dir} --component ${component})
  installed_files(files ${dir})
  if(component STREQUAL "libraries" AND NOT SHARED)
    if(NOT files STREQUAL "${PKGLIBDIR}/vesk_noexec.so")
      message(FATAL_ERROR "a static build's libraries component is not the exec-blocking "
                          "library alone: ${files}")
    endif()
  elseif(NOT files)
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

# How a consumer runs: under the emulator in a cross build, and where the
# libraries are shared, told where they were installed.
set(run_installed ${EMULATOR})
if(SHARED)
  list(PREPEND run_installed ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${prefix}/${LIBDIR})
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
# The package's own version (its major and minor numbers) is asked for.
string(REGEX MATCH "^[0-9]+\\.[0-9]+" major_minor "${VERSION}")
run(${CMAKE_COMMAND} -S ${PROJECTS_DIR}/c -B ${WORK_DIR}/consumer ${consumer_args}
    -DVESK_VERSION=${major_minor}
    "-DCMAKE_C_FLAGS=${C_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
run(${run_installed} ${WORK_DIR}/consumer/consumer)
expect_output("vesk ${VERSION} (${VERSION})")
message("find_package ${last_output}")

# The programs with their own short names, each told where the installed
# exec-blocking library is, so that they see their commands blocked; not
# under emulation, where the command would be the build machine's shell,
# which cannot preload a library of the target's.
set(own_names_args "")
if(NOT EMULATOR)
  file(WRITE ${WORK_DIR}/vesk.conf "Path noexec ${prefix}/${PKGLIBDIR}/vesk_noexec.so\n")
  set(own_names_args ${WORK_DIR}/vesk.conf ${WORK_DIR}/mark)
endif()
file(GLOB own_names_programs ${WORK_DIR}/consumer/own_names*)
# Programs only: no file whose name has a dot (the folders may have one).
list(FILTER own_names_programs EXCLUDE REGEX "\\.[^/]*$")
if(NOT own_names_programs)
  message(FATAL_ERROR "no program with its own short names was built in ${WORK_DIR}/consumer")
endif()
foreach(program IN LISTS own_names_programs)
  run(${run_installed} ${program} ${own_names_args})
  get_filename_component(name ${program} NAME)
  expect_output("${name}: ok")
  message("find_package ${name}: ${last_output}")
endforeach()
if(SHARED AND NOT own_names_programs MATCHES "own_names_interposed")
  message(FATAL_ERROR "own_names_interposed was not built against the shared libraries")
endif()
# Both kinds installed: the package describes the static ones too.
if(SHARED AND STATIC)
  if(NOT own_names_programs MATCHES "own_names_static")
    message(FATAL_ERROR "the CMake package has no vesk::util_static beside the shared libraries")
  endif()
  run(${OBJDUMP} -p ${WORK_DIR}/consumer/own_names_static)
  if(last_output MATCHES "NEEDED +(libvesk_[^\n]*)")
    message(FATAL_ERROR "linked with vesk::<module>_static, the program needs ${CMAKE_MATCH_1}")
  endif()
endif()

# Below 1.0 a minor release may break what the one before had: the
# package is not found for an older one.
execute_process(COMMAND ${CMAKE_COMMAND} -S ${PROJECTS_DIR}/c -B ${WORK_DIR}/old_version
                        ${consumer_args} -DVESK_VERSION=0.1
                RESULT_VARIABLE rc OUTPUT_VARIABLE last_output ERROR_VARIABLE last_output)
if(rc EQUAL 0)
  message(FATAL_ERROR "find_package(vesk 0.1) accepted vesk ${VERSION}:\n${last_output}")
endif()
expect_output("requested version \"0.1\"")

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
foreach(program consumer own_names)
  set(sources ${PROJECTS_DIR}/c/${program}.c)
  set(args "")
  if(program STREQUAL "own_names")
    list(APPEND sources ${PROJECTS_DIR}/c/short_names.c)
    set(args ${own_names_args})
  endif()
  run(${C_COMPILER} ${c_flags} ${sources} -o ${WORK_DIR}/pc_${program} ${pc_flags} ${link_flags})
  run(${run_installed} ${WORK_DIR}/pc_${program} ${args})
  message("pkg-config ${last_output}")
endforeach()

# Both kinds installed: `pkg-config --static` gives what linking the static
# ones needs (the C++ runtime, for this C program), taken by their file
# names; the program then needs no shared library of the package.
if(SHARED AND STATIC)
  pkg_config_flags(pc_static_flags MOVED STATIC)
  list(TRANSFORM pc_static_flags REPLACE "^-l(vesk_[a-z]+)$" "-l:lib\\1.a")
  run(${C_COMPILER} ${c_flags} ${PROJECTS_DIR}/c/own_names.c ${PROJECTS_DIR}/c/short_names.c
      -o ${WORK_DIR}/pc_own_names_static ${pc_static_flags} ${link_flags})
  run(${OBJDUMP} -p ${WORK_DIR}/pc_own_names_static)
  if(last_output MATCHES "NEEDED +(libvesk_[^\n]*)")
    message(FATAL_ERROR "linked with pkg-config --static, the program needs ${CMAKE_MATCH_1}")
  endif()
  run(${EMULATOR} ${WORK_DIR}/pc_own_names_static ${own_names_args})
  message("pkg-config --static ${last_output}")
endif()
