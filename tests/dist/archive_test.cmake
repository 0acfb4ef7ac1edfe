# SPDX-License-Identifier: MIT
# archive.cmake on a small repository of its own: the archive is named
# after the commit's distance from the release commit, the one that dated
# the version in the changelog, and it is made from the commit alone,
# byte for byte the same whatever the checkout's and the user's git
# settings say.
#
#   cmake -D ARCHIVE_SCRIPT=<archive.cmake> -D WORK_DIR=<scratch dir> -P archive_test.cmake
cmake_minimum_required(VERSION 3.25)
foreach(var ARCHIVE_SCRIPT WORK_DIR)
  if(NOT ${var})
    message(FATAL_ERROR "archive_test: ${var} is not set")
  endif()
endforeach()
find_program(GIT git REQUIRED)
file(REMOVE_RECURSE ${WORK_DIR})
set(repo ${WORK_DIR}/repo)
set(home ${WORK_DIR}/home)
file(MAKE_DIRECTORY ${repo} ${home})

# git in the repository, as the user whose home is ${home}.
set(env ${CMAKE_COMMAND} -E env HOME=${home} XDG_CONFIG_HOME=${home}/.config
        --unset=GIT_DIR --unset=GIT_WORK_TREE --unset=GIT_CONFIG_GLOBAL GIT_CONFIG_NOSYSTEM=1
        GIT_AUTHOR_NAME=Test GIT_AUTHOR_EMAIL=test@example.org
        GIT_COMMITTER_NAME=Test GIT_COMMITTER_EMAIL=test@example.org
        GIT_AUTHOR_DATE=2026-01-01T00:00:00Z GIT_COMMITTER_DATE=2026-01-01T00:00:00Z)
function(git var)
  execute_process(COMMAND ${env} ${GIT} -C ${repo} ${ARGN} RESULT_VARIABLE rc
                  OUTPUT_VARIABLE out ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "git ${ARGN}: ${err}")
  endif()
  set(${var} "${out}" PARENT_SCOPE)
endfunction()
function(commit message)
  git(ignored add -A)
  git(ignored commit --quiet -m "${message}")
endfunction()

git(ignored init --quiet)
file(WRITE ${repo}/README.md "A project.\n")
file(WRITE ${repo}/CHANGELOG.md "# Changes\n\n## Unreleased\n\n- Everything.\n")
commit("Start")
git(unreleased rev-parse HEAD)
file(WRITE ${repo}/CHANGELOG.md "# Changes\n\n## 0.1.0 (2026-01-02)\n\n- Everything.\n")
commit("Release 0.1.0")
git(release rev-parse HEAD)
file(APPEND ${repo}/README.md "More.\n")
commit("More")
file(WRITE ${repo}/NOTES.txt "Notes.\n")
commit("Notes")
git(head rev-parse HEAD)
git(head_hash rev-parse --short=12 HEAD)
git(unreleased_hash rev-parse --short=12 ${unreleased})

set(failures "")
# make(<var> <commit> <out dir>): the archive of commit as the user of
# ${home} makes it; var gets its file name.
function(make var commit out_dir)
  execute_process(COMMAND ${env} ${CMAKE_COMMAND} -D SOURCE_DIR=${repo} -D VERSION=0.1.0
                          -D OUT_DIR=${out_dir} -D COMMIT=${commit} -P ${ARCHIVE_SCRIPT}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "archive.cmake failed for ${commit}:\n${out}${err}")
  endif()
  file(GLOB made RELATIVE ${out_dir} ${out_dir}/*.tar.gz)
  set(${var} "${made}" PARENT_SCOPE)
endfunction()

# The name, and the folder the archive unpacks into; the folder the
# archive is made in holds the one of the last commit.
set(dir ${WORK_DIR}/names)
foreach(case "${release};vesk-0.1.0" "${head};vesk-0.1.0+2-g${head_hash}"
             "${unreleased};vesk-0.1.0-unreleased-g${unreleased_hash}")
  list(GET case 0 commit)
  list(GET case 1 want)
  make(got ${commit} ${dir})
  if(NOT got STREQUAL "${want}.tar.gz")
    message(SEND_ERROR "the archive of ${commit} is ${got}, expected ${want}.tar.gz")
    continue()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar tzf ${dir}/${got} OUTPUT_VARIABLE entries)
  string(FIND "${entries}" "${want}/\n" top)
  string(FIND "${entries}" "\n${want}/README.md\n" readme)
  if(NOT top EQUAL 0 OR readme EQUAL -1)
    message(SEND_ERROR "${got} does not unpack into ${want}/:\n${entries}")
  endif()
endforeach()

# The commit alone.  Made again after the checkout and the user have asked
# git to leave files out (export-ignore in $GIT_DIR/info/attributes and in
# core.attributesFile), to put more in (export-subst), to take another
# umask and line ends, and to read another blob for README.md (a
# replacement), the archive must be the same, byte for byte.
make(plain ${head} ${WORK_DIR}/plain)
file(SHA256 ${WORK_DIR}/plain/${plain} plain_sum)
file(MAKE_DIRECTORY ${repo}/.git/info)
file(WRITE ${repo}/.git/info/attributes "README.md export-ignore\nNOTES.txt export-subst\n")
file(WRITE ${home}/attributes "CHANGELOG.md export-ignore\n")
file(WRITE ${home}/.gitconfig
  "[core]\n\tattributesFile = ${home}/attributes\n\tautocrlf = true\n[tar]\n\tumask = 0077\n")
git(readme_blob rev-parse ${head}:README.md)
file(WRITE ${WORK_DIR}/other_readme "Not the committed text.\n")
git(other_blob hash-object -w ${WORK_DIR}/other_readme)
git(ignored replace ${readme_blob} ${other_blob})
make(set ${head} ${WORK_DIR}/settings)
file(SHA256 ${WORK_DIR}/settings/${set} set_sum)
if(NOT set STREQUAL plain OR NOT set_sum STREQUAL plain_sum)
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar tvzf ${WORK_DIR}/settings/${set}
                  OUTPUT_VARIABLE entries)
  message(SEND_ERROR "with the git settings the archive is ${set} (sha256 ${set_sum}), "
                     "without them ${plain} (sha256 ${plain_sum}):\n${entries}")
endif()
