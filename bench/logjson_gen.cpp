// SPDX-License-Identifier: MIT
// Writes a large I/O-log-style JSON file and its expected verify_logjson
// output: logjson_gen <name.in> <megabytes> [long|env] writes name.in and
// name.out.ok, with "long" of the profile with long texts and fewer values,
// with "env" of the one with long environments, a value on each line.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "logjson_gen.hpp"

int main(int argc, char *argv[])
{
    const std::string which = argc == 4 ? argv[3] : "";
    if (argc < 3 || argc > 4 || (argc == 4 && which != "long" && which != "env")) {
        std::fprintf(stderr, "usage: logjson_gen file.in megabytes [long|env]\n");
        return 1;
    }
    const auto kind = which == "long"  ? logjson_gen::profile::long_texts
                      : which == "env" ? logjson_gen::profile::long_env
                                       : logjson_gen::profile::standard;
    std::string ok(argv[1]);
    if (ok.size() < 3 || ok.compare(ok.size() - 3, 3, ".in") != 0) {
        std::fprintf(stderr, "logjson_gen: %s: name must end in .in\n", argv[1]);
        return 1;
    }
    ok.replace(ok.size() - 3, 3, ".out.ok");
    const uint64_t size = logjson_gen::write_files(argv[1], ok.c_str(), std::strtoull(argv[2], nullptr, 10), kind);
    if (size == 0) {
        std::perror(argv[1]);
        return 1;
    }
    std::printf("%s: %llu bytes\n", argv[1], (unsigned long long)size);
    return 0;
}
