/* SPDX-License-Identifier: MIT */
/*
 * A preloadable library that makes verify_execblock's attempts end in
 * chosen ways, so that every kind of report line can be seen: execl kills
 * its own process with SIGKILL, and system() returns the wait status given
 * in VESK_FAKE_SYSTEM_STATUS (a decimal number) without running anything.
 * With VESK_FAKE_EXIT_AT_LOAD set, the process that loads the library ends
 * at once with that status, before its program has done anything; with
 * VESK_FAKE_EXIT_AT_END, it ends so after its program has finished (and
 * flushed its output), whatever status the program chose.
 */
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

static void exit_if_set(const char *name)
{
    const char *status = getenv(name);
    if (status != NULL)
        _exit(atoi(status));
}

__attribute__((constructor)) static void exit_at_load(void)
{
    exit_if_set("VESK_FAKE_EXIT_AT_LOAD");
}

__attribute__((destructor)) static void exit_at_end(void)
{
    exit_if_set("VESK_FAKE_EXIT_AT_END");
}

int execl(const char *path, const char *arg, ...)
{
    (void)path;
    (void)arg;
    raise(SIGKILL);
    return -1;
}

int system(const char *command)
{
    const char *status = getenv("VESK_FAKE_SYSTEM_STATUS");
    (void)command;
    return status != NULL ? atoi(status) : -1;
}
