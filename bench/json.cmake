# SPDX-License-Identifier: MIT
# The JSON writer's operations one at a time, with room to spare and while
# the buffer grows.
vesk_add_bench(json_bench vesk::util)
