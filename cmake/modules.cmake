# SPDX-License-Identifier: MIT
# The package's modules.  Each is one vesk_add_module() call in its
# folder's CMakeLists.txt; vesk_finish_modules() at the end of the
# top-level CMakeLists.txt writes what lists them all.

# pkg-config files: one per module, each requiring the modules it links,
# and vesk.pc for all of them.  They name the configured prefix as it is,
# as distributions expect: pkg-config then knows /usr/include and the
# system library folder for its own and leaves them off the flags.  A tree
# installed elsewhere (`cmake --install --prefix`, or moved) is relocated
# by pkg-config's --define-prefix, which takes the prefix from where the
# .pc file lies.  The libraries are static and C++ inside, so a C program
# linking them needs the C++ runtime on its link line, not only in
# Libs.private.
set(PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
# libdir and includedir below ${prefix}, so that they follow it, unless
# they were configured absolute.
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
list(TRANSFORM VESK_LARGE_FILE_DEFINITIONS PREPEND "-D" OUTPUT_VARIABLE PC_CFLAGS)
list(PREPEND PC_CFLAGS "-I\${includedir}")
list(JOIN PC_CFLAGS " " PC_CFLAGS)
# The C++ runtime as linker arguments: a name becomes -l<name>; a full path
# or an option stays as it is.
set(PC_CXX_RUNTIME "")
foreach(lib IN LISTS VESK_CXX_RUNTIME)
  if(lib MATCHES "^-" OR IS_ABSOLUTE "${lib}")
    list(APPEND PC_CXX_RUNTIME "${lib}")
  else()
    list(APPEND PC_CXX_RUNTIME "-l${lib}")
  endif()
endforeach()
function(vesk_pkg_config name)
  cmake_parse_arguments(PC "" "DESCRIPTION" "REQUIRES;LIBS" ${ARGN})
  set(PC_NAME ${name})
  list(JOIN PC_REQUIRES " " PC_REQUIRES)
  list(JOIN PC_LIBS " " PC_LIBS)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/vesk.pc.in
                 ${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc DESTINATION ${PC_DIR}
          COMPONENT development)
endfunction()

# vesk_module_library(<target> [BASE] SOURCES <file>... [PATHS <dir>])
# A module's static library, or a test's variant of one: C++20 inside,
# nothing of that in its interface, and linking the utility library
# (unless it is that library, BASE).  PATHS is the folder of the
# vesk_paths.h its built-in paths come from.
function(vesk_module_library target)
  cmake_parse_arguments(L "BASE" "PATHS" "SOURCES" ${ARGN})
  add_library(${target} STATIC ${L_SOURCES})
  target_compile_features(${target} PRIVATE cxx_std_20)
  if(L_PATHS)
    target_include_directories(${target} PRIVATE ${L_PATHS})
  endif()
  if(NOT L_BASE)
    target_link_libraries(${target} PUBLIC vesk::util)
  endif()
endfunction()

# vesk_add_module(<name> DESCRIPTION <text> HEADERS <header>...
#                 {SOURCES <file>... | LIBRARY <target>})
# A module of the package: its static library vesk_<name>, built from
# SOURCES (or LIBRARY, made already by a function that tests call again
# for variants), linked as vesk::<name>, installed and exported; its
# public HEADERS (below include/, in the order the umbrella header
# vesk/vesk.h includes them), its pkg-config file vesk-<name>.pc, and its
# place among the CMake package's components, in vesk.pc and in the tests
# that link every module.
function(vesk_add_module name)
  cmake_parse_arguments(M "" "DESCRIPTION;LIBRARY" "HEADERS;SOURCES" ${ARGN})
  set(target vesk_${name})
  if(NOT M_LIBRARY)
    vesk_module_library(${target} SOURCES ${M_SOURCES})
  elseif(NOT M_LIBRARY STREQUAL target)
    message(FATAL_ERROR "vesk_add_module(${name}): the library must be ${target}")
  endif()
  add_library(vesk::${name} ALIAS ${target})
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${name} OUTPUT_NAME vesk_${name})
  install(TARGETS ${target} EXPORT vesk-targets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
          COMPONENT development)
  if(name STREQUAL "util")
    vesk_pkg_config(vesk-${name} DESCRIPTION "vesk ${M_DESCRIPTION}"
                    LIBS "-L\${libdir}" -l${target} ${PC_CXX_RUNTIME})
  else()
    vesk_pkg_config(vesk-${name} DESCRIPTION "vesk ${M_DESCRIPTION}"
                    REQUIRES vesk-util LIBS "-L\${libdir}" -l${target})
  endif()
  set_property(GLOBAL APPEND PROPERTY VESK_MODULES ${name})
  set_property(GLOBAL APPEND PROPERTY VESK_MODULE_HEADERS ${M_HEADERS})
endfunction()

# vesk_finish_modules(): after every module, the files that list them all:
# vesk.pc, the umbrella header vesk/vesk.h (installed with the generated
# headers) and the CMake package's configuration, whose components are the
# modules.
function(vesk_finish_modules)
  get_property(modules GLOBAL PROPERTY VESK_MODULES)
  # Each module before the ones it links, as on a link line.
  list(TRANSFORM modules PREPEND "vesk-" OUTPUT_VARIABLE requires)
  list(REVERSE requires)
  vesk_pkg_config(vesk DESCRIPTION "vesk support libraries, all modules" REQUIRES ${requires})

  get_property(headers GLOBAL PROPERTY VESK_MODULE_HEADERS)
  list(TRANSFORM headers REPLACE "(.+)" "#include <\\1>")
  list(JOIN headers "\n" VESK_UMBRELLA_INCLUDES)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/vesk.h.in
                 ${PROJECT_BINARY_DIR}/include/vesk/vesk.h @ONLY)

  set(VESK_PACKAGE_COMPONENTS ${modules})
  include(CMakePackageConfigHelpers)
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/vesk-config.cmake.in
    ${PROJECT_BINARY_DIR}/vesk-config.cmake
    INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/vesk)
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/vesk-config-version.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/vesk-config.cmake
                ${PROJECT_BINARY_DIR}/vesk-config-version.cmake
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/vesk COMPONENT development)
endfunction()
