/* SPDX-License-Identifier: MIT */
/* A program that defines the exec wrapper's own helpers under their
 * symbols, vesk_disable_execute and vesk_preload_dso, handing back the
 * environment unchanged.  Built only against shared libraries (a static
 * link would fail on the second definition): there the dynamic loader
 * would resolve the library's calls to these, and so let a command run
 * unblocked, unless the library's calls to its own functions were bound
 * when it was linked.  This file does not include the package's headers,
 * which declare these symbols under the short names. */
char **vesk_disable_execute(char *envp[], const char *dso);
char **vesk_preload_dso(char *envp[], const char *dso);

char **vesk_disable_execute(char *envp[], const char *dso)
{
    (void)dso;
    return envp;
}

char **vesk_preload_dso(char *envp[], const char *dso)
{
    (void)dso;
    return envp;
}
