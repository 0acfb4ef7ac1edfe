/* SPDX-License-Identifier: MIT */
/* The public headers seen from a C99 program: types, constants and a few
 * calls that go through C linkage into the libraries. */
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <vesk/vesk.h>

/* The program name as the warnings print it, through the conversation
 * hook: the first piece of each warning. */
static char warned_name[64];
static int keep_name(int num_msgs, const struct vesk_conv_message msgs[],
                     struct vesk_conv_reply *replies, struct vesk_conv_callback *callback)
{
    (void)replies;
    (void)callback;
    if (num_msgs > 0)
        snprintf(warned_name, sizeof warned_name, "%s", msgs[0].msg);
    return 0;
}

int main(int argc, char *argv[])
{
    const char *errstr = NULL;
    struct vesk_json_value_check {
        struct json_value value;
        struct vesk_debug_file_list files;
    } check;

    vesk_progname_init_v1(argc > 0 ? argv[0] : "c_header_test");
    vesk_warn_set_conv_v1(keep_name);
    vesk_warnx_v1("%s", "named");
    vesk_warn_set_conv_v1(NULL);
    if (strcmp(warned_name, "c_header_test") != 0)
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
