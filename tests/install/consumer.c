#include <stdio.h>

#include <vesk/vesk.h>

/* Uses two modules, so that a link line missing the module's library or
 * putting the utility library before it fails. */
int main(int argc, char *argv[])
{
    const char *errstr = NULL;
    vesk_progname_init_v1(argc > 0 ? argv[0] : "consumer");
    if (vesk_strtonum_v1("7", 0, 9, &errstr) != 7)
        return 1;
    if (hexchar("7f") != 0x7f)
        return 1;
    printf("%s: ok\n", getprogname());
    return 0;
}
