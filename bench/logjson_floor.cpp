// SPDX-License-Identifier: MIT
// The floor of verify_logjson's benchmark: what reading its two files costs
// at the least.  For each input it makes a plain getdelim pass over the
// input and over the expected output beside it (".in" becomes ".out.ok"),
// cutting each line's trailing blanks as the parser does, and nothing more.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Reads path line by line; the number of bytes kept, or -1 when it cannot
// be read.
long long read_lines(const char *path)
{
    FILE *fp = std::fopen(path, "r");
    if (fp == nullptr)
        return -1;
    char *line = nullptr;
    size_t size = 0;
    long long kept = 0;
    ssize_t len;
    while ((len = getdelim(&line, &size, '\n', fp)) != -1) {
        while (len > 0 && std::isspace(static_cast<unsigned char>(line[len - 1])) != 0)
            len--;
        line[len] = '\0';
        kept += len;
    }
    const bool failed = std::ferror(fp) != 0;
    std::free(line);
    std::fclose(fp);
    return failed ? -1 : kept;
}

} // namespace

int main(int argc, char *argv[])
{
    int errors = 0;
    long long total = 0;
    for (int i = 1; i < argc; i++) {
        std::string ok(argv[i]);
        if (ok.size() > 3 && ok.compare(ok.size() - 3, 3, ".in") == 0)
            ok.replace(ok.size() - 3, 3, ".out.ok");
        const long long in = read_lines(argv[i]);
        const long long out = read_lines(ok.c_str());
        if (in < 0 || out < 0)
            errors++;
        else
            total += in + out;
    }
    std::printf("floor: %d files, %lld bytes kept, %d errors\n", argc - 1, total, errors);
    return errors > 255 ? 255 : errors;
}
