// SPDX-License-Identifier: MIT
// verify_logjson against its floor and its RapidJSON peer on large generated
// I/O-log files, as whole programs run by turns: the median CPU time and
// peak resident memory of each, side by side, and their ratios; on the
// profile of long environments with a value on each line (A), on the usual
// mix of many short values packed on few lines (B), and on long texts and
// fewer values.  The floor is a program that only reads the input and the
// expected output with getdelim, cutting trailing blanks.  Also the parser
// and the writer alone, in process, and a plain getdelim pass.
//
// The files (LOGJSON_MB megabytes each, 64 by default) and their expected
// outputs are generated into the build tree on first use.  LOGJSON_PROGRAM
// names another verify_logjson to run instead of the one built beside.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

#include <vesk/iolog.h>
#include <vesk/json.h>

#include "logjson_gen.hpp"

namespace {

struct data_file {
    std::string path;
    int64_t size = 0;
};

// The generated file of a profile, made on first use.
const data_file &big_file(logjson_gen::profile kind = logjson_gen::profile::standard)
{
    const auto make = [](logjson_gen::profile k) {
        const char *mb_env = std::getenv("LOGJSON_MB");
        const uint64_t mb = mb_env != nullptr ? std::strtoull(mb_env, nullptr, 10) : 64;
        mkdir(LOGJSON_BENCH_DIR, 0755);
        const char *prefix = k == logjson_gen::profile::long_texts ? "/long_texts_"
                             : k == logjson_gen::profile::long_env ? "/long_env_"
                                                                    : "/iolog_";
        const std::string stem = std::string(LOGJSON_BENCH_DIR) + prefix + std::to_string(mb) + "mb";
        data_file f;
        f.path = stem + ".in";
        const std::string ok = stem + ".out.ok";
        struct stat st;
        if (stat(f.path.c_str(), &st) != 0 || stat(ok.c_str(), &st) != 0) {
            if (logjson_gen::write_files(f.path.c_str(), ok.c_str(), mb, k) == 0) {
                std::perror(f.path.c_str());
                std::exit(1);
            }
        }
        stat(f.path.c_str(), &st);
        f.size = st.st_size;
        return f;
    };
    static const data_file standard = make(logjson_gen::profile::standard);
    if (kind == logjson_gen::profile::standard)
        return standard;
    if (kind == logjson_gen::profile::long_env) {
        static const data_file long_env = make(logjson_gen::profile::long_env);
        return long_env;
    }
    static const data_file long_texts = make(logjson_gen::profile::long_texts);
    return long_texts;
}

// What one whole-program run cost.
struct run_cost {
    double seconds = 0;  // wall time
    double cpu = 0;      // user and system time, in seconds
    double peak_mib = 0; // peak resident memory
};

// One whole-program run on the big file; false when the program reported a
// failure.
bool run_program(const char *program, const data_file &f, run_cost &cost)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        execl(program, program, f.path.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    const auto stop = std::chrono::steady_clock::now();
    const auto secs = [](const timeval &tv) { return double(tv.tv_sec) + double(tv.tv_usec) / 1e6; };
    cost.seconds = std::chrono::duration<double>(stop - start).count();
    cost.cpu = secs(ru.ru_utime) + secs(ru.ru_stime);
    cost.peak_mib = double(ru.ru_maxrss) / 1024;
    return pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The floor, verify_logjson and, where it is built, the RapidJSON peer, run
// by turns on the same file, so that a shared machine's load falls on all
// alike.  The iteration time is verify_logjson's CPU time; the counters give
// each program's median CPU time, wall time and peak memory, and the ratios
// that its goals are set in: verify_logjson's CPU time over the floor's, the
// peer's over verify_logjson's (how many times faster it is), and
// verify_logjson's peak over the peer's.
void side_by_side(benchmark::State &state, logjson_gen::profile kind)
{
    struct program {
        const char *label;
        const char *path;
        std::vector<double> seconds;
        std::vector<double> cpu;
        std::vector<double> peak_mib;
    };
    // LOGJSON_PROGRAM names another build of verify_logjson to measure in
    // its place, an older one say, for figures before and after a change.
    const char *verify = std::getenv("LOGJSON_PROGRAM");
    std::vector<program> programs{{"floor", LOGJSON_FLOOR, {}, {}, {}},
                                  {"verify_logjson", verify != nullptr ? verify : VERIFY_LOGJSON,
                                   {}, {}, {}}};
#ifdef LOGJSON_PEER
    programs.push_back({"peer", LOGJSON_PEER, {}, {}, {}});
#endif
    const data_file &f = big_file(kind);
    for (auto _ : state) {
        for (program &p : programs) {
            run_cost cost;
            if (!run_program(p.path, f, cost)) {
                state.SkipWithError((std::string(p.label) + " reported a failure").c_str());
                return;
            }
            p.seconds.push_back(cost.seconds);
            p.cpu.push_back(cost.cpu);
            p.peak_mib.push_back(cost.peak_mib);
        }
        state.SetIterationTime(programs[1].cpu.back());
    }
    state.SetBytesProcessed(state.iterations() * f.size);
    for (const program &p : programs) {
        state.counters[std::string(p.label) + "_cpu_ms"] = median(p.cpu) * 1000;
        state.counters[std::string(p.label) + "_wall_ms"] = median(p.seconds) * 1000;
        state.counters[std::string(p.label) + "_peak_MiB"] = median(p.peak_mib);
    }
    state.counters["cpu_vs_floor"] = median(programs[1].cpu) / median(programs[0].cpu);
#ifdef LOGJSON_PEER
    // Only where the peer is built: without it, gcc 12 warns that the
    // third element, behind a size test, lies past the two there are.
    state.counters["peer_cpu_over_ours"] = median(programs[2].cpu) / median(programs[1].cpu);
    state.counters["peak_vs_peer"] = median(programs[1].peak_mib) / median(programs[2].peak_mib);
#endif
}

void parse_only(benchmark::State &state)
{
    const data_file &f = big_file();
    for (auto _ : state) {
        FILE *fp = std::fopen(f.path.c_str(), "r");
        json_container root;
        if (!iolog_parse_json(fp, f.path.c_str(), &root))
            state.SkipWithError("parse failed");
        state.PauseTiming();
        free_json_items(&root.items);
        std::fclose(fp);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * f.size);
}

void write_only(benchmark::State &state)
{
    const data_file &f = big_file();
    FILE *fp = std::fopen(f.path.c_str(), "r");
    json_container root;
    if (!iolog_parse_json(fp, f.path.c_str(), &root)) {
        state.SkipWithError("parse failed");
        return;
    }
    std::fclose(fp);
    for (auto _ : state) {
        vesk_json j;
        vesk_json_init_v1(&j, 4, false, true);
        json_print_object(&j, &root.items.first->u.child);
        state.PauseTiming();
        vesk_json_free_v1(&j);
        state.ResumeTiming();
    }
    free_json_items(&root.items);
    state.SetBytesProcessed(state.iterations() * f.size);
}

void getdelim_floor(benchmark::State &state)
{
    const data_file &f = big_file();
    for (auto _ : state) {
        FILE *fp = std::fopen(f.path.c_str(), "r");
        char *line = nullptr;
        size_t size = 0;
        size_t lines = 0;
        while (getdelim(&line, &size, '\n', fp) != -1)
            lines++;
        benchmark::DoNotOptimize(lines);
        std::free(line);
        std::fclose(fp);
    }
    state.SetBytesProcessed(state.iterations() * f.size);
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // Eleven runs of each, by turns: the medians stand up to a noisy machine.
    const struct {
        const char *name;
        logjson_gen::profile kind;
    } profiles[] = {
        {"whole/side_by_side/A_long_env", logjson_gen::profile::long_env},
        {"whole/side_by_side/B_standard", logjson_gen::profile::standard},
        {"whole/side_by_side/long_texts", logjson_gen::profile::long_texts},
    };
    for (const auto &p : profiles) {
        benchmark::RegisterBenchmark(p.name, side_by_side, p.kind)
            ->UseManualTime()
            ->Iterations(11)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("inproc/parse", parse_only)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("inproc/write", write_only)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("inproc/getdelim_floor", getdelim_floor)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
