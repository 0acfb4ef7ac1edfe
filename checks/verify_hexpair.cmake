# SPDX-License-Identifier: MIT
vesk_add_check(verify_hexpair LIBS vesk::policy vesk::util)
