# SPDX-License-Identifier: MIT
# Program name, messages, numbers and the C view of the headers.
vesk_add_test(messages_test vesk::util)
vesk_add_test(strtonum_test vesk::util)

# The public headers must be plain C: compile a C99 program against the
# umbrella header and link it with every library that exists.
add_executable(c_header_test c_header_test.c)
set_target_properties(c_header_test PROPERTIES C_STANDARD 99 C_EXTENSIONS OFF
                      LINKER_LANGUAGE CXX)
target_compile_options(c_header_test PRIVATE -pedantic-errors)
target_compile_definitions(c_header_test PRIVATE _POSIX_C_SOURCE=200809L)
get_property(modules GLOBAL PROPERTY VESK_MODULES)
list(TRANSFORM modules PREPEND "vesk::")
target_link_libraries(c_header_test PRIVATE ${modules})
add_test(NAME c_header_test COMMAND c_header_test)
set_tests_properties(c_header_test PROPERTIES LABELS unit)
