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
# .pc file lies.  The libraries are C++ inside: static ones need the C++
# runtime on a C program's link line, not only in Libs.private; a shared
# one brings it itself, so there it is only Libs.private, for a static
# link.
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
  cmake_parse_arguments(PC "" "DESCRIPTION" "REQUIRES;LIBS;LIBS_PRIVATE" ${ARGN})
  set(PC_NAME ${name})
  list(JOIN PC_REQUIRES " " PC_REQUIRES)
  list(JOIN PC_LIBS " " PC_LIBS)
  list(JOIN PC_LIBS_PRIVATE " " PC_LIBS_PRIVATE)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/vesk.pc.in
                 ${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc DESTINATION ${PC_DIR}
          COMPONENT development)
endfunction()

# vesk_module_library(<target> [BASE] [VARIANT] SOURCES <file>...
#                     [PATHS <dir>])
# A module's library: C++20 inside, nothing of that in its interface, and
# linking the utility library (unless it is that library, BASE).  PATHS is
# the folder of the vesk_paths.h its built-in paths come from.  Every
# symbol is hidden but what the public headers mark with VESK_API, in a
# static build too, so that a shared library made from the objects (ours,
# or a consumer's that links the static ones) exports the API alone.
#
# The sources are compiled once, into the object library <target>_objects.
# From the objects come two libraries:
#   <target>           shared or static as BUILD_SHARED_LIBS says: what is
#                      installed, and what programs and tests link that use
#                      the API alone;
#   <target>_internal  the same code, static, for programs and tests that
#                      reach into private code too (the headers under
#                      lib/), which a shared library hides.  It links the
#                      _internal library of each module it needs, so that a
#                      program linking it has one copy of the process-wide
#                      state (program name, debug instances, configuration)
#                      and never a second one in a shared library beside it.
#                      In a static build it is <target> itself; in a shared
#                      build with BUILD_STATIC_LIBS it is also the static
#                      library installed beside the shared one
#                      (vesk_add_module).
# VARIANT makes a test's variant of a module instead (the same sources with
# other built-in paths): one static library that links the _internal
# libraries, for tests that use it in place of the module's own.
# VESK_MODULE_TARGETS is set, in the caller's scope, to the targets made
# (aliases left out), for usage requirements the caller adds to them all.
function(vesk_module_library target)
  cmake_parse_arguments(L "BASE;VARIANT" "PATHS" "SOURCES" ${ARGN})
  if(L_VARIANT)
    add_library(${target} STATIC ${L_SOURCES})
    set(compiled ${target})
  else()
    add_library(${target}_objects OBJECT ${L_SOURCES})
    set(compiled ${target}_objects)
  endif()
  target_compile_features(${compiled} PRIVATE cxx_std_20)
  set_target_properties(${compiled} PROPERTIES
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  if(L_PATHS)
    target_include_directories(${compiled} PRIVATE ${L_PATHS})
  endif()
  if(NOT L_BASE)
    # Objects take only the utility library's usage requirements from this.
    target_link_libraries(${compiled} PUBLIC vesk_util_internal)
  endif()
  set(made ${compiled})
  if(NOT L_VARIANT)
    add_library(${target} $<TARGET_OBJECTS:${target}_objects>)
    list(APPEND made ${target})
    if(BUILD_SHARED_LIBS)
      add_library(${target}_internal STATIC $<TARGET_OBJECTS:${target}_objects>)
      list(APPEND made ${target}_internal)
    else()
      add_library(${target}_internal ALIAS ${target})
    endif()
    if(NOT L_BASE)
      target_link_libraries(${target} PUBLIC vesk::util)
      if(BUILD_SHARED_LIBS)
        target_link_libraries(${target}_internal PUBLIC vesk_util_internal)
      endif()
    endif()
  endif()
  set(VESK_MODULE_TARGETS ${made} PARENT_SCOPE)
endfunction()

# vesk_add_module(<name> DESCRIPTION <text> HEADERS <header>...
#                 {SOURCES <file>... | LIBRARY <target>})
# A module of the package: its library vesk_<name> (shared or static, see
# vesk_module_library), built from SOURCES (or LIBRARY, made already by a
# function that tests call again for variants), linked as vesk::<name>,
# installed and exported; its public HEADERS (below include/, in the order
# the umbrella header vesk/vesk.h includes them), its pkg-config file
# vesk-<name>.pc, and its place among the CMake package's components, in
# vesk.pc and in the tests that link every module.
# A shared library is libvesk_<name>.so.VESK_SOVERSION, the name its
# SONAME says, in the libraries component; the link libvesk_<name>.so that
# a link line's -lvesk_<name> finds belongs to development, as the static
# library does.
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
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "SHARED_LIBRARY")
    set_target_properties(${target} PROPERTIES
      SOVERSION ${VESK_SOVERSION} VERSION ${VESK_LIBRARY_VERSION})
    # Every symbol a module needs is in the libraries it links; no C++
    # name is exported (cmake/vesk-exports.map says why).  A library's
    # calls to its own functions are bound to them when it is linked
    # (-Bsymbolic-functions), so that no function of the program or of
    # another library can take their place at run time: the exec wrapper
    # calls its own disable_execute, whatever else defines that symbol.
    # The one switch covers every function, the C++ ones inside as well,
    # where protected visibility or hidden aliases would need marking
    # each; and it leaves data alone, whose copies in a program (copy
    # relocations) must stay the ones the library uses.
    set(map ${PROJECT_SOURCE_DIR}/cmake/vesk-exports.map)
    target_link_options(${target} PRIVATE LINKER:--no-undefined LINKER:--version-script=${map}
                        LINKER:-Bsymbolic-functions)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
  endif()
  install(TARGETS ${target} EXPORT vesk-targets
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT libraries
                  NAMELINK_COMPONENT development)
  # Both kinds: the static library is libvesk_<name>.a beside the shared
  # one, vesk::<name>_static in the CMake package (vesk::<name> is the
  # shared one), and the link line `pkg-config --static` gives.
  if(VESK_STATIC_TOO)
    set_target_properties(${target}_internal PROPERTIES
      EXPORT_NAME ${name}_static OUTPUT_NAME vesk_${name})
    install(TARGETS ${target}_internal EXPORT vesk-targets
            ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
  endif()
  # A shared library brings the C++ runtime itself, so only a static link
  # (`pkg-config --static`, where both kinds are installed) names it.
  set(runtime "")
  set(runtime_private "")
  if(type STREQUAL "SHARED_LIBRARY")
    set(runtime_private ${PC_CXX_RUNTIME})
  else()
    set(runtime ${PC_CXX_RUNTIME})
  endif()
  if(name STREQUAL "util")
    vesk_pkg_config(vesk-${name} DESCRIPTION "vesk ${M_DESCRIPTION}"
                    LIBS "-L\${libdir}" -l${target} ${runtime}
                    LIBS_PRIVATE ${runtime_private})
  else()
    vesk_pkg_config(vesk-${name} DESCRIPTION "vesk ${M_DESCRIPTION}"
                    REQUIRES vesk-util LIBS "-L\${libdir}" -l${target})
  endif()
  set_property(GLOBAL APPEND PROPERTY VESK_MODULES ${name})
  set_property(GLOBAL APPEND PROPERTY VESK_MODULE_HEADERS ${M_HEADERS})
  set_property(GLOBAL PROPERTY VESK_MODULE_HEADERS_${name} ${M_HEADERS})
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
  # Below 1.0 a minor release may break what the one before had (0.2.0
  # changed the JSON writer's struct and removed functions), so a request
  # for 0.1 must not be met by 0.2; from 1.0 on, only a major release may.
  if(PROJECT_VERSION_MAJOR EQUAL 0)
    set(compatibility SameMinorVersion)
  else()
    set(compatibility SameMajorVersion)
  endif()
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/vesk-config-version.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY ${compatibility})
  install(FILES ${PROJECT_BINARY_DIR}/vesk-config.cmake
                ${PROJECT_BINARY_DIR}/vesk-config-version.cmake
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/vesk COMPONENT development)
endfunction()
