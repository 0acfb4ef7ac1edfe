# SPDX-License-Identifier: MIT
# The JSON writer.
vesk_add_test(json_test vesk::util)
