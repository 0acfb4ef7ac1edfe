// SPDX-License-Identifier: MIT
// The JSON writer, one kind of operation per benchmark: members of every
// scalar type, objects and arrays, texts full of escapes, in both layouts.
// Most write into a sink that takes the text whenever the 64 KiB buffer is
// full, as verify_logjson's comparer does; one writes from init to 4 MiB
// with no sink, doubling the buffer six times on the way.
#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

#include <vesk/json.h>

namespace {

json_value string_value(const char *s)
{
    json_value v{};
    v.type = JSON_STRING;
    v.u.string = s;
    return v;
}

json_value number_value(int64_t n)
{
    json_value v{};
    v.type = JSON_NUMBER;
    v.u.number = n;
    return v;
}

// A writer whose text goes to a sink that only counts it.
struct roomy_writer {
    vesk_json j{};
    int64_t written = 0;
    explicit roomy_writer(bool compact)
    {
        vesk_json_init_v1(&j, 4, compact, true);
        vesk_json_set_sink_v1(&j, count, &written);
    }
    ~roomy_writer() { vesk_json_free_v1(&j); }
    roomy_writer(const roomy_writer &) = delete;
    roomy_writer &operator=(const roomy_writer &) = delete;
    // All the text written, once flushed.
    int64_t total()
    {
        vesk_json_flush_v1(&j);
        return written;
    }

private:
    static void count(const char *text, size_t len, void *closure)
    {
        benchmark::DoNotOptimize(text);
        *static_cast<int64_t *>(closure) += int64_t(len);
    }
};

// One record as an I/O log holds them: a named object of a few members.
void write_record(vesk_json *j, int64_t i)
{
    const json_value cmd = string_value("/usr/bin/make"), cwd = string_value("/home/user/src");
    const json_value when = number_value(1700000000 + i), pid = number_value(i & 0xffff);
    json_value ok{};
    ok.type = JSON_BOOL;
    ok.u.boolean = (i & 1) != 0;
    vesk_json_open_object_v1(j, "event");
    vesk_json_add_value_v1(j, "command", &cmd);
    vesk_json_add_value_v1(j, "cwd", &cwd);
    vesk_json_add_value_v1(j, "time", &when);
    vesk_json_add_value_v1(j, "pid", &pid);
    vesk_json_add_value_v1(j, "ok", &ok);
    vesk_json_open_array_v1(j, "argv");
    vesk_json_add_value_v1(j, nullptr, &cmd);
    vesk_json_add_value_in_braces_v1(j, "n", &pid);
    vesk_json_close_array_v1(j);
    vesk_json_close_object_v1(j);
}

void records(benchmark::State &state)
{
    roomy_writer w(state.range(0) != 0);
    int64_t i = 0;
    for (auto _ : state) {
        write_record(&w.j, i++);
    }
    state.SetBytesProcessed(w.total());
    state.SetItemsProcessed(i);
}
BENCHMARK(records)->ArgName("compact")->Arg(0)->Arg(1);

void number_members(benchmark::State &state)
{
    roomy_writer w(false);
    int64_t i = 0;
    for (auto _ : state) {
        const json_value v = number_value(i++ * 7919);
        vesk_json_add_value_v1(&w.j, "n", &v);
    }
    state.SetItemsProcessed(i);
}
BENCHMARK(number_members);

void empty_arrays(benchmark::State &state)
{
    roomy_writer w(false);
    int64_t i = 0;
    for (auto _ : state) {
        vesk_json_open_array_v1(&w.j, nullptr);
        vesk_json_close_array_v1(&w.j);
        i++;
    }
    state.SetItemsProcessed(i);
}
BENCHMARK(empty_arrays);

// A 1 KiB text, one byte in eight escaped.
void escaped_strings(benchmark::State &state)
{
    std::string text;
    for (int i = 0; i < 128; i++)
        text += (i % 2 == 0) ? "abcdefg\"" : "abcdefg\n";
    const json_value v = string_value(text.c_str());
    roomy_writer w(true);
    for (auto _ : state) {
        vesk_json_add_value_v1(&w.j, "s", &v);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(escaped_strings);

// Records from init until the text passes 4 MiB, the buffer doubling from
// 64 KiB on the way.
void growing(benchmark::State &state)
{
    int64_t bytes = 0;
    for (auto _ : state) {
        vesk_json j;
        vesk_json_init_v1(&j, 4, false, true);
        for (int64_t i = 0; j.used < 4 * 1024 * 1024; i++)
            write_record(&j, i);
        bytes += j.used;
        vesk_json_free_v1(&j);
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(growing)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
