/* SPDX-License-Identifier: MIT */
/*
 * A preloadable library that blocks nothing: with it, verify_execblock must
 * see both attempts run /bin/true.
 */
int vesk_preload_nothing_loaded(void);
int vesk_preload_nothing_loaded(void)
{
    return 1;
}
