#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <vesk/vesk.h>

/* Uses two modules, so that a link line missing the module's library or
 * putting the utility library before it fails.  The status record filled
 * by the library must read the same here: the flags that come with the
 * package give this program the library's struct stat (on 32-bit systems,
 * the one with 64-bit sizes and times). */
int main(int argc, char *argv[])
{
    const char *errstr = NULL;
    const char *self = argc > 0 ? argv[0] : "consumer";
    struct stat mine, theirs;
    vesk_progname_init_v1(self);
    if (vesk_strtonum_v1("7", 0, 9, &errstr) != 7)
        return 1;
    if (hexchar("7f") != 0x7f)
        return 1;
    memset(&theirs, 0xa5, sizeof theirs);
    if (stat(self, &mine) != 0 ||
        vesk_secure_file(self, (uid_t)-1, (gid_t)-1, &theirs) == SECURE_PATH_MISSING)
        return 1;
    if (mine.st_ino != theirs.st_ino || mine.st_size != theirs.st_size ||
        mine.st_mtime != theirs.st_mtime || mine.st_mode != theirs.st_mode) {
        printf("%s: struct stat differs from the library's\n", getprogname());
        return 1;
    }
    printf("%s: ok\n", getprogname());
    return 0;
}
