// The JSON writer: layouts, escapes, number limits, growth and the fatal
// paths.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include <vesk/json.h>

namespace {

// Value-initialising first leaves every other member of the value zero, so only the type and the
// number are set.
json_value num(int64_t n)
{
    json_value v{};
    v.type = JSON_NUMBER;
    v.u.number = n;
    return v;
}

// The value keeps the pointer s, not a copy of the text, so the caller's string must live until
// the value has been written.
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
    // The fourth argument is false, so a failed growth makes the calls return false rather than
    // ending the process.
    writer(int indent, bool compact) { EXPECT_TRUE(vesk_json_init_v1(&j, indent, compact, false)); }
    ~writer() { vesk_json_free_v1(&j); }
    writer(const writer &) = delete;
    writer &operator=(const writer &) = delete;
    // The text is taken as exactly get_len bytes rather than up to the first NUL, so the length
    // the writer reports is checked as well.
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
    // A null name writes a bare element, which is how the array's items come out as plain "1," and
    // "2" lines.
    EXPECT_TRUE(vesk_json_add_value_v1(j, nullptr, &one));
    EXPECT_TRUE(vesk_json_add_value_v1(j, nullptr, &two));
    EXPECT_TRUE(vesk_json_close_array_v1(j));
}

TEST(JsonWriter, IndentedAndCompactLayouts)
{
    // An empty writer already holds a terminated empty buffer, so get_buf can be read before
    // anything is added.
    writer w(4, false);
    EXPECT_EQ(vesk_json_get_len_v1(&w.j), 0u);
    EXPECT_STREQ(vesk_json_get_buf_v1(&w.j), "");
    write_example(&w.j);
    // The writer adds no outer braces, and the first item starts on a new line indented one step,
    // because the level begins at the indent.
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
    // Compact mode drops the line breaks, the indentation and the space after each colon, but
    // keeps the commas.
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
    // An empty container still closes on its own line at its opening's indent, the item after it
    // gets a comma, and an unnamed array opens with a bare "[".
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
    // The writer has no type numbered 42, so the name and ": " are written with no value after
    // them, and the call still reports success.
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
    // Only the quote, the backslash, tab and \b\f\n\r are escaped; other control bytes, bytes
    // above 0x7f, DEL and '/' pass through as they are.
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
        // Names go through the same escaping as values; compact mode writes the quoted name, then
        // ":[".
        EXPECT_EQ(named.text(), std::string(c.out) + ":[");
    }
}

TEST(JsonWriter, ValuesInBraces)
{
    const json_value one = num(1);
    writer w(4, false);
    EXPECT_TRUE(vesk_json_add_value_in_braces_v1(&w.j, "n", &one));
    EXPECT_TRUE(vesk_json_add_value_in_braces_v1(&w.j, nullptr, &one));
    // Indented mode puts a space inside each brace; a nameless value sits alone between them.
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
    // The level starts at one step, to match the writer's first line.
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
        // Every item after the first in a container is preceded by a comma.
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
        // The first child of a new array takes no comma.
        comma = false;
    }
    void close()
    {
        level -= step;
        new_line();
        text += "]";
        // Once an array is closed it counts as an item, so its next sibling needs a comma.
        comma = true;
    }
};

TEST(JsonWriter, GrowsPastItsFirstBufferKeepingAllText)
{
    // Random names and values, many with escapes, long enough to cross the
    // 64 KiB boundary and several doublings at every kind of offset.
    std::mt19937 rng(12345);
    auto random_text = [&rng](size_t max_len) {
        // sizeof minus one leaves out the terminating NUL, so it is never picked.
        static const char alphabet[] = "abcxyz/ \t\n\"\\";
        // Lengths run from 0 to max_len - 1, so empty names and values come up too.
        std::string s(rng() % max_len, 'a');
        for (char &ch : s)
            ch = alphabet[rng() % (sizeof(alphabet) - 1)];
        return s;
    };
    writer w(4, false);
    model m(4);
    int depth = 0;
    while (m.text.size() < 600000) {
        const unsigned op = rng() % 10;
        // Nesting is capped at five, a close is only drawn when an array is open, and op 2 gives
        // values of up to 4999 bytes.
        if (op == 0 && depth < 5) {
            const std::string name = random_text(20);
            EXPECT_TRUE(vesk_json_open_array_v1(&w.j, name.c_str()));
            m.open(name);
            depth++;
        } else if (op == 1 && depth > 0) {
            EXPECT_TRUE(vesk_json_close_array_v1(&w.j));
            m.close();
            depth--;
        } else {
            const std::string name = random_text(30);
            const std::string value = random_text(op == 2 ? 5000 : 200);
            const json_value v = str(value.c_str());
            EXPECT_TRUE(vesk_json_add_value_v1(&w.j, name.c_str(), &v));
            m.add(name, value);
        }
    }
    ASSERT_EQ(w.text(), m.text);
    EXPECT_EQ(w.j.size, 1048576u);
    // Growing keeps the buffer NUL-terminated just after the used bytes.
    EXPECT_EQ(w.j.buf[w.j.used], '\0');
}

TEST(JsonWriter, FreeZeroesTheState)
{
    // j starts uninitialised, so init must set each field that is checked below.
    vesk_json j;
    ASSERT_TRUE(vesk_json_init_v1(&j, 2, false, false));
    // The first buffer is 64 KiB, and indent_level starts equal to the indent step.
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

using JsonWriterDeathTest = testing::Test;

TEST_F(JsonWriterDeathTest, ObjectsAndArraysAreNoScalars)
{
    // Each case runs in a child process, which must exit with code 1 and the internal-error
    // message naming the type.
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
    // The true size is kept so that the destructor can put the state back before free_v1 releases
    // the real 64 KiB buffer.
    uint32_t real_size = 0;
    explicit full_writer(bool nomem_fatal)
    {
        EXPECT_TRUE(vesk_json_init_v1(&j, 4, false, nomem_fatal));
        real_size = j.size;
        j.size = 0x80000000u;
        // With used at size - 1 there is room only for the terminator, and doubling 0x80000000
        // would give 0x100000000, which no 32-bit size can hold.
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
    // Neither failed call changes size or used.
    EXPECT_EQ(f.j.size, 0x80000000u);
    EXPECT_EQ(f.j.used, 0x7fffffffu);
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
    // It is static so that the capture-free lambdas, which must convert to plain function
    // pointers, can still refer to it.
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
        // used 2147483647 plus a line break of 1 + 2147483647 bytes is already 4294967295, the
        // largest 32-bit value, before any name or value is counted.
        f.j.indent_level = INT_MAX;
        EXPECT_FALSE(c.op(&f.j));
        EXPECT_EQ(f.j.size, 0x80000000u);
        EXPECT_EQ(f.j.used, 0x7fffffffu);
        // A failed open must not have stepped the indent level either.
        EXPECT_EQ(f.j.indent_level, INT_MAX);
    }
}

TEST_F(JsonWriterDeathTest, SizePast32BitsIsFatalWhenAskedFor)
{
    // With nomem_fatal set, the growth that close_array needs for its line break and bracket ends
    // the process with code 1 and the json_expand_buf message.
    EXPECT_EXIT(
        {
            full_writer f(true);
            vesk_json_close_array_v1(&f.j);
        },
        testing::ExitedWithCode(1), ": json_expand_buf: unable to allocate memory\n");
}

} // namespace
