// SPDX-License-Identifier: MIT
// Tracing with no active debug instance: an entry and an exit trace beside
// two calls that only test a variable, and one traced hex pair decode.
#include <benchmark/benchmark.h>

#include <vesk/debug.h>
#include <vesk/policy.h>

#include "debug_bench_floor.hpp"

namespace {

void floor_pair(benchmark::State &state)
{
    int line = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(line);
        floor_enter("fn", "", line, VESK_DEBUG_UTIL);
        floor_exit_int("fn", "", line + 1, VESK_DEBUG_UTIL, line);
    }
}
BENCHMARK(floor_pair);

void trace_pair(benchmark::State &state)
{
    int line = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(line);
        vesk_debug_enter_v1("fn", "", line, VESK_DEBUG_UTIL);
        vesk_debug_exit_int_v1("fn", "", line + 1, VESK_DEBUG_UTIL, line);
    }
}
BENCHMARK(trace_pair);

void traced_hexchar(benchmark::State &state)
{
    const char *text = "a7";
    for (auto _ : state) {
        benchmark::DoNotOptimize(text);
        benchmark::DoNotOptimize(hexchar(text));
    }
}
BENCHMARK(traced_hexchar);

} // namespace

BENCHMARK_MAIN();
