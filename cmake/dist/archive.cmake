# SPDX-License-Identifier: MIT
# Makes the source archive of a commit, <name>.tar.gz, with a SHA-256 sum
# beside it:
#
#   cmake -D SOURCE_DIR=<checkout> -D VERSION=<version> -D OUT_DIR=<dir>
#         [-D COMMIT=<commit>] -P archive.cmake
#
# The archive is git's of the commit (HEAD unless COMMIT says otherwise),
# so it is the same, byte for byte, wherever and whenever it is made: every
# entry carries the commit's time, owner and group 0 and the modes git
# keeps, in git's order, compressed without a name or a time of its own.
# What is not committed is not in it, and nothing but the commit decides
# what is: git runs on a scratch repository that borrows the checkout's
# objects and nothing else, without the user's or the system's
# configuration and attributes, so that no packager's setting (an
# export-ignore in $GIT_DIR/info/attributes or in core.attributesFile, a
# replaced object, an umask) changes a byte.
#
# The name says which commit it is.  The release commit of VERSION is the
# one that dated its section in CHANGELOG.md ("## <version> (YYYY-MM-DD)");
# its archive is vesk-<version>.  A commit n commits after it gives
# vesk-<version>+<n>-g<hash>, and one whose changelog does not date VERSION
# (not released yet) vesk-<version>-unreleased-g<hash>, hash being the
# commit's first 12 hexadecimal digits.  The archive unpacks into a folder
# of the same name.  Older archives in OUT_DIR are removed, so that it
# holds the one of the commit.
cmake_minimum_required(VERSION 3.25)
foreach(var SOURCE_DIR VERSION OUT_DIR)
  if(NOT ${var})
    message(FATAL_ERROR "dist: ${var} is not set")
  endif()
endforeach()
if(NOT COMMIT)
  set(COMMIT HEAD)
endif()
find_program(GIT git)
if(NOT GIT)
  message(FATAL_ERROR "dist: git was not found (Debian package git); "
                      "the archive is made from the checkout's history")
endif()

# git as it runs here: without the system's and the user's configuration
# and attributes, whatever the environment says of repositories, objects
# and settings.
set(git ${CMAKE_COMMAND} -E env
  --unset=GIT_DIR --unset=GIT_WORK_TREE --unset=GIT_COMMON_DIR --unset=GIT_INDEX_FILE
  --unset=GIT_OBJECT_DIRECTORY --unset=GIT_ALTERNATE_OBJECT_DIRECTORIES
  --unset=GIT_CONFIG --unset=GIT_CONFIG_PARAMETERS --unset=GIT_CONFIG_COUNT
  --unset=GIT_ATTR_SOURCE --unset=GIT_NAMESPACE --unset=GIT_REPLACE_REF_BASE
  GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null GIT_ATTR_NOSYSTEM=1
  GIT_NO_REPLACE_OBJECTS=1 LC_ALL=C
  ${GIT} -c core.attributesFile=/dev/null)

# git_out(<var> <args>...): runs git, stops on failure, sets var to what it
# printed (trailing blanks dropped).
function(git_out var)
  execute_process(COMMAND ${git} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    list(JOIN ARGN " " shown)
    message(FATAL_ERROR "dist: git ${shown} failed: ${err}")
  endif()
  set(${var} "${out}" PARENT_SCOPE)
endfunction()

execute_process(COMMAND ${git} -C ${SOURCE_DIR} rev-parse --verify --quiet ${COMMIT}^{commit}
                RESULT_VARIABLE rc OUTPUT_VARIABLE commit_id OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "dist: ${SOURCE_DIR} is no git checkout with a commit ${COMMIT}; "
                      "the source archive is made from one")
endif()
if(COMMIT STREQUAL "HEAD")
  execute_process(COMMAND ${git} -C ${SOURCE_DIR} status --porcelain --untracked-files=no
                  OUTPUT_VARIABLE changes)
  if(changes)
    message(WARNING "dist: the archive holds the commit ${commit_id}; the uncommitted "
                    "changes of ${SOURCE_DIR} are not in it")
  endif()
endif()
git_out(shallow -C ${SOURCE_DIR} rev-parse --is-shallow-repository)
if(shallow STREQUAL "true")
  message(FATAL_ERROR "dist: ${SOURCE_DIR} is a shallow clone: how far its commit is from "
                      "the release cannot be told (git fetch --unshallow fetches the rest)")
endif()
git_out(objects -C ${SOURCE_DIR} rev-parse --path-format=absolute --git-path objects)

# The scratch repository: the checkout's objects, by reference, and nothing
# else of it.
file(MAKE_DIRECTORY ${OUT_DIR})
set(scratch ${OUT_DIR}/.archive.git)
file(REMOVE_RECURSE ${scratch})
git_out(ignored init --quiet --bare --template= ${scratch})
file(MAKE_DIRECTORY ${scratch}/objects/info)
file(WRITE ${scratch}/objects/info/alternates "${objects}\n")
set(git ${git} --git-dir=${scratch})

# The name, from the changelog's history: the heading that dates VERSION,
# as CMake's and as git's regular expressions have it.
if(NOT VERSION MATCHES "^[0-9]+(\\.[0-9]+)*$")
  message(FATAL_ERROR "dist: ${VERSION} is no version of numbers and dots")
endif()
string(REPLACE "." "\\." version_regex "${VERSION}")
set(date "[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]")
set(dated "(^|\n)## ${version_regex} \\(${date}\\)(\n|$)")
set(dated_git "^## ${version_regex} \\([0-9]{4}-[0-9]{2}-[0-9]{2}\\)$")
execute_process(COMMAND ${git} show ${commit_id}:CHANGELOG.md
                RESULT_VARIABLE rc OUTPUT_VARIABLE changelog ERROR_QUIET)
git_out(hash rev-parse --short=12 ${commit_id})
if(NOT rc EQUAL 0 OR NOT changelog MATCHES "${dated}")
  set(name vesk-${VERSION}-unreleased-g${hash})
  message(STATUS "dist: the changelog of ${commit_id} does not date ${VERSION}: "
                 "no release, named ${name}")
else()
  git_out(release log -1 --format=%H -E -G "${dated_git}" ${commit_id} -- CHANGELOG.md)
  git_out(count rev-list --count ${release}..${commit_id})
  if(count EQUAL 0)
    set(name vesk-${VERSION})
  else()
    set(name vesk-${VERSION}+${count}-g${hash})
    message(STATUS "dist: ${commit_id} is not the release commit of ${VERSION} "
                   "(${release}, which dated it in the changelog) but ${count} after it: "
                   "named ${name}")
  endif()
endif()

set(archive ${OUT_DIR}/${name}.tar.gz)
file(GLOB older ${OUT_DIR}/vesk-*.tar.gz ${OUT_DIR}/vesk-*.tar.gz.sha256)
if(older)
  file(REMOVE ${older})
endif()
# The umask, the line ends and the compressor are fixed here too.
execute_process(COMMAND ${git} -c tar.umask=0022 -c core.autocrlf=false -c core.eol=lf
                        -c "tar.tar.gz.command=git archive gzip"
                        archive --format=tar.gz --prefix=${name}/ -o ${archive} ${commit_id}
                RESULT_VARIABLE rc ERROR_VARIABLE err)
file(REMOVE_RECURSE ${scratch})
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "dist: git archive failed: ${err}")
endif()
file(SHA256 ${archive} sum)
file(WRITE ${archive}.sha256 "${sum}  ${name}.tar.gz\n")
message(STATUS "dist: ${archive} (commit ${commit_id}, sha256 ${sum})")
