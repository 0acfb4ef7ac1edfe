# SPDX-License-Identifier: MIT
# The debug framework: registry and settings, and the writing side.
vesk_add_test(debug_registry_test vesk::util)
vesk_add_test(debug_output_test vesk::util)
