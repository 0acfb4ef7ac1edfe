# SPDX-License-Identifier: MIT
# The preload environment, the exec wrapper, our exec-blocking library and
# verify_execblock.

# Helpers that are run with libraries preloaded ahead of everything else:
# built without sanitizers, whose runtime insists on coming first.
function(vesk_exec_unsanitized target)
  target_compile_options(${target} PRIVATE -fno-sanitize=all)
  target_link_options(${target} PRIVATE -fno-sanitize=all)
endfunction()

add_executable(exec_routes exec_routes.cpp)
vesk_exec_unsanitized(exec_routes)

add_library(preload_nothing MODULE preload_nothing.c)
add_library(preload_fake_status MODULE preload_fake_status.c)
foreach(lib preload_nothing preload_fake_status)
  set_target_properties(${lib} PROPERTIES PREFIX "")
  vesk_exec_unsanitized(${lib})
endforeach()

# The library as built.  An allocation-failure shim wraps malloc and
# realloc for everything linked into the test (the libraries included).
vesk_add_test(exec_test vesk::exec vesk::util)
target_link_options(exec_test PRIVATE LINKER:--wrap=malloc LINKER:--wrap=realloc)
# The built-in fallback shell, to know whether this machine has it.
target_include_directories(exec_test PRIVATE ${VESK_DEFAULT_PATHS_DIR})
vesk_test_programs(exec_test vesk_noexec exec_routes)

# The exec wrapper again, built with /bin/sh as its fallback shell so that
# the fallback can really run.
set(exec_shell_paths ${CMAKE_CURRENT_BINARY_DIR}/gen/exec_shell)
vesk_paths_header(${exec_shell_paths} CONF_FILE "${VESK_CONF_FILE}" SHELL /bin/sh)
vesk_add_exec_library(vesk_exec_bin_sh ${exec_shell_paths})
vesk_add_test(exec_shell_test vesk_exec_bin_sh vesk::util)

vesk_add_test(noexec_test vesk::util)
vesk_test_programs(noexec_test vesk_noexec exec_routes)

# verify_execblock again, built to try a command that does not exist: it
# must refuse to check rather than take the failed start for a block.
set(execblock_no_true_paths ${CMAKE_CURRENT_BINARY_DIR}/gen/execblock_no_true)
vesk_paths_header(${execblock_no_true_paths} CONF_FILE "${VESK_CONF_FILE}" SHELL "${VESK_SHELL}"
                  TRUE_COMMAND ${CMAKE_CURRENT_BINARY_DIR}/no-such-dir/true)
add_executable(verify_execblock_no_true ${PROJECT_SOURCE_DIR}/checks/verify_execblock.cpp)
target_link_libraries(verify_execblock_no_true PRIVATE vesk::exec vesk_check_program vesk::util)
target_include_directories(verify_execblock_no_true PRIVATE ${execblock_no_true_paths})

vesk_add_test(verify_execblock_test vesk::util)
vesk_test_programs(verify_execblock_test
  verify_execblock verify_execblock_no_true vesk_noexec preload_nothing preload_fake_status)
# The command the program tries to start, to hide it in a mount namespace.
target_include_directories(verify_execblock_test PRIVATE ${VESK_DEFAULT_PATHS_DIR})

# The library's seccomp program, the very object linked into the library,
# run by an interpreter in the test: on every architecture, the host's too.
vesk_add_test(noexec_filter_test)
target_sources(noexec_filter_test PRIVATE $<TARGET_OBJECTS:vesk_noexec_filter>)
target_include_directories(noexec_filter_test PRIVATE ${PROJECT_SOURCE_DIR}/lib)
