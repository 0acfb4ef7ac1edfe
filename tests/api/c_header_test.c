/* SPDX-License-Identifier: MIT */
/* The public headers seen from a C99 program: types, constants and a few
 * calls that go through C linkage into the libraries. */
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <vesk/vesk.h>

int main(int argc, char *argv[])
{
    const char *errstr = NULL;
    struct vesk_json_value_check {
        struct json_value value;
        struct vesk_debug_file_list files;
    } check;

    vesk_progname_init_v1(argc > 0 ? argv[0] : "c_header_test");
    if (strcmp(getprogname(), "c_header_test") != 0)
        return 1;
    if (vesk_strtonum_v1("42", 0, 100, &errstr) != 42 || errstr != NULL)
        return 2;
    if (strcmp(vesk_basename_v1("/a/b"), "b") != 0)
        return 3;
    check.value.type = JSON_NUMBER;
    check.value.u.number = -1;
    vesk_debug_file_list_init(&check.files);
    if (check.files.first != NULL || check.files.last != &check.files.first)
        return 4;
    if (vesk_conf_noexec_path() == NULL)
        return 5;
    errno = 0;
    vesk_debug_enter_v1("main", "", __LINE__, VESK_DEBUG_UTIL);
    if (errno != 0)
        return 6;
    puts("ok");
    return 0;
}
