# SPDX-License-Identifier: MIT
# The cost of tracing with no active debug instance, beside its floor: two
# calls that only test a variable, kept out of line in their own file.
vesk_add_bench(debug_bench vesk::policy vesk::util)
target_sources(debug_bench PRIVATE debug_bench_floor.cpp)
