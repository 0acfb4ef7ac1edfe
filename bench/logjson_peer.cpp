// SPDX-License-Identifier: MIT
// The benchmark's peer of verify_logjson, built on RapidJSON: for each file,
// a DOM parse, the pretty writer with an indent of 4, and the same line by
// line comparison against the ".out.ok" file beside it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <rapidjson/document.h>
#include <rapidjson/filereadstream.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

namespace {

// Compares the expected file with text, line by line; the text ends with
// the closing brace and no newline.
bool compare(FILE *expected, const char *text, size_t len)
{
    char *line = nullptr;
    size_t size = 0;
    ssize_t n;
    const char *cp = text;
    const char *end = text + len;
    bool same = true;
    while ((n = getdelim(&line, &size, '\n', expected)) != -1) {
        size_t l = size_t(n);
        if (l > 0 && line[l - 1] == '\n')
            l--;
        const char *nl = static_cast<const char *>(std::memchr(cp, '\n', size_t(end - cp)));
        const char *eol = nl != nullptr ? nl : end;
        if (size_t(eol - cp) != l || std::memcmp(cp, line, l) != 0) {
            std::fprintf(stderr, "%s: mismatch\n", "peer");
            same = false;
            break;
        }
        cp = nl != nullptr ? nl + 1 : end;
    }
    std::free(line);
    return same;
}

bool check(const char *path)
{
    FILE *fp = std::fopen(path, "r");
    if (fp == nullptr)
        return false;
    char readbuf[65536];
    rapidjson::FileReadStream is(fp, readbuf, sizeof(readbuf));
    rapidjson::Document doc;
    doc.ParseStream(is);
    std::fclose(fp);
    if (doc.HasParseError() || !doc.IsObject())
        return false;
    rapidjson::StringBuffer sb;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(sb);
    writer.SetIndent(' ', 4);
    doc.Accept(writer);

    std::string ok(path);
    if (ok.size() > 3 && ok.compare(ok.size() - 3, 3, ".in") == 0)
        ok.replace(ok.size() - 3, 3, ".out.ok");
    FILE *expected = std::fopen(ok.c_str(), "r");
    if (expected == nullptr)
        return false;
    const bool same = compare(expected, sb.GetString(), sb.GetSize());
    std::fclose(expected);
    return same;
}

} // namespace

int main(int argc, char *argv[])
{
    int errors = 0;
    for (int i = 1; i < argc; i++) {
        if (!check(argv[i]))
            errors++;
    }
    const int tests = argc - 1;
    std::printf("peer: %d tests run, %d errors\n", tests, errors);
    return errors > 255 ? 255 : errors;
}
