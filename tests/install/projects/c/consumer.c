/* SPDX-License-Identifier: MIT */
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <vesk/vesk.h>

/* Uses two modules, so that a link line missing the module's library or
 * putting the utility library before it fails.  The JSON writer formats
 * numbers with the C++ runtime's own functions (libc++'s are not
 * libstdc++'s), so a link line naming another runtime than the one the
 * libraries were built with fails too.  Prints the package's
 * version and the built-in path of the exec-blocking library, which the
 * install tests compare with the project's version and the install.  The status record filled
 * by the library must read the same here: the flags that come with the
 * package give this program the library's struct stat (on 32-bit systems,
 * the one with 64-bit sizes and times). */
int main(int argc, char *argv[])
{
    const char *errstr = NULL;
    const char *self = argc > 0 ? argv[0] : "consumer";
    const char *name = vesk_basename_v1(self);
    struct stat mine, theirs;
    struct vesk_json json;
    struct json_value number;
    vesk_progname_init_v1(self);
    if (vesk_strtonum_v1("7", 0, 9, &errstr) != 7)
        return 1;
    if (hexchar("7f") != 0x7f)
        return 1;
    number.type = JSON_NUMBER;
    number.u.number = -42;
    if (!vesk_json_init_v1(&json, 4, true, false) ||
        !vesk_json_add_value_v1(&json, "n", &number) ||
        strstr(vesk_json_get_buf_v1(&json), "-42") == NULL)
        return 1;
    vesk_json_free_v1(&json);
    memset(&theirs, 0xa5, sizeof theirs);
    if (stat(self, &mine) != 0 ||
        vesk_secure_file(self, (uid_t)-1, (gid_t)-1, &theirs) == SECURE_PATH_MISSING)
        return 1;
    if (mine.st_ino != theirs.st_ino || mine.st_size != theirs.st_size ||
        mine.st_mtime != theirs.st_mtime || mine.st_mode != theirs.st_mode) {
        printf("%s: struct stat differs from the library's\n", name);
        return 1;
    }
    printf("%s: ok, vesk %s (%d.%d.%d), noexec %s\n", name, VESK_VERSION_STRING,
           VESK_VERSION_MAJOR, VESK_VERSION_MINOR, VESK_VERSION_PATCH, vesk_conf_noexec_path());
    return 0;
}
