// SPDX-License-Identifier: MIT
// Generator of large I/O-log-style JSON files for the verify_logjson
// benchmarks: one top-level object holding thousands of logged-command
// descriptions (timestamps, ids, the command, argument and environment
// arrays of hundreds of entries), written in the reader's dialect together
// with the text verify_logjson is expected to print for it.  A second
// profile has longer texts and fewer values: a few arguments and
// environment entries of up to 8 KB each, and now and then a script text of
// up to 120 KB, longer than the writer's buffer.  A third has the shape of
// real logs of long sessions: environments of hundreds of entries, and
// every value on a line of its own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace logjson_gen {

struct node {
    enum kind_t { STRING, NUMBER, BOOL, NUL, OBJECT, ARRAY } kind;
    std::string name;
    std::string text; // STRING: the decoded text
    long long number = 0;
    bool boolean = false;
    std::vector<node> kids;

    node(kind_t k, std::string n, std::string t = {})
        : kind(k), name(std::move(n)), text(std::move(t))
    {
    }
};

inline node str(std::string name, std::string text)
{
    node n{node::STRING, std::move(name), std::move(text)};
    return n;
}
inline node num(std::string name, long long v)
{
    node n{node::NUMBER, std::move(name), {}};
    n.number = v;
    return n;
}

// Quoted as both the reader's input and the printed text want it.
inline void quote(std::string &out, const std::string &s)
{
    out += '"';
    for (char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        default: out += c; break;
        }
    }
    out += '"';
}

inline void scalar(std::string &out, const node &n)
{
    switch (n.kind) {
    case node::STRING: quote(out, n.text); break;
    case node::NUMBER: out += std::to_string(n.number); break;
    case node::BOOL: out += n.boolean ? "true" : "false"; break;
    default: out += "null"; break;
    }
}

// The printed layout: one value per line, four spaces per level.
inline void printed(std::string &out, const node &n, int level)
{
    out += '\n';
    out.append(size_t(level) * 4, ' ');
    if (!n.name.empty()) {
        quote(out, n.name);
        out += ": ";
    }
    if (n.kind != node::OBJECT && n.kind != node::ARRAY) {
        scalar(out, n);
        return;
    }
    out += n.kind == node::OBJECT ? '{' : '[';
    for (size_t i = 0; i < n.kids.size(); i++) {
        printed(out, n.kids[i], level + 1);
        if (i + 1 < n.kids.size())
            out += ',';
    }
    out += '\n';
    out.append(size_t(level) * 4, ' ');
    out += n.kind == node::OBJECT ? '}' : ']';
}

// The input layout, as a logging tool might write it: two spaces per level,
// small objects and argument vectors on one line (unless every value is to
// have a line of its own), environments one entry per line.  Numbers and
// literals are never glued to a closer.
inline void input(std::string &out, const node &n, int level, bool packed = true)
{
    out.append(size_t(level) * 2, ' ');
    if (!n.name.empty()) {
        quote(out, n.name);
        out += ": ";
    }
    if (n.kind != node::OBJECT && n.kind != node::ARRAY) {
        scalar(out, n);
        return;
    }
    const bool one_line = packed && (n.name == "timestamp" || n.name == "runargv");
    out += n.kind == node::OBJECT ? "{" : "[";
    for (size_t i = 0; i < n.kids.size(); i++) {
        if (one_line) {
            out += ' ';
            input(out, n.kids[i], 0);
        } else {
            out += '\n';
            input(out, n.kids[i], level + 1, packed);
        }
        if (i + 1 < n.kids.size())
            out += ',';
    }
    if (one_line) {
        out += " ";
    } else {
        out += '\n';
        out.append(size_t(level) * 2, ' ');
    }
    out += n.kind == node::OBJECT ? '}' : ']';
}

class generator {
public:
    explicit generator(uint32_t seed) : rng_(seed) {}

    node entry(int i)
    {
        node e = entry_start(i);
        add_window(e);
        static const char *const commands[] = {"/usr/bin/make", "/usr/bin/rsync",
                                               "/usr/bin/apt-get", "/bin/tar",
                                               "/usr/local/bin/deploy"};
        e.kids.push_back(str("command", commands[pick(5)]));
        node argv{node::ARRAY, "runargv", {}};
        const int nargs = 100 + pick(300);
        for (int a = 0; a < nargs; a++)
            argv.kids.push_back(str("", argument(a)));
        e.kids.push_back(argv);
        node env{node::ARRAY, "runenv", {}};
        const int nenv = 50 + pick(200);
        for (int v = 0; v < nenv; v++)
            env.kids.push_back(str("", environment(v)));
        e.kids.push_back(env);
        add_session(e, i);
        node dumper{node::BOOL, "dumper", {}};
        dumper.boolean = pick(2) == 1;
        e.kids.push_back(dumper);
        e.kids.push_back(node{node::NUL, "runchroot", {}});
        e.kids.push_back(num("exit_value", pick(4) == 0 ? -1 : 0));
        e.kids.push_back(str("uuid", uuid()));
        return e;
    }

    // The same shape with long texts: about a twentieth of the values.
    node long_entry(int i)
    {
        node e = entry_start(i);
        e.kids.push_back(str("command", "/usr/local/bin/deploy"));
        node argv{node::ARRAY, "runargv", {}};
        const int nargs = 4 + pick(12);
        for (int a = 0; a < nargs; a++)
            argv.kids.push_back(str("", long_text(size_t(200 + pick(8000)))));
        e.kids.push_back(argv);
        node env{node::ARRAY, "runenv", {}};
        const int nenv = 2 + pick(6);
        for (int v = 0; v < nenv; v++)
            env.kids.push_back(str("", "VAR_" + std::to_string(v) + "=" +
                                           long_text(size_t(100 + pick(4000)))));
        e.kids.push_back(env);
        if (pick(8) == 0)
            e.kids.push_back(str("script", long_text(size_t(20000 + pick(100000)))));
        e.kids.push_back(num("runuid", pick(2000)));
        e.kids.push_back(str("uuid", uuid()));
        return e;
    }

    // A long session's description: a few arguments and an environment of
    // hundreds of entries, most of them a few dozen bytes.
    node env_entry(int i)
    {
        node e = entry_start(i);
        add_window(e);
        e.kids.push_back(str("command", "/usr/bin/make"));
        node argv{node::ARRAY, "runargv", {}};
        const int nargs = 2 + pick(8);
        for (int a = 0; a < nargs; a++)
            argv.kids.push_back(str("", argument(a)));
        e.kids.push_back(argv);
        node env{node::ARRAY, "runenv", {}};
        const int nenv = 300 + pick(400);
        for (int v = 0; v < nenv; v++)
            env.kids.push_back(str("", v % 10 < 5 ? environment(v)
                                                  : "VAR_" + std::to_string(v) + "=" +
                                                        env_value(size_t(8 + pick(56)))));
        e.kids.push_back(env);
        add_session(e, i);
        e.kids.push_back(str("uuid", uuid()));
        return e;
    }

private:
    // An entry's object, with the timestamp every entry starts with.
    node entry_start(int i)
    {
        node e{node::OBJECT, name("entry_", i), {}};
        node ts{node::OBJECT, "timestamp", {}};
        ts.kids.push_back(num("seconds", 1670000000 + i * 7));
        ts.kids.push_back(num("nanoseconds", pick(1000000000)));
        e.kids.push_back(ts);
        return e;
    }

    // The terminal's size.
    void add_window(node &e)
    {
        e.kids.push_back(num("columns", 80 + pick(120)));
        e.kids.push_back(num("lines", 24 + pick(60)));
    }

    // Where and as whom the command ran, and who asked for it.
    void add_session(node &e, int i)
    {
        e.kids.push_back(str("runcwd", "/home/" + user() + "/src/project_" + std::to_string(i)));
        e.kids.push_back(num("runuid", pick(2000)));
        e.kids.push_back(num("rungid", pick(2000)));
        e.kids.push_back(str("submituser", user()));
        e.kids.push_back(str("submithost", "build-" + std::to_string(pick(64)) + ".example.org"));
        e.kids.push_back(str("ttyname", "/dev/pts/" + std::to_string(pick(40))));
    }

    int pick(int n) { return int(rng_() % uint32_t(n)); }
    // Words, paths and blanks, with now and then a byte to escape (the
    // text is the decoded one: quote() escapes it).
    std::string long_text(size_t len)
    {
        static const char *const words[] = {"--output=", "/srv/build/", "release", "-O2 ",
                                            "deploy ", "say \"hello\"", "C:\\tmp\\",
                                            "\tcolumn ", "value_", "0123456789 "};
        std::string t;
        while (t.size() < len)
            t += words[pick(10)];
        t.resize(len);
        return t;
    }
    // An environment value: paths, words and numbers; a quote or a
    // backslash to escape only now and then, as in real environments.
    std::string env_value(size_t len)
    {
        static const char *const words[] = {"/usr/local/", "lib", "release:", "x86_64-linux",
                                            "value_", "0123456789", "en_US.UTF-8", "/opt/",
                                            "--flag=", "share/"};
        std::string t;
        if (pick(40) == 0)
            t += pick(2) == 0 ? "say \"hi\" " : "C:\\tmp ";
        while (t.size() < len)
            t += words[pick(10)];
        t.resize(len);
        return t;
    }
    static std::string name(const char *prefix, int i)
    {
        char buf[32];
        std::snprintf(buf, sizeof(buf), "%s%06d", prefix, i);
        return buf;
    }
    std::string user()
    {
        static const char *const users[] = {"alice", "bob", "carol", "dave", "eve", "jos\xc3\xa9"};
        return users[pick(6)];
    }
    std::string argument(int a)
    {
        switch (pick(8)) {
        case 0: return "-j" + std::to_string(1 + pick(16));
        case 1: return "--exclude=*.o";
        case 2: return "CFLAGS=-O2 -g -Wall";
        case 3: return "say \"hello\"\tnow";
        case 4: return "C:\\build\\out_" + std::to_string(a);
        default:
            return "src/module_" + std::to_string(pick(500)) + "/file_" +
                   std::to_string(pick(10000)) + ".c";
        }
    }
    std::string environment(int v)
    {
        switch (v % 10) {
        case 0: return "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
        case 1: return "LANG=en_US.UTF-8";
        case 2: return "HOME=/home/" + user();
        case 3: return "TERM=xterm-256color";
        case 4: return "SHELL=/bin/bash";
        default:
            return "VAR_" + std::to_string(v) + "=value_" + std::to_string(pick(1000000));
        }
    }
    std::string uuid()
    {
        char buf[40];
        std::snprintf(buf, sizeof(buf), "%08x-%04x-%04x-%04x-%08x%04x", unsigned(rng_()),
                      unsigned(rng_() & 0xffff), unsigned(rng_() & 0xffff),
                      unsigned(rng_() & 0xffff), unsigned(rng_()), unsigned(rng_() & 0xffff));
        return buf;
    }

    std::mt19937 rng_;
};

// The kind of entries a file is made of.
enum class profile { standard, long_texts, long_env };

// Writes at least megabytes MB of input to in_path and its expected output
// to ok_path.  Returns the input's size, or 0 when a file cannot be written.
inline uint64_t write_files(const char *in_path, const char *ok_path, uint64_t megabytes,
                            profile kind = profile::standard)
{
    FILE *in = std::fopen(in_path, "w");
    FILE *ok = std::fopen(ok_path, "w");
    if (in == nullptr || ok == nullptr) {
        if (in != nullptr)
            std::fclose(in);
        if (ok != nullptr)
            std::fclose(ok);
        return 0;
    }
    generator gen(20261213);
    const uint64_t target = megabytes * 1000000;
    uint64_t written = 0;
    std::fputs("{", ok);
    std::fputs("{\n", in);
    std::string a, b;
    for (int i = 0; written < target; i++) {
        const node e = kind == profile::long_texts ? gen.long_entry(i)
                       : kind == profile::long_env ? gen.env_entry(i)
                                                   : gen.entry(i);
        a.clear();
        b.clear();
        if (i > 0) {
            a += ",\n";
            b += ",";
        }
        input(a, e, 1, kind != profile::long_env);
        printed(b, e, 1);
        std::fwrite(a.data(), 1, a.size(), in);
        std::fwrite(b.data(), 1, b.size(), ok);
        written += a.size();
    }
    std::fputs("\n}\n", in);
    std::fputs("\n}\n", ok);
    const bool good = std::fclose(in) == 0;
    return std::fclose(ok) == 0 && good ? written + 4 : 0;
}

} // namespace logjson_gen
