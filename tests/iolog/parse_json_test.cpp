// SPDX-License-Identifier: MIT
// The I/O-log JSON parser: the trees it builds, every syntax error with its
// exact location, and the tree helpers.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include <vesk/debug.h>
#include <vesk/iolog.h>

#include "iolog/parse_json.hpp"
#include "debug_capture.hpp"
#include "test_support.hpp"

using vesk::test::stderr_capture;
using vesk::test::temp_input;
using vesk::test::warning;
using namespace std::string_literals;

namespace {

// The tree as one line: names, values and, after '@', each item's line.
std::string dump(const json_container *c);

std::string dump_item(const json_item *item)
{
    std::string out;
    if (item->name != nullptr)
        out += std::string(item->name) + "=";
    switch (item->type) {
    case JSON_STRING:
        // The text is printed between quotes without escaping it again, so expected trees hold the
        // decoded bytes; an escaped quote shows up as a bare quote.
        out += "\"" + std::string(item->u.string) + "\"";
        break;
    case JSON_NUMBER:
        out += std::to_string(item->u.number);
        break;
    case JSON_BOOL:
        out += item->u.boolean ? "true" : "false";
        break;
    case JSON_NULL:
        out += "null";
        break;
    case JSON_OBJECT:
        out += "{" + dump(&item->u.child) + "}";
        break;
    case JSON_ARRAY:
        out += "[" + dump(&item->u.child) + "]";
        break;
    // An unknown type prints as "?" so that a broken type shows in the compared string instead of
    // being skipped.
    default:
        out += "?";
        break;
    }
    return out + "@" + std::to_string(item->lineno);
}

// Joins the items of one container with commas, in list order, and checks the list's links on the
// way, so every dumped tree also proves its links consistent.
std::string dump(const json_container *c)
{
    std::string out;
    for (const json_item *item = c->items.first; item != nullptr; item = item->next) {
        if (!out.empty())
            out += ",";
        out += dump_item(item);
        // For each item, next is null exactly when last holds the address of that item's next
        // field. With two items, the first gives false on both sides and the second gives true on
        // both sides.
        EXPECT_EQ(item->next == nullptr, c->items.last == &item->next);
        if (item->type == JSON_OBJECT || item->type == JSON_ARRAY) {
            // A container item's child container must point back to that item as its parent.
            EXPECT_EQ(item->u.child.parent, item);
        }
    }
    return out;
}

// Holds the parser's return value, the dumped tree and whatever the parse wrote to stderr.
struct parse_result {
    bool ok;
    std::string tree;
    std::string err;
};

// Parses text as the file "t.in".
parse_result parse(std::string_view text)
{
    // The text goes into a temporary file, because the parser reads from a FILE.
    temp_input in(text);
    json_container root;
    // Filling root with 0xa5 bytes before the call means any field the parser leaves unset holds a
    // garbage pointer, so dump or the checks below would fail; the parser must set root up itself,
    // even when it fails.
    std::memset(&root, 0xa5, sizeof(root)); // the parser must set it up
    stderr_capture cap;
    // "t.in" is only the name that starts each error location.
    const bool ok = iolog_parse_json(in.get(), "t.in", &root);
    // The tree is dumped before it is freed, so a failed parse must leave a tree that dumps as the
    // empty string.
    parse_result r{ok, dump(&root), cap.text()};
    // A failed parse must leave root an empty list: first null and last pointing at first, with no
    // partial tree behind.
    if (!ok) {
        EXPECT_EQ(root.items.first, nullptr);
        EXPECT_EQ(root.items.last, &root.items.first);
    }
    // The first release must put the list back to empty, so the second release finds no items; the
    // check below confirms that.
    free_json_items(&root.items);
    // Releasing again finds nothing.
    free_json_items(&root.items);
    EXPECT_EQ(root.items.first, nullptr);
    return r;
}

// Wraps 1 in the given number of arrays inside member a. For example, nested(2) gives "{\"a\": [[1
// ]]\n}\n". With the object, n arrays make n+1 levels, so nested(63) is 64 levels and nested(64)
// is 65.
std::string nested(int arrays)
{
    return "{\"a\": " + std::string(size_t(arrays), '[') + "1 " + std::string(size_t(arrays), ']') +
           "\n}\n";
}

// Builds the dump expected from nested(n): each array closes with "]@1". For example,
// nested_tree(2) gives "{a=[[1@1]@1]@1}@1".
std::string nested_tree(int arrays)
{
    std::string out = "{a=" + std::string(size_t(arrays), '[') + "1@1";
    for (int i = 0; i < arrays; i++)
        out += "]@1";
    return out + "}@1";
}

// Each case must parse, print nothing to stderr and dump to exactly the tree given.
TEST(ParseJson, BuildsTrees)
{
    struct tree_case {
        const char *desc;
        std::string input;
        std::string tree;
    };
    const tree_case cases[] = {
        {"empty file", "", ""},
        {"blank lines", "\n  \n\t\r\n", ""},
        {"one member spaced", "{\"a\": 1 }\n", "{a=1@1}@1"},
        {"lines of items",
         "{\n  \"s\": \"x\",\n  \"o\": {\n    \"n\": null\n  },\n  \"a\": [ true, false ]\n}\n",
         "{s=\"x\"@2,o={n=null@4}@3,a=[true@6,false@6]@6}@1"},
        {"number before closer on its own line", "{\"a\": [1, 2 ]\n}", "{a=[1@1,2@1]@1}@1"},
        {"literal before blank", "{\"a\": [true ]}", "{a=[true@1]@1}@1"},
        {"trailing commas", "{\"a\": [1, 2, ], \"b\": 3, }", "{a=[1@1,2@1]@1,b=3@1}@1"},
        {"comma after opening", "{, \"a\": 1 }", "{a=1@1}@1"},
        {"comma ending a line", "{\"a\": 1,\n\"b\": 2\n}", "{a=1@1,b=2@2}@1"},
        {"comma starting a line", "{\"a\": 1\n, \"b\": 2\n}", "{a=1@1,b=2@2}@1"},
        {"unnamed array in object", "{ [ 1 ] }", "{[1@1]@1}@1"},
        {"empty containers", "{\"o\": {}, \"a\": [], }", "{o={}@1,a=[]@1}@1"},
        {"64-bit limits", "{\"lo\": -9223372036854775808, \"hi\": 9223372036854775807 }",
         "{lo=-9223372036854775808@1,hi=9223372036854775807@1}@1"},
        // Where a 32-bit long or size_t would cut or refuse the value.
        {"past 32 bits", "{\"a\": [2147483648, -2147483649, 4294967296, -4294967297 ] }",
         "{a=[2147483648@1,-2147483649@1,4294967296@1,-4294967297@1]@1}@1"},
        {"plus sign", "{\"p\": +7 }", "{p=7@1}@1"},
        {"escapes", R"({"e": "\b\f\n\r\t\"\\\/\u00e9\q" })",
         "{e=\"\b\f\n\r\t\"\\/u00e9q\"@1}@1"},
        {"escaped backslash closes", R"({"e": "a\\" })", "{e=\"a\\\"@1}@1"},
        {"escaped quotes before the closing one", R"({"q": "say \"hi\" \\\"" })",
         "{q=\"say \"hi\" \\\"\"@1}@1"},
        {"bytes above 127 kept", "{\"u\": \"caf\xc3\xa9\" }", "{u=\"caf\xc3\xa9\"@1}@1"},
        // Names are texts like any other: not checked for UTF-8, empty
        // allowed, and a name given twice is kept twice, in input order.
        {"byte outside UTF-8 in a name", "{\"\xb9\": \"v\", }", "{\xb9=\"v\"@1}@1"},
        {"empty name", "{\"\": 0 }", "{=0@1}@1"},
        {"same name twice", "{\"a\": \"b\", \"a\": \"c\" }", "{a=\"b\"@1,a=\"c\"@1}@1"},
        // The scan of a line stops at a NUL byte as at the end of a C
        // string: the rest of that line is never looked at.
        {"NUL byte ends the line", "{\"a\": 1 \0 @ ]]\n, \"b\": 2\n}"s, "{a=1@1,b=2@2}@1"},
        {"NUL byte first", "\0{\"a\": 1 }\n"s, ""},
        {"blanks after a name", "{\"a\"  \t: 1 }", "{a=1@1}@1"},
        {"trailing white space cut", "{\"a\": true\v\f\r\n}", "{a=true@1}@1"},
        {"second top-level object after a comma", "{ },\n{ \"b\": 2 }", "{}@1,{b=2@2}@2"},
        {"64 levels", nested(63), nested_tree(63)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.desc);
        // Each case is parsed on its own through parse, which also checks the list links and the
        // double release.
        const parse_result r = parse(c.input);
        EXPECT_TRUE(r.ok) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.tree, c.tree);
    }
}

// Each case must fail, print exactly one warning and leave an empty tree. A location is
// file:line:column, with the line counted from 1 and the column a byte offset from 0. For example,
// in {"a": 1} the 1 stands at byte 6, so the message is "t.in:1:6".
TEST(ParseJson, ReportsErrorsWithTheirLocation)
{
    struct error_case {
        const char *desc;
        std::string input;
        const char *message;
    };
    // A number's text runs on to the next blank or comma, so "1}" is converted as a whole and
    // refused as an invalid value. A glued literal is instead reported at the byte after it, for
    // example column 11 in {"a": [true]}. Input that ends with containers still open is reported
    // with the unmatched-closer messages.
    const error_case cases[] = {
        {"number glued to a brace", "{\"a\": 1}", "t.in:1:6: 1}: invalid value"},
        {"number glued to a bracket", "{\"a\": [1, 2]\n}", "t.in:1:10: 2]: invalid value"},
        {"literal glued to a bracket", "{\"a\": [true]}", "t.in:1:11: parse error"},
        {"literal glued to a brace", "{\"a\": null}", "t.in:1:10: parse error"},
        {"missing separator between members", "{\"a\": 1 \"b\": 2}",
         "t.in:1:13: missing separator between values"},
        {"missing separator after a literal", "{\"a\": [true false ]}",
         "t.in:1:17: missing separator between values"},
        {"missing separator across lines", "{\"a\": [1\n2 ]}",
         "t.in:2:0: missing separator between values"},
        {"missing separator before an opening", "{\"a\": [[ ] [ ]]}",
         "t.in:1:11: missing separator between values"},
        {"second top-level object without comma", "{ }\n{ }",
         "t.in:2:0: missing separator between values"},
        {"object in an array", "{\"a\": [{\"b\": 1 }]}",
         "t.in:1:7: objects must consist of name:value pairs"},
        {"unnamed object in an object", "{\"a\": 1, { }}",
         "t.in:1:9: objects must consist of name:value pairs"},
        {"string at top level", "\"a\"", "t.in:1:0: unexpected string"},
        {"array at top level", "  [ ]", "t.in:1:2: unexpected array"},
        {"number at top level", "1", "t.in:1:0: unexpected number"},
        {"number without a name", "{ 1 }", "t.in:1:2: unexpected number"},
        {"boolean without a name", "{ false }", "t.in:1:2: unexpected boolean"},
        {"null without a name", "{null:null}", "t.in:1:1: unexpected null"},
        {"boolean at top level", "true", "t.in:1:0: unexpected boolean"},
        {"null at top level", "\tnull", "t.in:1:1: unexpected null"},
        // The place of a number is checked before its text is converted.
        {"fraction without a name", "{ 1.5 }", "t.in:1:2: unexpected number"},
        {"misspelt literal", "{\"a\": tru }", "t.in:1:6: parse error"},
        {"literal checked before context", "{ nul }", "t.in:1:2: parse error"},
        {"character that starts no token", "{\"a\": @ }", "t.in:1:6: parse error"},
        {"byte above the closing brace", "{\"a\": ~ }", "t.in:1:6: parse error"},
        {"byte above 127", "{\"a\": \xc3\xa9 }", "t.in:1:6: parse error"},
        {"byte order mark", "\xef\xbb\xbf{ }", "t.in:1:0: parse error"},
        {"name in single quotes", "{'a': 1 }", "t.in:1:1: parse error"},
        {"name without quotes", "{a: 1 }", "t.in:1:1: parse error"},
        {"comment inside", "{\"a\": /* one */ 1 }", "t.in:1:6: parse error"},
        {"comment after the object", "{\"a\": 1 } // one", "t.in:1:10: parse error"},
        {"two commas", "{\"a\": 1,, \"b\": 2 }", "t.in:1:8: parse error"},
        {"missing colon", "{\"a\" 1 }", "t.in:1:5: missing colon after name"},
        {"missing colon at end of line", "{\"a\"\n: 1 }", "t.in:1:4: missing colon after name"},
        {"closer after a name", "{\"a\": }", "t.in:1:6: parse error"},
        {"bracket after a name", "{\"a\":\n]", "t.in:2:0: parse error"},
        {"close brace with nothing open", "}", "t.in:1:0: unmatched close brace"},
        {"extra close brace", "{ }}", "t.in:1:3: unmatched close brace"},
        {"brace closing an array", "{\"a\": [1 }", "t.in:1:9: unmatched close brace"},
        {"close bracket with nothing open", " ]", "t.in:1:1: unmatched close bracket"},
        {"bracket closing an object", "{\"a\": 1 ]", "t.in:1:8: unmatched close bracket"},
        {"array left open", "{\"a\": [1", "t.in:1:8: unmatched close brace"},
        {"two arrays left open", "{\"a\": [[1\n", "t.in:1:9: unmatched close bracket"},
        {"object left open", "{\"a\": 1\n\n", "t.in:2:0: unmatched close brace"},
        {"name without a value at the end", "{\"a\":", "t.in:1:5: unmatched close brace"},
        {"array left open in unnamed array", "{[ [", "t.in:1:4: unmatched close bracket"},
        {"too large", "{\"a\": 9223372036854775808 }",
         "t.in:1:6: 9223372036854775808: value too large"},
        {"too small", "{\"a\": -9223372036854775809 }",
         "t.in:1:6: -9223372036854775809: value too small"},
        {"fraction", "{\"a\": 1.5 }", "t.in:1:6: 1.5: invalid value"},
        {"exponent", "{\"a\": 1e3 }", "t.in:1:6: 1e3: invalid value"},
        {"sign alone", "{\"a\": - }", "t.in:1:6: -: invalid value"},
        {"number text ends at a comma", "{\"a\": 12x, \"b\": 1 }",
         "t.in:1:6: 12x: invalid value"},
        {"error on a later line", "{\n  \"a\": 1,\n  \"b\": @\n}", "t.in:3:7: parse error"},
        {"string not closed", "{\"a\": \"abc\n\"}", "missing double quote in name"},
        {"name not closed", "{\"abc", "missing double quote in name"},
        {"backslash at end of line", "{\"a\": \"abc\\", "missing double quote in name"},
        {"only quote on the line escaped", "{\"a\": \"abc\\\"\n}", "missing double quote in name"},
        {"65 levels", nested(64), "json stack exhausted (max 64 frames)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.desc);
        const parse_result r = parse(c.input);
        EXPECT_FALSE(r.ok);
        // warning builds the exact stderr text expected for one message.
        EXPECT_EQ(r.err, warning(c.message));
        EXPECT_EQ(r.tree, "");
    }
}

// The parser must start where the caller left the stream and count lines from there, and it must
// read a 200000-byte line whole.
TEST(ParseJson, ReadsLongLinesAndFollowsTheStreamPosition)
{
    // A line far longer than any first buffer, after text the caller has
    // already read.
    const std::string value(200000, 'v');
    const std::string text = "skip me\n{\"long\": \"" + value + "\" }\n";
    temp_input in(text);
    char skip[16];
    // The 16-byte buffer holds "skip me\n" entirely, so one fgets call consumes exactly the first
    // line.
    ASSERT_NE(std::fgets(skip, sizeof(skip), in.get()), nullptr);
    json_container root;
    ASSERT_TRUE(iolog_parse_json(in.get(), "t.in", &root));
    const json_item *obj = root.items.first;
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->name, nullptr);
    const json_item *member = obj->u.child.items.first;
    ASSERT_NE(member, nullptr);
    EXPECT_STREQ(member->name, "long");
    EXPECT_EQ(member->u.string, value);
    // The line is 1, not 2, because counting starts where parsing starts.
    EXPECT_EQ(member->lineno, 1u);
    free_json_items(&root.items);
}

// Opening "/" succeeds but reading it fails. The parser must report the error with the file name,
// return false and leave root empty.
TEST(ParseJson, AReadErrorIsNoEndOfInput)
{
    // Reading a directory fails at once; a parse that stopped there must not
    // pass for a complete (empty) document.
    FILE *fp = std::fopen("/", "r");
    ASSERT_NE(fp, nullptr);
    json_container root;
    stderr_capture cap;
    EXPECT_FALSE(iolog_parse_json(fp, "t.in", &root));
    EXPECT_EQ(cap.text(), warning("t.in: Is a directory"));
    EXPECT_EQ(root.items.first, nullptr);
    std::fclose(fp);
}

// Parses "{ "v": <array> }" and hands back the root and the array.
struct array_fixture {
    // The array pointer stays null unless the parse produced the object and its member. Each test
    // asserts on it before use.
    json_container root{};
    json_container *array = nullptr;

    // The path to the array runs from the root's first item (the object), to that object's first
    // member v, to v's child container.
    explicit array_fixture(std::string_view array_text)
    {
        temp_input in("{ \"v\": " + std::string(array_text) + "\n}\n");
        EXPECT_TRUE(iolog_parse_json(in.get(), "t.in", &root));
        if (root.items.first != nullptr && root.items.first->u.child.items.first != nullptr)
            array = &root.items.first->u.child.items.first->u.child;
    }
    // Frees the whole tree, including items whose strings were already moved out.
    ~array_fixture() { free_json_items(&root.items); }
};

// json_array_to_strvec returns a null-terminated vector of the element strings and sets each
// element's string to null. The caller then owns the vector and every string, and the later tree
// release does not free them again.
TEST(ParseJson, ArrayToStrvecMovesTheTexts)
{
    array_fixture f("[ \"a\", \"\", \"c\" ]");
    ASSERT_NE(f.array, nullptr);
    char **vec = json_array_to_strvec(f.array);
    ASSERT_NE(vec, nullptr);
    EXPECT_STREQ(vec[0], "a");
    EXPECT_STREQ(vec[1], "");
    EXPECT_STREQ(vec[2], "c");
    EXPECT_EQ(vec[3], nullptr);
    for (const json_item *item = f.array->items.first; item != nullptr; item = item->next)
        EXPECT_EQ(item->u.string, nullptr);
    for (char **p = vec; *p != nullptr; p++)
        std::free(*p);
    std::free(vec);

    // An empty array still yields a vector, holding only the terminating null.
    array_fixture empty("[ ]");
    ASSERT_NE(empty.array, nullptr);
    vec = json_array_to_strvec(empty.array);
    ASSERT_NE(vec, nullptr);
    EXPECT_EQ(vec[0], nullptr);
    std::free(vec);
}

// A non-string element makes the call return null with a warning naming its type number (2 for a
// number here). The strings before it stay in their items, so the fixture's destructor still frees
// them.
TEST(ParseJson, ArrayToStrvecRefusesOtherTypesAndLeavesItemsAlone)
{
    array_fixture f("[ \"a\", 7, \"c\" ]");
    ASSERT_NE(f.array, nullptr);
    stderr_capture cap;
    EXPECT_EQ(json_array_to_strvec(f.array), nullptr);
    EXPECT_EQ(cap.text(), warning("expected JSON_STRING, got 2"));
    EXPECT_STREQ(f.array->items.first->u.string, "a");
}

TEST(ParseJson, FreeReportsAnInvalidTypeAndFreesTheItem)
{
    // An empty list: first is null and last points at first.
    json_item_list list{nullptr, &list.first};
    // new_json_item takes the name, type and line. The item is then linked by hand: prev holds the
    // address that points to it, and last moves to its next field.
    json_item *item = new_json_item(JSON_STRING, strdup("name"), 3);
    ASSERT_NE(item, nullptr);
    EXPECT_STREQ(item->name, "name");
    EXPECT_EQ(item->lineno, 3u);
    // The type is overwritten after creation so that the release meets a value no item can validly
    // have.
    item->type = 9;
    item->next = nullptr;
    item->prev = list.last;
    *list.last = item;
    list.last = &item->next;
    stderr_capture cap;
    free_json_items(&list); // the sanitizer sees a leak if the item stays
    EXPECT_EQ(cap.text(), warning("free_json_items: internal error, invalid JSON type 9"));
    // Even after the warning, the list must be reset to empty.
    EXPECT_EQ(list.first, nullptr);
    EXPECT_EQ(list.last, &list.first);
}

// JSON_STACK_MAX_FRAMES pushes must succeed (64, as the depth check shows), the first opening an
// object and the rest arrays. Each push returns the new child container that the next push goes
// into.
TEST(ParseJson, StackPushStopsAtItsCapacity)
{
    json_container root{nullptr, {nullptr, &root.items.first}};
    json_stack stack{};
    // The caller sets the stack's capacity; a zeroed stack has none.
    stack.max_frames = JSON_STACK_MAX_FRAMES;
    json_container *cur = &root;
    for (uint32_t i = 0; i < JSON_STACK_MAX_FRAMES; i++) {
        cur = json_stack_push(&stack, cur, i == 0 ? JSON_OBJECT : JSON_ARRAY, nullptr, 1);
        ASSERT_NE(cur, nullptr);
    }
    EXPECT_EQ(stack.depth, 64u);
    // Each frame records the container that was current before its push, so frame 0 is the root.
    EXPECT_EQ(stack.frames[0], &root);
    char *name = strdup("n");
    stderr_capture cap;
    // The refused push must leave the name with the caller and must add no item.
    EXPECT_EQ(json_stack_push(&stack, cur, JSON_ARRAY, name, 1), nullptr);
    EXPECT_EQ(cap.text(), warning("json stack exhausted (max 64 frames)"));
    std::free(name); // still the caller's
    // Releasing the root frees all 64 pushed items through the chain of first items.
    free_json_items(&root.items);
}

TEST(ParseJson, ParseStringMovesPastTheQuoteAndBlanks)
{
    // The line holds an escaped quote, then a space and a tab before the colon.
    char line[] = R"("a\"b" 	: rest)";
    char *cp = line;
    // cp starts on the opening quote. The call returns the decoded text and leaves cp past the
    // closing quote and the blanks after it.
    char *text = json_parse_string(&cp);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "a\"b");
    EXPECT_STREQ(cp, ": rest");
    std::free(text);
}

// A string's end is searched many bytes at a time: its quote, an escape
// pair and the end of the line, at every place in strings as long as
// several steps of the search, decode or fail as a byte at a time would.
TEST(ParseJson, StringEndsWhereverTheyLie)
{
    // Lengths 0 to 40 run from shorter than one step of the search to past two 16-byte steps.
    for (size_t len = 0; len <= 40; len++) {
        SCOPED_TRACE("length " + std::to_string(len));
        const std::string plain(len, 'a');
        EXPECT_EQ(parse("{ \"k\": \"" + plain + "\" }").tree, "{k=\"" + plain + "\"@1}@1");
        // No closing quote: the line ends first, with or without a
        // backslash at its end.
        for (const std::string &open : {plain, plain + "\\"}) {
            const parse_result r = parse("{ \"k\": \"" + open + "\n}\n");
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.err, warning("missing double quote in name"));
        }
        // Either side of each step of 8 and 16 bytes, and the last bytes.
        for (const size_t at : {size_t{0}, size_t{7}, size_t{8}, size_t{15}, size_t{16},
                                size_t{17}, size_t{31}, size_t{32}, len - 2, len - 1}) {
            if (at >= len)
                continue;
            std::string text = plain;
            // Putting backslash-quote in place of one byte makes the text one byte longer. The
            // decoded text has a quote at that same place.
            text.replace(at, 1, "\\\"");
            std::string decoded = plain;
            decoded[at] = '"';
            EXPECT_EQ(parse("{ \"k\": \"" + text + "\" }").tree, "{k=\"" + decoded + "\"@1}@1")
                << "escaped quote at " << at;
            // A NUL byte ends the line where it stands, inside the string.
            std::string nul = plain + "\"";
            nul[at] = '\0';
            const parse_result r = parse("{ \"k\": \"" + nul + " }\n");
            EXPECT_FALSE(r.ok) << "NUL at " << at;
            EXPECT_EQ(r.err, warning("missing double quote in name")) << "NUL at " << at;
        }
    }
}

// A debug instance with one file for util messages up to warn and one for
// util traces.
class debug_files {
public:
    // read takes the index of a file in the list given to files_: 0 for util@warn and 1 for
    // util@trace.
    bool registered() const { return files_.registered(); }
    std::string warn() const { return files_.read(0); }
    std::string trace() const { return files_.read(1); }

private:
    vesk::test::debug_files files_{"parse_json_test", {"util@warn", "util@trace"}};
};

// The input uses every kind of value and then fails at the @ on byte 48. The warning must reach
// the warn file with the function appended, and the trace file must show entry into each helper.
// free_json_items shows up because the failed parse frees what it built.
TEST(ParseJson, ErrorsAndStepsReachTheDebugLog)
{
    debug_files logs;
    ASSERT_TRUE(logs.registered());
    const parse_result r = parse("{\"s\": \"x\", \"n\": 1, \"b\": true, \"z\": null, \"a\": [ @");
    EXPECT_EQ(r.err, warning("t.in:1:48: parse error"));
    EXPECT_NE(logs.warn().find("t.in:1:48: parse error @ iolog_parse_json() "), std::string::npos)
        << logs.warn();
    const std::string trace = logs.trace();
    for (const char *step : {"json_insert_str", "json_insert_num", "json_insert_bool",
                             "json_insert_null", "json_stack_push", "new_json_item",
                             "json_parse_string", "free_json_items"}) {
        SCOPED_TRACE(step);
        EXPECT_NE(trace.find(std::string("-> ") + step + " @ :"), std::string::npos);
    }
    // Return traces are checked only for json_insert_num and iolog_parse_json.
    EXPECT_NE(trace.find("<- json_insert_num @ :"), std::string::npos);
    EXPECT_NE(trace.find("<- iolog_parse_json @ :"), std::string::npos);
}

} // namespace

// The memory checkers see the tree's items as they would see one allocation
// each: a use of a released item and a tree nobody points to any more are
// both reported.  Only a build with AddressSanitizer can show it.
#if defined(__SANITIZE_ADDRESS__)
#define PARSE_JSON_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PARSE_JSON_TEST_ASAN 1
#endif
#endif

#ifdef PARSE_JSON_TEST_ASAN
#include <sanitizer/lsan_interface.h>
#endif

namespace {

#ifdef PARSE_JSON_TEST_ASAN

// Overwrites the stack below the caller, where the parse's frames were, so
// that no stale copy of a pointer into the tree keeps it reachable.
[[gnu::noinline]] void scrub_stack()
{
    // volatile keeps the 64 KiB of writes from being dropped. noinline keeps this frame below the
    // caller, over the space the parse's frames used.
    volatile char junk[64 * 1024];
    for (size_t i = 0; i < sizeof(junk); i++)
        junk[i] = 0;
}

// Parses text into a tree and forgets it; many items, so that it spans
// several slabs.
[[gnu::noinline]] bool parse_and_drop(const std::string &text)
{
    temp_input in(text);
    json_container root;
    // A failed parse returns false, so the caller never runs a leak check without a tree.
    if (!iolog_parse_json(in.get(), "t.in", &root))
        return false;
    // Zeroing root erases the last pointers to the tree, so nothing reachable points at it.
    std::memset(static_cast<void *>(&root), 0, sizeof(root));
    return true;
}
#endif

// Freeing the array's items while the object stays alive leaves their memory in a slab that is
// still allocated. The read inside EXPECT_DEATH, which gtest runs in a child process, must abort
// with the use-after-poison report.
TEST(ParseJson, AddressSanitizerSeesAReleasedItemUsed)
{
#ifndef PARSE_JSON_TEST_ASAN
    GTEST_SKIP() << "needs a build with AddressSanitizer (the test preset)";
#else
    // The array's items are released while the object around them lives
    // on, so their slab is still allocated: only its poisoning can tell.
    temp_input in("{ \"a\": [ \"x\", \"y\" ],\n\"b\": 1 }\n");
    json_container root;
    ASSERT_TRUE(iolog_parse_json(in.get(), "t.in", &root));
    json_item *array = root.items.first->u.child.items.first;
    const json_item *element = array->u.child.items.first;
    free_json_items(&array->u.child.items);
    EXPECT_DEATH(
        {
            const volatile int type = element->type;
            static_cast<void>(type);
        },
        "AddressSanitizer: use-after-poison");
    // The rest of the tree is freed; the array's items are already gone from its list.
    free_json_items(&root.items);
#endif
}

TEST(ParseJson, LeakSanitizerSeesATreeLeaked)
{
#ifndef PARSE_JSON_TEST_ASAN
    GTEST_SKIP() << "needs a build with AddressSanitizer and its leak checker (the test preset)";
#else
    // With detect_leaks=0 the checker would never report, so the death expectation could not be
    // met.
    const char *options = std::getenv("ASAN_OPTIONS");
    if (options != nullptr && std::strstr(options, "detect_leaks=0") != nullptr)
        GTEST_SKIP() << "the leak checker is off in ASAN_OPTIONS";
    std::string text = "{ \"env\": [\n";
    // 3000 strings give the tree enough items to span several slabs.
    for (int i = 0; i < 3000; i++)
        text += "\"VAR_" + std::to_string(i) + "=value\",\n";
    text += "] }\n";
    // If parse_and_drop fails, nothing dies and EXPECT_DEATH fails. Otherwise the stack is
    // scrubbed first, so the leak check sees no stale pointer to the tree.
    EXPECT_DEATH(
        {
            if (parse_and_drop(text)) {
                scrub_stack();
                __lsan_do_leak_check();
            }
        },
        "LeakSanitizer: detected memory leaks");
#endif
}

} // namespace
