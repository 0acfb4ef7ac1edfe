/* SPDX-License-Identifier: MIT */
/*
 * A stand-in for a check program in the tests of run-checks: a real
 * program, as run-checks requires, that says what its environment tells it
 * to, so that a test can hand run-checks any verdict.  Started as <name>
 * (the last part of argv[0]), it writes <name>_STDOUT on standard output
 * and <name>_STDERR on standard error, as they are, and exits with
 * <name>_STATUS.  With none of them set it writes nothing and exits with
 * 0, as a program that checked nothing would.  With <name>_HANG set it
 * never ends instead, after writing what it was told: "forever" waits
 * for a signal to end it, "ignore-term" ignores SIGTERM as it waits; and
 * it first writes its process id into the file <name>_PIDFILE, if that
 * is set, so that a test can end it whatever becomes of its caller.
 */
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* The setting <name>_<what>, or null when it is not set. */
static const char *setting(const char *name, const char *what)
{
    char var[256];
    const int n = snprintf(var, sizeof var, "%s_%s", name, what);
    if (n < 0 || (size_t)n >= sizeof var)
        return NULL;
    return getenv(var);
}

int main(int argc, char *argv[])
{
    const char *name = argc > 0 && argv[0] != NULL ? argv[0] : "";
    const char *slash = strrchr(name, '/');
    if (slash != NULL)
        name = slash + 1;
    const char *out = setting(name, "STDOUT");
    const char *err = setting(name, "STDERR");
    const char *status = setting(name, "STATUS");
    if (out != NULL)
        fputs(out, stdout);
    if (err != NULL)
        fputs(err, stderr);
    if (fflush(stdout) != 0)
        return 125;
    const char *hang = setting(name, "HANG");
    if (hang != NULL) {
        const char *pid_file = setting(name, "PIDFILE");
        if (pid_file != NULL) {
            FILE *f = fopen(pid_file, "w");
            if (f == NULL)
                return 125;
            const int written = fprintf(f, "%ld\n", (long)getpid());
            if (fclose(f) != 0 || written < 0)
                return 125;
        }
        if (strcmp(hang, "ignore-term") == 0)
            signal(SIGTERM, SIG_IGN);
        for (;;)
            pause();
    }
    return status != NULL ? atoi(status) : 0;
}
