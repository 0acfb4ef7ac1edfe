# SPDX-License-Identifier: MIT
# Driver for the exported-symbols test: the dynamic symbol table of each
# shared library holds exactly the functions and objects that the module's
# public headers declare, each as what it is declared (function or data),
# and nothing else; and every name in it carries the libraries' prefix,
# vesk_ (or the policy module's veskers_), so that none is a name a
# program may have.  A declaration under a short name (hexchar) is the
# symbol vesk_<name> (vesk_hexchar), as the headers' VESK_NAME labels make
# it.
#
# The declared set is read from the headers by the C compiler, not from
# the export macro, so that a declaration that lacks VESK_API (hidden, so
# missing from the table) or a symbol exported without a declaration (the
# macro on something private, a C++ name, a stand-in for a C library
# function) both fail the test:
#   - functions: gcc's -aux-info lists every function the translation
#     unit declares, with the header and whether it is static; the static
#     inline helpers stay in the headers, all others are the library's;
#   - objects: the extern declarations without a parameter list in the
#     preprocessed text of the headers.
#
# Told: GCC (a gcc for -aux-info), NM, INCLUDE_DIRS, MODULES, and for each
# module HEADERS_<module> (below include/, separated by commas) and
# LIBRARY_<module> (the shared library), WORK_DIR.
cmake_policy(VERSION 3.25)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(include_args "")
foreach(dir IN LISTS INCLUDE_DIRS)
  list(APPEND include_args -I${dir})
endforeach()

# run(<command...>): runs it, stops on failure; last_output holds its
# standard output.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

# header_path(<var> <header>): the full path of a public header as the
# compiler names it.
function(header_path var header)
  foreach(dir IN LISTS INCLUDE_DIRS)
    if(EXISTS ${dir}/${header})
      file(REAL_PATH ${dir}/${header} path)
      set(${var} ${path} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "public header ${header} not found in ${INCLUDE_DIRS}")
endfunction()

# declared(<functions var> <objects var> <module>): what the module's
# headers declare.
function(declared functions_var objects_var module)
  set(tu ${WORK_DIR}/${module}.c)
  set(text "")
  set(paths "")
  string(REPLACE "," ";" headers "${HEADERS_${module}}")
  foreach(header IN LISTS headers)
    string(APPEND text "#include <${header}>\n")
    header_path(path ${header})
    list(APPEND paths ${path})
  endforeach()
  file(WRITE ${tu} "${text}")

  # Functions.  A line of -aux-info's output:
  #   /* /src/include/vesk/util.h:24:NC */ extern long long int vesk_strtonum_v1 (const char *, ...);
  run(${GCC} ${include_args} -c ${tu} -o ${WORK_DIR}/${module}.o
      -aux-info ${WORK_DIR}/${module}.aux)
  file(STRINGS ${WORK_DIR}/${module}.aux lines)
  set(functions "")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^/\\* ([^:]+):[0-9]+:[NO][CF] \\*/ (.*)$")
      continue()
    endif()
    set(file ${CMAKE_MATCH_1})
    set(decl "${CMAKE_MATCH_2}")
    file(REAL_PATH ${file} file)
    if(NOT file IN_LIST paths OR decl MATCHES "^static ")
      continue()
    endif()
    if(NOT decl MATCHES "([A-Za-z_][A-Za-z0-9_]*) \\(")
      message(FATAL_ERROR "no function name in: ${line}")
    endif()
    list(APPEND functions ${CMAKE_MATCH_1})
  endforeach()

  # Objects: the module's own headers' part of the preprocessed text, cut
  # into statements, each "extern" one without a "(" after the keyword.
  run(${GCC} ${include_args} -E ${tu})
  string(REPLACE ";" "@semicolon@" text "${last_output}")
  string(REPLACE "\n" ";" lines "${text}")
  set(own "")
  set(inside FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^# [0-9]+ \"([^\"]+)\"")
      set(file ${CMAKE_MATCH_1})
      set(inside FALSE)
      if(EXISTS ${file})
        file(REAL_PATH ${file} file)
        if(file IN_LIST paths)
          set(inside TRUE)
        endif()
      endif()
    elseif(inside)
      string(APPEND own "${line} ")
    endif()
  endforeach()
  string(REPLACE "@semicolon@" ";" statements "${own}")
  set(objects "")
  foreach(statement IN LISTS statements)
    if(statement MATCHES "(^|[^A-Za-z0-9_])extern ([^(]*)$")
      string(REGEX REPLACE "\\[[^[]*\\]" "" object "${CMAKE_MATCH_2}")
      string(STRIP "${object}" object)
      if(NOT object MATCHES "([A-Za-z_][A-Za-z0-9_]*)$")
        message(FATAL_ERROR "no object name in: ${statement}")
      endif()
      list(APPEND objects ${CMAKE_MATCH_1})
    endif()
  endforeach()
  set(${functions_var} "${functions}" PARENT_SCOPE)
  set(${objects_var} "${objects}" PARENT_SCOPE)
endfunction()

# exported(<functions var> <objects var> <library>): the defined symbols of
# the library's dynamic symbol table, by kind.  Any other kind (a TLS
# symbol, an absolute one) is neither, so it fails the comparison.
function(exported functions_var objects_var library)
  run(${NM} -D --defined-only --format=posix ${library})
  string(REPLACE "\n" ";" lines "${last_output}")
  set(functions "")
  set(objects "")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^([^ ]+) ([A-Za-z]) ")
      continue()
    endif()
    set(name ${CMAKE_MATCH_1})
    set(kind ${CMAKE_MATCH_2})
    if(kind MATCHES "^[TtWi]$")
      list(APPEND functions ${name})
    elseif(kind MATCHES "^[DdBbRrVGgS]$")
      list(APPEND objects ${name})
    else()
      list(APPEND functions "${name} (kind ${kind})")
    endif()
  endforeach()
  set(${functions_var} "${functions}" PARENT_SCOPE)
  set(${objects_var} "${objects}" PARENT_SCOPE)
endfunction()

# symbol_names(<var> <names>): the symbols the declared names are: a name
# without the prefix is labelled vesk_<name>.
function(symbol_names var names)
  set(result "")
  foreach(name IN LISTS names)
    if(NOT name MATCHES "^(vesk_|veskers_)")
      set(name vesk_${name})
    endif()
    list(APPEND result ${name})
  endforeach()
  set(${var} "${result}" PARENT_SCOPE)
endfunction()

# difference(<var> <a> <b>): the items of list a not in list b.
function(difference var a b)
  set(result ${a})
  if(b)
    list(REMOVE_ITEM result ${b})
  endif()
  set(${var} "${result}" PARENT_SCOPE)
endfunction()

set(failures "")
foreach(module IN LISTS MODULES)
  declared(want_functions want_objects ${module})
  symbol_names(want_functions "${want_functions}")
  symbol_names(want_objects "${want_objects}")
  exported(have_functions have_objects ${LIBRARY_${module}})
  set(unprefixed ${have_functions} ${have_objects})
  list(FILTER unprefixed EXCLUDE REGEX "^(vesk_|veskers_)")
  if(unprefixed)
    list(JOIN unprefixed ", " unprefixed)
    string(APPEND failures "${module}: exports names without the prefix vesk_: ${unprefixed}\n")
  endif()
  list(LENGTH want_functions nf)
  list(LENGTH want_objects no)
  if(nf EQUAL 0)
    message(FATAL_ERROR "${module}: no function found in ${HEADERS_${module}}")
  endif()
  foreach(kind functions objects)
    difference(missing "${want_${kind}}" "${have_${kind}}")
    difference(extra "${have_${kind}}" "${want_${kind}}")
    if(missing)
      list(JOIN missing ", " missing)
      string(APPEND failures "${module}: declared ${kind} not exported: ${missing}\n")
    endif()
    if(extra)
      list(JOIN extra ", " extra)
      string(APPEND failures "${module}: exported ${kind} not declared: ${extra}\n")
    endif()
  endforeach()
  message("${module}: ${nf} functions and ${no} objects declared")
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
