# SPDX-License-Identifier: MIT
# Line reader, path check, splitting, booleans and the configuration reader.
vesk_add_test(strutil_test vesk::util)
vesk_add_test(parseln_test vesk::util)
vesk_add_test(secure_path_test vesk::util)
vesk_add_test(conf_test vesk::util)
vesk_add_test(conf_debug_test vesk::util)
vesk_add_test(conf_oom_test vesk::util)
vesk_add_test(conf_policy_test vesk::policy vesk::util)
# The built-in paths lie in the package's folder under the install prefix.
set(conf_pkg_libexec_dir VESK_TEST_PKG_LIBEXEC_DIR="${CMAKE_INSTALL_FULL_LIBEXECDIR}/vesk")
target_compile_definitions(conf_test PRIVATE ${conf_pkg_libexec_dir})

# The reader's default file is fixed at build time.  To check how it is
# vetted, this test links a utility library built against a paths header
# whose default file lies in the build tree; vesk_util keeps its defaults.
set(conf_default_dir ${CMAKE_CURRENT_BINARY_DIR}/conf_default)
vesk_paths_header(${conf_default_dir}/gen
                  CONF_FILE "${conf_default_dir}/etc/vesk.conf" SHELL "${VESK_SHELL}")
vesk_add_util_library(vesk_util_conf_default ${conf_default_dir}/gen)
add_executable(conf_default_test conf_default_test.cpp)
target_link_libraries(conf_default_test PRIVATE vesk_util_conf_default GTest::gtest_main)
target_compile_definitions(conf_default_test PRIVATE
  VESK_TEST_DEFAULT_CONF="${conf_default_dir}/etc/vesk.conf" ${conf_pkg_libexec_dir})
# The cases share the one default file, so they must not run side by side.
gtest_discover_tests(conf_default_test DISCOVERY_MODE PRE_TEST
  PROPERTIES LABELS unit RESOURCE_LOCK vesk_conf_default_file)
