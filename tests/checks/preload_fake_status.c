/* SPDX-License-Identifier: MIT */
/*
 * A preloadable library that makes verify_execblock's attempts end in
 * chosen ways, so that every kind of report line can be seen: execl kills
 * its own process with SIGKILL, and system() returns the wait status given
 * in VESK_FAKE_SYSTEM_STATUS (a decimal number) without running anything.
 */
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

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
