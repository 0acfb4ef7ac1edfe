/*
 * Umbrella header: every public interface of the vesk libraries.
 */
#ifndef VESK_VESK_H
#define VESK_VESK_H

#include <vesk/version.h>
#include <vesk/compat.h>
#include <vesk/messages.h>
#include <vesk/debug.h>
#include <vesk/util.h>
#include <vesk/conf.h>
#include <vesk/json.h>
#include <vesk/iolog.h>
#include <vesk/exec.h>
#include <vesk/tty.h>
#include <vesk/netif.h>
#include <vesk/policy.h>

#endif /* VESK_VESK_H */
