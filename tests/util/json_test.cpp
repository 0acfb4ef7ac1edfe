// SPDX-License-Identifier: MIT
// The JSON writer: layouts, escapes, number limits, growth and the fatal
// paths.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <random>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include <vesk/json.h>

#include "debug_capture.hpp"

namespace {

json_value num(int64_t n)
{
    json_value v{};
    v.type = JSON_NUMBER;
    v.u.number = n;
    return v;
}

json_value str(const char *s)
{
    json_value v{};
    v.type = JSON_STRING;
    v.u.string = s;
    return v;
}

// A writer released at scope end.
struct writer {
    vesk_json j{};
    writer(int indent, bool compact) { EXPECT_TRUE(vesk_json_init_v1(&j, indent, compact, false)); }
    // A writer that goes on from where another stands: the same state, and
    // a buffer of its own, of the same size, holding the same text.
    explicit writer(const vesk_json &from) : j(from)
    {
        j.buf = static_cast<char *>(std::malloc(from.size));
        if (j.buf != nullptr)
            std::memcpy(j.buf, from.buf, size_t(from.used) + 1);
        EXPECT_NE(j.buf, nullptr);
    }
    ~writer() { vesk_json_free_v1(&j); }
    writer(const writer &) = delete;
    writer &operator=(const writer &) = delete;
    std::string text() { return std::string(vesk_json_get_buf_v1(&j), vesk_json_get_len_v1(&j)); }
};

// Add a, open b, add c, close, open d, add 1, add 2, close.
void write_example(vesk_json *j)
{
    const json_value one = num(1), two = num(2), c = str("text");
    EXPECT_TRUE(vesk_json_add_value_v1(j, "a", &one));
    EXPECT_TRUE(vesk_json_open_object_v1(j, "b"));
    EXPECT_TRUE(vesk_json_add_value_v1(j, "c", &c));
    EXPECT_TRUE(vesk_json_close_object_v1(j));
    EXPECT_TRUE(vesk_json_open_array_v1(j, "d"));
    EXPECT_TRUE(vesk_json_add_value_v1(j, nullptr, &one));
    EXPECT_TRUE(vesk_json_add_value_v1(j, nullptr, &two));
    EXPECT_TRUE(vesk_json_close_array_v1(j));
}

TEST(JsonWriter, IndentedAndCompactLayouts)
{
    writer w(4, false);
    EXPECT_EQ(vesk_json_get_len_v1(&w.j), 0u);
    EXPECT_STREQ(vesk_json_get_buf_v1(&w.j), "");
    write_example(&w.j);
    EXPECT_EQ(w.text(), "\n"
                        "    \"a\": 1,\n"
                        "    \"b\": {\n"
                        "        \"c\": \"text\"\n"
                        "    },\n"
                        "    \"d\": [\n"
                        "        1,\n"
                        "        2\n"
                        "    ]");

    writer c(4, true);
    write_example(&c.j);
    EXPECT_EQ(c.text(), "\"a\":1,\"b\":{\"c\":\"text\"},\"d\":[1,2]");
}

TEST(JsonWriter, CommasAroundEmptyContainers)
{
    const json_value one = num(1);
    writer w(4, false);
    EXPECT_TRUE(vesk_json_open_object_v1(&w.j, "o"));
    EXPECT_TRUE(vesk_json_close_object_v1(&w.j));
    EXPECT_TRUE(vesk_json_open_array_v1(&w.j, nullptr));
    EXPECT_TRUE(vesk_json_close_array_v1(&w.j));
    EXPECT_TRUE(vesk_json_add_value_v1(&w.j, "n", &one));
    EXPECT_EQ(w.text(), "\n    \"o\": {\n    },\n    [\n    ],\n    \"n\": 1");
}

TEST(JsonWriter, ValuesOfEveryType)
{
    json_value id{};
    id.type = JSON_ID;
    id.u.id = 4294967295u;
    json_value t{}, f{}, n{}, other{};
    t.type = f.type = JSON_BOOL;
    t.u.boolean = true;
    n.type = JSON_NULL;
    other.type = 42;
    const json_value min = num(INT64_MIN), max = num(INT64_MAX);

    struct value_case {
        const char *desc;
        const json_value *value;
        const char *text;
    };
    const value_case cases[] = {
        {"smallest number", &min, "-9223372036854775808"},
        {"largest number", &max, "9223372036854775807"},
        {"largest id", &id, "4294967295"},
        {"true", &t, "true"},
        {"false", &f, "false"},
        {"null", &n, "null"},
        {"unknown type writes no value", &other, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.desc);
        writer w(2, false);
        EXPECT_TRUE(vesk_json_add_value_v1(&w.j, "v", c.value));
        EXPECT_EQ(w.text(), std::string("\n  \"v\": ") + c.text);
    }
}

TEST(JsonWriter, EscapesOnlyWhatItMust)
{
    struct escape_case {
        const char *in;
        const char *out;
    };
    const escape_case cases[] = {
        {"tab\there \"q\" back\\slash", R"("tab\there \"q\" back\\slash")"},
        {"\b\f\n\r", R"("\b\f\n\r")"},
        {"\x01 \xc8 \x7f /", "\"\x01 \xc8 \x7f /\""},
        {"", "\"\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        writer w(0, true);
        const json_value v = str(c.in);
        EXPECT_TRUE(vesk_json_add_value_v1(&w.j, nullptr, &v));
        EXPECT_EQ(w.text(), c.out);
        writer named(0, true);
        EXPECT_TRUE(vesk_json_open_array_v1(&named.j, c.in));
        EXPECT_EQ(named.text(), std::string(c.out) + ":[");
    }
}

// The escaping searches many bytes at a time: every kind of byte, at every
// place in texts as long as several of its steps, against the table applied
// a byte at a time.  Bytes above 127 must not pass for control bytes, and
// the control bytes that are not escaped must still be copied.
TEST(JsonWriter, EscapesEveryByteWhereverItLies)
{
    const auto escaped = [](const std::string &in) {
        std::string out = "\"";
        for (const char c : in) {
            switch (c) {
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            default: out += c; break;
            }
        }
        return out + "\"";
    };
    const char kinds[] = {'"', '\\', '\n', '\t', '\x01', '\x0b', '\x0d', '\x0e', '\x7f',
                          '\x80', '\x8d', '\xff', '/'};
    for (size_t len = 1; len <= 40; len++) {
        for (size_t at = 0; at < len; at++) {
            for (const char kind : kinds) {
                std::string text(len, 'a');
                text[at] = kind;
                // A second one at the end, where the last bytes are searched.
                std::string two = text;
                two.back() = '"';
                for (const std::string &t : {text, two}) {
                    writer w(0, true);
                    const json_value v = str(t.c_str());
                    ASSERT_TRUE(vesk_json_add_value_v1(&w.j, t.c_str(), &v));
                    ASSERT_EQ(w.text(), escaped(t) + ":" + escaped(t))
                        << "length " << len << ", byte " << int(static_cast<unsigned char>(kind))
                        << " at " << at;
                }
            }
        }
    }
}

TEST(JsonWriter, ValuesInBraces)
{
    const json_value one = num(1);
    writer w(4, false);
    EXPECT_TRUE(vesk_json_add_value_in_braces_v1(&w.j, "n", &one));
    EXPECT_TRUE(vesk_json_add_value_in_braces_v1(&w.j, nullptr, &one));
    EXPECT_EQ(w.text(), "\n    { \"n\": 1 },\n    { 1 }");

    writer c(4, true);
    EXPECT_TRUE(vesk_json_add_value_in_braces_v1(&c.j, "n", &one));
    EXPECT_TRUE(vesk_json_add_value_in_braces_v1(&c.j, nullptr, &one));
    EXPECT_EQ(c.text(), "{\"n\":1},{1}");
}

// The layout worked out independently, one piece at a time, for comparison.
struct model {
    std::string text;
    int level, step;
    bool comma = false;
    explicit model(int indent) : level(indent), step(indent) {}
    void new_line() { text += "\n" + std::string(size_t(level), ' '); }
    static std::string quote(const std::string &s)
    {
        std::string q = "\"";
        for (char ch : s) {
            switch (ch) {
            case '\t': q += "\\t"; break;
            case '\n': q += "\\n"; break;
            case '"': q += "\\\""; break;
            case '\\': q += "\\\\"; break;
            default: q += ch; break;
            }
        }
        return q + "\"";
    }
    void add(const std::string &name, const std::string &value)
    {
        if (comma)
            text += ",";
        new_line();
        comma = true;
        text += quote(name) + ": " + quote(value);
    }
    void open(const std::string &name)
    {
        if (comma)
            text += ",";
        new_line();
        text += quote(name) + ": [";
        level += step;
        comma = false;
    }
    void close()
    {
        level -= step;
        new_line();
        text += "]";
        comma = true;
    }
};

// Writes the same random document, names and values with many escapes and
// up to 5000 bytes long, to each writer and to the model, until the model's
// text reaches size bytes.
void write_random(std::initializer_list<vesk_json *> writers, model &m, size_t size)
{
    std::mt19937 rng(12345);
    auto random_text = [&rng](size_t max_len) {
        static const char alphabet[] = "abcxyz/ \t\n\"\\";
        std::string s(rng() % max_len, 'a');
        for (char &ch : s)
            ch = alphabet[rng() % (sizeof(alphabet) - 1)];
        return s;
    };
    int depth = 0;
    while (m.text.size() < size) {
        const unsigned op = static_cast<unsigned>(rng() % 10);
        if (op == 0 && depth < 5) {
            const std::string name = random_text(20);
            for (vesk_json *j : writers)
                EXPECT_TRUE(vesk_json_open_array_v1(j, name.c_str()));
            m.open(name);
            depth++;
        } else if (op == 1 && depth > 0) {
            for (vesk_json *j : writers)
                EXPECT_TRUE(vesk_json_close_array_v1(j));
            m.close();
            depth--;
        } else {
            const std::string name = random_text(30);
            const std::string value = random_text(op == 2 ? 5000 : 200);
            const json_value v = str(value.c_str());
            for (vesk_json *j : writers)
                EXPECT_TRUE(vesk_json_add_value_v1(j, name.c_str(), &v));
            m.add(name, value);
        }
    }
}

TEST(JsonWriter, GrowsPastItsFirstBufferKeepingAllText)
{
    // Long enough to cross the 64 KiB boundary and several doublings at
    // every kind of offset.
    writer w(4, false);
    model m(4);
    write_random({&w.j}, m, 600000);
    ASSERT_EQ(w.text(), m.text);
    EXPECT_EQ(w.j.size, 1048576u);
    EXPECT_EQ(w.j.buf[w.j.used], '\0');
}

// What a sink is handed, part after part.
struct sunk_text {
    std::string text;
    size_t parts = 0;
    size_t largest = 0;

    static void take(const char *text, size_t len, void *closure)
    {
        auto *self = static_cast<sunk_text *>(closure);
        self->text.append(text, len);
        self->parts++;
        self->largest = std::max(self->largest, len);
    }
};

TEST(JsonWriter, SinkTakesTheTextAsTheBufferFills)
{
    // The parts together are the text a writer without a sink keeps; each
    // is handed over when the buffer cannot take the next piece, so the
    // buffer never grows, and the flush hands over the rest.
    writer kept(4, false), sunk(4, false);
    sunk_text got;
    vesk_json_set_sink_v1(&sunk.j, sunk_text::take, &got);
    model m(4);
    write_random({&kept.j, &sunk.j}, m, 600000);
    // A text longer than the whole buffer, escapes and all, goes through it
    // in parts too.
    std::string long_text;
    for (int i = 0; i < 20000; i++)
        long_text += "0123456789\"";
    const json_value v = str(long_text.c_str());
    EXPECT_TRUE(vesk_json_add_value_v1(&kept.j, "long", &v));
    EXPECT_TRUE(vesk_json_add_value_v1(&sunk.j, "long", &v));

    EXPECT_EQ(sunk.j.size, 65536u);
    EXPECT_LT(got.largest, 65536u);
    EXPECT_GT(got.parts, 10u);
    EXPECT_EQ(got.text + sunk.text(), kept.text());
    vesk_json_flush_v1(&sunk.j);
    EXPECT_EQ(vesk_json_get_len_v1(&sunk.j), 0u);
    EXPECT_STREQ(vesk_json_get_buf_v1(&sunk.j), "");
    EXPECT_EQ(got.text, kept.text());

    // Without a sink, the flush leaves the text where it is; a null sink
    // makes the writer keep the text again.
    const std::string before = kept.text();
    vesk_json_flush_v1(&kept.j);
    EXPECT_EQ(kept.text(), before);
    vesk_json_set_sink_v1(&sunk.j, nullptr, nullptr);
    const size_t parts = got.parts;
    const uint32_t kept_len = vesk_json_get_len_v1(&kept.j);
    EXPECT_TRUE(vesk_json_add_value_v1(&kept.j, "long", &v));
    EXPECT_TRUE(vesk_json_add_value_v1(&sunk.j, "long", &v));
    vesk_json_flush_v1(&sunk.j);
    EXPECT_EQ(got.parts, parts);
    EXPECT_EQ(sunk.text(), kept.text().substr(kept_len));
}

// One writing operation, as the boundary test applies it inside an object.
struct boundary_op {
    const char *desc;
    bool (*op)(vesk_json *);
};

bool add(vesk_json *j, const char *name, const json_value &v)
{
    return vesk_json_add_value_v1(j, name, &v);
}

json_value typed(int type)
{
    json_value v{};
    v.type = type;
    return v;
}

const boundary_op boundary_ops[] = {
    {"named object", [](vesk_json *j) { return vesk_json_open_object_v1(j, "ob\tj"); }},
    {"unnamed object", [](vesk_json *j) { return vesk_json_open_object_v1(j, nullptr); }},
    {"named array", [](vesk_json *j) { return vesk_json_open_array_v1(j, "ar\"r"); }},
    {"unnamed array", [](vesk_json *j) { return vesk_json_open_array_v1(j, nullptr); }},
    {"close object", [](vesk_json *j) { return vesk_json_close_object_v1(j); }},
    {"close array", [](vesk_json *j) { return vesk_json_close_array_v1(j); }},
    {"named string", [](vesk_json *j) { return add(j, "k\"ey", str("va\\l\nue")); }},
    {"unnamed string", [](vesk_json *j) { return add(j, nullptr, str("plain text")); }},
    {"number", [](vesk_json *j) { return add(j, "n", num(INT64_MIN)); }},
    {"id",
     [](vesk_json *j) {
         json_value v = typed(JSON_ID);
         v.u.id = UINT32_MAX;
         return add(j, "i", v);
     }},
    {"bool",
     [](vesk_json *j) {
         json_value v = typed(JSON_BOOL);
         v.u.boolean = true;
         return add(j, "b", v);
     }},
    {"null", [](vesk_json *j) { return add(j, "z", typed(JSON_NULL)); }},
    {"unknown type", [](vesk_json *j) { return add(j, "u", typed(42)); }},
    {"named string in braces",
     [](vesk_json *j) {
         const json_value v = str("x\ty");
         return vesk_json_add_value_in_braces_v1(j, "s", &v);
     }},
    {"unnamed number in braces",
     [](vesk_json *j) {
         const json_value v = num(-1);
         return vesk_json_add_value_in_braces_v1(j, nullptr, &v);
     }},
};

// Opens an object and writes one string member, the padding.
void write_padding(vesk_json *j, const char *padding)
{
    const json_value pad = str(padding);
    EXPECT_TRUE(vesk_json_open_object_v1(j, "outer"));
    EXPECT_TRUE(vesk_json_add_value_v1(j, "pad", &pad));
}

// Applies op, then writes one more member, which shows the state op left.
// Returns what op returned; *text receives all that was written from the
// start of op.
bool write_op(vesk_json *j, const boundary_op &op, std::string *text)
{
    const uint32_t at = vesk_json_get_len_v1(j);
    const bool ok = op.op(j);
    const json_value last = num(7);
    EXPECT_TRUE(vesk_json_add_value_v1(j, "last", &last));
    *text = std::string(vesk_json_get_buf_v1(j) + at, vesk_json_get_len_v1(j) - at);
    return ok;
}

TEST(JsonWriter, EveryOperationAtAGrowthBoundary)
{
    // Each operation, starting anywhere from 64 bytes before a doubling
    // point (64 KiB, 128 KiB) to just past it, so that the buffer must grow
    // somewhere inside what it writes, writes what it writes with room to
    // spare and leaves the same state behind.  With a sink, the buffer is
    // handed over there instead of growing, and the text is the same.
    constexpr uint32_t boundaries[] = {65536, 131072};
    constexpr int MOST_BEFORE = 64, MOST_AFTER = 2;
    constexpr size_t OPS = std::size(boundary_ops);
    const std::string padding(2 * 131072, 'p');
    for (bool compact : {false, true}) {
        const char *layout = compact ? "compact" : "indented";
        std::string want[OPS];
        uint32_t padded_len = 0; // with an empty padding
        for (size_t i = 0; i < OPS; i++) {
            writer roomy(4, compact);
            write_padding(&roomy.j, "");
            padded_len = vesk_json_get_len_v1(&roomy.j);
            EXPECT_TRUE(write_op(&roomy.j, boundary_ops[i], &want[i])) << boundary_ops[i].desc;
        }
        for (uint32_t boundary : boundaries) {
            bool reported[OPS] = {};
            bool reported_sunk[OPS] = {};
            for (int before = MOST_BEFORE; before >= -MOST_AFTER; before--) {
                // Only the padding's length moves where the operation starts.
                const uint32_t op_at = boundary - uint32_t(before);
                writer padded(4, compact);
                write_padding(&padded.j, padding.c_str() + padding.size() - (op_at - padded_len));
                ASSERT_EQ(vesk_json_get_len_v1(&padded.j), op_at);
                // Not grown yet when the operation starts before the boundary.
                ASSERT_EQ(padded.j.size, before > 0 ? boundary : 2 * boundary);
                for (size_t i = 0; i < OPS; i++) {
                    writer w(padded.j);
                    std::string got;
                    const bool ok = write_op(&w.j, boundary_ops[i], &got);
                    if ((!ok || got != want[i]) && !reported[i]) {
                        // One report per operation, layout and boundary.
                        reported[i] = true;
                        ADD_FAILURE() << boundary_ops[i].desc << ", " << layout << ", starting "
                                      << before << " bytes before " << boundary << ": returned "
                                      << ok << " and wrote \"" << got
                                      << "\" where room to spare gives \"" << want[i] << '"';
                    }

                    writer sunk(padded.j);
                    sunk_text parts;
                    vesk_json_set_sink_v1(&sunk.j, sunk_text::take, &parts);
                    const json_value last = num(7);
                    const bool sunk_ok = boundary_ops[i].op(&sunk.j) &&
                                         vesk_json_add_value_v1(&sunk.j, "last", &last);
                    const std::string sunk_got = (parts.text + sunk.text()).substr(op_at);
                    if ((!sunk_ok || sunk_got != want[i] || sunk.j.size != padded.j.size) &&
                        !reported_sunk[i]) {
                        reported_sunk[i] = true;
                        ADD_FAILURE() << boundary_ops[i].desc << " with a sink, " << layout
                                      << ", starting " << before << " bytes before " << boundary
                                      << ": returned " << sunk_ok << ", buffer of "
                                      << sunk.j.size << " bytes, and wrote \"" << sunk_got
                                      << "\" where room to spare gives \"" << want[i] << '"';
                    }
                }
            }
        }
    }
}

// The trace lines of an operation, from offset on in the debug file: what
// follows each "-> " or "<- ", without the time and program in front, and
// without the growths, which a tight buffer has and a roomy one has not.
std::string op_trace(const std::string &log, size_t offset)
{
    std::string out;
    size_t at = offset;
    while (at < log.size()) {
        size_t end = log.find('\n', at);
        if (end == std::string::npos)
            end = log.size();
        const std::string line = log.substr(at, end - at);
        size_t mark = line.find("-> ");
        if (mark == std::string::npos)
            mark = line.find("<- ");
        if (mark != std::string::npos && line.find("json_expand_buf") == std::string::npos)
            out += line.substr(mark) + "\n";
        at = end + 1;
    }
    return out;
}

TEST(JsonWriter, TextCrossingADoublingIsNotAppendedByteByByte)
{
    // The part of a long text that does not fit goes in as one piece once
    // the buffer has grown.  Taken a byte at a time, each time looking over
    // the rest of the text again, it cost time that grew with the square of
    // its length: minutes for a few hundred kilobytes.  The pieces of an
    // operation are not traced, so the debug file shows the one growth and
    // otherwise what the same text written with room to spare shows.
    vesk::test::debug_files log("json_test", {"util@trace"});
    ASSERT_TRUE(log.registered()) << "cannot register a debug instance";
    const std::string fill(65000, 'f'), text(4000, 't');
    const json_value first = str(fill.c_str()), second = str(text.c_str());

    writer roomy(4, false);
    size_t seen = log.read(0).size();
    ASSERT_TRUE(vesk_json_add_value_v1(&roomy.j, "t", &second));
    const std::string with_room = op_trace(log.read(0), seen);

    writer w(4, false);
    ASSERT_TRUE(vesk_json_add_value_v1(&w.j, "f", &first));
    seen = log.read(0).size();
    ASSERT_TRUE(vesk_json_add_value_v1(&w.j, "t", &second));
    const std::string trace = log.read(0).substr(seen);
    EXPECT_EQ(w.j.size, 131072u);
    EXPECT_EQ(w.text().substr(w.text().size() - text.size() - 1), text + "\"");

    size_t growths = 0;
    for (size_t at = trace.find("-> json_expand_buf "); at != std::string::npos;
         at = trace.find("-> json_expand_buf ", at + 1))
        growths++;
    EXPECT_EQ(growths, 1u) << trace.substr(0, 2000);
    EXPECT_EQ(op_trace(trace, 0), with_room);
}

TEST(JsonWriter, TracesDoNotDependOnTheRoom)
{
    // Each operation, written with room to spare and again starting a few
    // bytes before a doubling, so that the buffer grows inside a different
    // piece of it each time, traces the same, growth aside.
    vesk::test::debug_files log("json_test", {"util@trace"});
    ASSERT_TRUE(log.registered()) << "cannot register a debug instance";
    const std::string padding(65536, 'p');
    for (bool compact : {false, true}) {
        for (const boundary_op &op : boundary_ops) {
            writer roomy(4, compact);
            write_padding(&roomy.j, "");
            const uint32_t padded_len = vesk_json_get_len_v1(&roomy.j);
            size_t seen = log.read(0).size();
            EXPECT_TRUE(op.op(&roomy.j));
            const std::string want = op_trace(log.read(0), seen);
            for (uint32_t before : {1u, 2u, 3u, 5u, 9u, 17u}) {
                SCOPED_TRACE(std::string(op.desc) + (compact ? ", compact" : ", indented") +
                             ", starting " + std::to_string(before) + " bytes before 65536");
                writer tight(4, compact);
                write_padding(&tight.j, padding.c_str() + padding.size() -
                                            (65536 - before - padded_len));
                ASSERT_EQ(vesk_json_get_len_v1(&tight.j), 65536 - before);
                seen = log.read(0).size();
                EXPECT_TRUE(op.op(&tight.j));
                EXPECT_EQ(op_trace(log.read(0), seen), want);
            }
        }
    }
}

TEST(JsonWriter, FreeZeroesTheState)
{
    vesk_json j;
    ASSERT_TRUE(vesk_json_init_v1(&j, 2, false, false));
    EXPECT_EQ(j.size, 65536u);
    EXPECT_EQ(j.indent_level, 2);
    EXPECT_EQ(j.indent_step, 2);
    vesk_json_free_v1(&j);
    EXPECT_EQ(j.buf, nullptr);
    EXPECT_EQ(j.size, 0u);
    EXPECT_EQ(j.used, 0u);
    EXPECT_EQ(j.indent_level, 0);
    EXPECT_FALSE(j.need_comma);
}

// A writer left zeroed, by an init that refused its indent or by a free,
// holds no buffer: every call on it fails (or, for flush and free, does
// nothing) without touching memory, however often it is made.  Run under
// AddressSanitizer, a call that grew the empty buffer frees it twice.
TEST(JsonWriter, WriterWithoutBufferRefusesEveryCall)
{
    json_value boolean{};
    boolean.type = JSON_BOOL;
    boolean.u.boolean = true;
    json_value null{};
    null.type = JSON_NULL;
    json_value unknown{};
    unknown.type = 99; // writes nothing on a writer that has a buffer
    const json_value values[] = {str("a"), num(1), boolean, null, unknown};
    using call = bool (*)(vesk_json *, const json_value *);
    const std::pair<const char *, call> calls[] = {
        {"open_object",
         [](vesk_json *j, const json_value *) { return vesk_json_open_object_v1(j, "x"); }},
        {"open_object unnamed",
         [](vesk_json *j, const json_value *) { return vesk_json_open_object_v1(j, nullptr); }},
        {"close_object",
         [](vesk_json *j, const json_value *) { return vesk_json_close_object_v1(j); }},
        {"open_array",
         [](vesk_json *j, const json_value *) { return vesk_json_open_array_v1(j, "x"); }},
        {"close_array",
         [](vesk_json *j, const json_value *) { return vesk_json_close_array_v1(j); }},
        {"add_value",
         [](vesk_json *j, const json_value *v) { return vesk_json_add_value_v1(j, "k", v); }},
        {"add_value unnamed",
         [](vesk_json *j, const json_value *v) { return vesk_json_add_value_v1(j, nullptr, v); }},
        {"add_value_in_braces",
         [](vesk_json *j, const json_value *v) {
             return vesk_json_add_value_in_braces_v1(j, "k", v);
         }},
    };
    const auto zeroed = [](vesk_json &j) {
        return j.buf == nullptr && j.used == 0 && j.size == 0 &&
               vesk_json_get_buf_v1(&j) == nullptr && vesk_json_get_len_v1(&j) == 0;
    };
    std::string sunk;
    const vesk_json_sink sink = [](const char *text, size_t len, void *closure) {
        static_cast<std::string *>(closure)->append(text, len);
    };
    for (const char *how : {"refused", "freed", "freed compact"}) {
        SCOPED_TRACE(how);
        vesk_json j;
        if (std::string(how) == "refused") {
            ASSERT_FALSE(vesk_json_init_v1(&j, VESK_JSON_INDENT_MAX + 1, false, true));
        } else {
            ASSERT_TRUE(vesk_json_init_v1(&j, 4, std::string(how) == "freed compact", false));
            write_example(&j);
            vesk_json_free_v1(&j);
        }
        // Twice over, with and without a sink: a freed pointer kept by the
        // first round would be freed again by the second.
        for (bool with_sink : {false, true}) {
            vesk_json_set_sink_v1(&j, with_sink ? sink : nullptr, &sunk);
            for (const auto &[name, fn] : calls) {
                for (const auto &v : values) {
                    SCOPED_TRACE(std::string(name) + ", type " + std::to_string(v.type) +
                                 (with_sink ? ", with a sink" : ""));
                    errno = 0;
                    EXPECT_FALSE(fn(&j, &v));
                    EXPECT_EQ(errno, EINVAL);
                    EXPECT_TRUE(zeroed(j));
                }
            }
            vesk_json_flush_v1(&j);
            EXPECT_TRUE(zeroed(j));
        }
        vesk_json_free_v1(&j);
        vesk_json_free_v1(&j);
        EXPECT_TRUE(zeroed(j));
    }
    EXPECT_EQ(sunk, "");
}

// The level of indentation is a multiple of the indent: an indent the
// writer could not keep is refused where the writer is set up, whether or
// not running out of memory is fatal, and leaves the state zeroed.
TEST(JsonWriter, IndentOutsideItsRangeIsRefused)
{
    struct indent_case {
        int indent;
        bool ok;
    };
    constexpr indent_case cases[] = {
        {INT_MIN, false},
        {-1, false},
        {0, true},
        {1, true},
        {VESK_JSON_INDENT_MAX, true},
        {VESK_JSON_INDENT_MAX + 1, false},
        {1 << 30, false},
        {INT_MAX, false},
    };
    for (const auto &c : cases) {
        for (bool nomem_fatal : {false, true}) {
            SCOPED_TRACE(std::to_string(c.indent) + (nomem_fatal ? ", nomem_fatal" : ""));
            vesk_json j;
            std::memset(&j, 0x5a, sizeof(j)); // poison: init must write it all
            errno = 0;
            ASSERT_EQ(vesk_json_init_v1(&j, c.indent, false, nomem_fatal), c.ok);
            if (!c.ok) {
                EXPECT_EQ(errno, EINVAL);
                EXPECT_EQ(j.buf, nullptr);
                EXPECT_EQ(j.size, 0u);
                EXPECT_EQ(j.indent_level, 0);
                continue;
            }
            // Two levels deep and back, at that indent.
            const json_value one = num(1);
            EXPECT_TRUE(vesk_json_open_array_v1(&j, "a"));
            EXPECT_TRUE(vesk_json_open_array_v1(&j, nullptr));
            EXPECT_TRUE(vesk_json_add_value_v1(&j, nullptr, &one));
            EXPECT_TRUE(vesk_json_close_array_v1(&j));
            EXPECT_TRUE(vesk_json_close_array_v1(&j));
            EXPECT_EQ(j.indent_level, c.indent);
            const std::string step(size_t(c.indent), ' ');
            EXPECT_EQ(std::string(vesk_json_get_buf_v1(&j), vesk_json_get_len_v1(&j)),
                      "\n" + step + "\"a\": [\n" + step + step + "[\n" + step + step + step +
                          "1\n" + step + step + "]\n" + step + "]");
            vesk_json_free_v1(&j);
        }
    }
}

// Opens and closes far out of balance take the level to the end of the int
// range, not past it.
TEST(JsonWriter, LevelStaysInTheIntRange)
{
    writer w(4, false);
    w.j.indent_level = INT_MIN + 1;
    EXPECT_TRUE(vesk_json_close_array_v1(&w.j));
    EXPECT_EQ(w.j.indent_level, INT_MIN);
    EXPECT_EQ(w.text(), "\n]");

    // Compact, an open never writes the indentation it adds up.
    writer c(4, true);
    c.j.indent_level = INT_MAX - 1;
    EXPECT_TRUE(vesk_json_open_array_v1(&c.j, nullptr));
    EXPECT_EQ(c.j.indent_level, INT_MAX);
    EXPECT_EQ(c.text(), "[");
}

using JsonWriterDeathTest = testing::Test;

TEST_F(JsonWriterDeathTest, ObjectsAndArraysAreNoScalars)
{
    for (int type : {JSON_OBJECT, JSON_ARRAY}) {
        const std::string name = type == JSON_OBJECT ? "JSON_OBJECT" : "JSON_ARRAY";
        SCOPED_TRACE(name);
        EXPECT_EXIT(
            {
                writer w(4, false);
                json_value v{};
                v.type = type;
                vesk_json_add_value_v1(&w.j, "x", &v);
            },
            testing::ExitedWithCode(1), ": internal error: can't print " + name + "\n");
    }
}

// Pretends the buffer has reached 2 GiB, the most a 32-bit size can double
// to; the state is put back before the buffer is released.
struct full_writer {
    vesk_json j{};
    uint32_t real_size = 0;
    explicit full_writer(bool nomem_fatal, bool compact = false)
    {
        EXPECT_TRUE(vesk_json_init_v1(&j, 4, compact, nomem_fatal));
        real_size = j.size;
        j.size = 0x80000000u;
        j.used = j.size - 1;
    }
    ~full_writer()
    {
        j.size = real_size;
        j.used = 0;
        vesk_json_free_v1(&j);
    }
    full_writer(const full_writer &) = delete;
    full_writer &operator=(const full_writer &) = delete;
};

TEST(JsonWriter, SizePast32BitsFailsLikeAnAllocation)
{
    full_writer f(false);
    const json_value one = num(1);
    EXPECT_FALSE(vesk_json_add_value_v1(&f.j, "a", &one));
    EXPECT_FALSE(vesk_json_open_object_v1(&f.j, nullptr));
    EXPECT_EQ(f.j.size, 0x80000000u);
    EXPECT_EQ(f.j.used, 0x7fffffffu);

    // Every other operation reports the failure too, in either layout.
    struct failing_case {
        const char *desc;
        bool (*op)(vesk_json *);
    };
    const failing_case cases[] = {
        {"close object", [](vesk_json *j) { return vesk_json_close_object_v1(j); }},
        {"close array", [](vesk_json *j) { return vesk_json_close_array_v1(j); }},
        {"add value",
         [](vesk_json *j) {
             const json_value v = num(1);
             return vesk_json_add_value_v1(j, "a", &v);
         }},
    };
    for (bool compact : {false, true}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.desc) + (compact ? ", compact" : ", indented"));
            full_writer w(false, compact);
            EXPECT_FALSE(c.op(&w.j));
            EXPECT_EQ(w.j.size, 0x80000000u);
            EXPECT_EQ(w.j.used, 0x7fffffffu);
        }
    }
}

// What an operation may write at most is reckoned in 64 bits.  With the
// buffer at its 2 GiB limit and an indent of INT_MAX, a line break alone is
// 2 GiB: used plus that passes 32 bits, and in the 32-bit size_t of a
// 32-bit system would wrap to a few bytes that "fit", and the piece would
// be written far past the buffer.  Each operation must fail instead, with
// nothing written.
TEST(JsonWriter, LongestPiecesReckonedPast32Bits)
{
    struct op_case {
        const char *desc;
        bool (*op)(vesk_json *);
    };
    static const json_value one = num(1);
    const op_case cases[] = {
        {"value", [](vesk_json *j) { return vesk_json_add_value_v1(j, "a", &one); }},
        {"value in braces", [](vesk_json *j) { return vesk_json_add_value_in_braces_v1(j, "a", &one); }},
        {"object", [](vesk_json *j) { return vesk_json_open_object_v1(j, "b"); }},
        {"array", [](vesk_json *j) { return vesk_json_open_array_v1(j, nullptr); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.desc);
        full_writer f(false);
        f.j.indent_level = INT_MAX;
        EXPECT_FALSE(c.op(&f.j));
        EXPECT_EQ(f.j.size, 0x80000000u);
        EXPECT_EQ(f.j.used, 0x7fffffffu);
        EXPECT_EQ(f.j.indent_level, INT_MAX);
    }
}

TEST_F(JsonWriterDeathTest, SizePast32BitsIsFatalWhenAskedFor)
{
    EXPECT_EXIT(
        {
            full_writer f(true);
            vesk_json_close_array_v1(&f.j);
        },
        testing::ExitedWithCode(1), ": json_expand_buf: unable to allocate memory\n");
}

} // namespace
