# SPDX-License-Identifier: MIT
vesk_add_test(loginfo_test vesk::iolog vesk::util)
