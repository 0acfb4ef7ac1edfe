// SPDX-License-Identifier: MIT
// The walk that writes an item tree back through the JSON writer: every
// type in order with its name, the hook after each item at every depth, and
// the two warnings it gives when it cannot go on.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vesk/iolog.h>
#include <vesk/json.h>

#include "test_support.hpp"
#include "util/compat.hpp"

namespace {

using vesk::test::capture_stderr;

// A tree parsed from text, released with the fixture.
class parsed_tree {
public:
    explicit parsed_tree(const std::string &text)
    {
        std::FILE *fp = std::tmpfile();
        std::fwrite(text.data(), 1, text.size(), fp);
        std::rewind(fp);
        ok_ = iolog_parse_json(fp, "tree.json", &root_);
        std::fclose(fp);
    }
    ~parsed_tree()
    {
        if (ok_)
            free_json_items(&root_.items);
    }
    parsed_tree(const parsed_tree &) = delete;
    parsed_tree &operator=(const parsed_tree &) = delete;

    bool ok() const { return ok_; }
    // The members of the top-level object.
    json_container *members() { return &root_.items.first->u.child; }

private:
    json_container root_{};
    bool ok_ = false;
};

// A writer released with the fixture.
struct writer {
    vesk_json j{};
    explicit writer(bool compact = false) { vesk_json_init_v1(&j, 4, compact, false); }
    ~writer() { vesk_json_free_v1(&j); }
    writer(const writer &) = delete;
    writer &operator=(const writer &) = delete;
    std::string text() { return vesk_json_get_buf_v1(&j); }
};

const char *const every_type = R"({
    "s": "a\tb",
    "n": -9223372036854775808,
    "t": true,
    "z": null,
    "o": { "inner": [ 1, "two", false, [] ], "eo": {} },
    "e": []
})";

TEST(PrintJson, WritesEveryTypeInOrderWithItsName)
{
    parsed_tree tree(every_type);
    ASSERT_TRUE(tree.ok());
    writer w;
    EXPECT_TRUE(json_print_object(&w.j, tree.members()));
    EXPECT_EQ(w.text(), "\n"
                        "    \"s\": \"a\\tb\",\n"
                        "    \"n\": -9223372036854775808,\n"
                        "    \"t\": true,\n"
                        "    \"z\": null,\n"
                        "    \"o\": {\n"
                        "        \"inner\": [\n"
                        "            1,\n"
                        "            \"two\",\n"
                        "            false,\n"
                        "            [\n"
                        "            ]\n"
                        "        ],\n"
                        "        \"eo\": {\n"
                        "        }\n"
                        "    },\n"
                        "    \"e\": [\n"
                        "    ]");

    writer compact(true);
    EXPECT_TRUE(json_print_object(&compact.j, tree.members()));
    EXPECT_EQ(compact.text(), R"("s":"a\tb","n":-9223372036854775808,"t":true,"z":null,)"
                              R"("o":{"inner":[1,"two",false,[]],"eo":{}},"e":[])");
}

// The hook sees the text as it stands after each item, innermost first.
TEST(PrintJson, HookRunsAfterEveryItemAtEveryDepth)
{
    parsed_tree tree(R"({ "a": 1, "o": { "b": [ 2 ] }, "c": 3 })");
    ASSERT_TRUE(tree.ok());
    writer w(true);
    std::vector<std::string> seen;
    auto record = [](vesk_json *j, void *closure) {
        static_cast<std::vector<std::string> *>(closure)->push_back(vesk_json_get_buf_v1(j));
    };
    EXPECT_TRUE(json_print_object_hooked(&w.j, tree.members(), record, &seen));
    const std::vector<std::string> want = {
        R"("a":1)",
        R"("a":1,"o":{"b":[2)",
        R"("a":1,"o":{"b":[2])",
        R"("a":1,"o":{"b":[2]})",
        R"("a":1,"o":{"b":[2]},"c":3)",
    };
    EXPECT_EQ(seen, want);
    // No hook is the plain walk.
    writer plain(true);
    EXPECT_TRUE(json_print_object_hooked(&plain.j, tree.members(), nullptr, nullptr));
    EXPECT_EQ(plain.text(), want.back());
}

TEST(PrintJson, AnItemTheWriterCannotTakeStopsTheWalk)
{
    parsed_tree tree(R"({ "a": 1, "o": { "id": 2, "after": 3 }, "b": 4 })");
    ASSERT_TRUE(tree.ok());
    // The parser never makes an id; the walk must not pass one on.
    json_item *id = tree.members()->items.first->next->u.child.items.first;
    id->type = JSON_ID;
    writer w(true);
    bool ok = true;
    EXPECT_EQ(capture_stderr([&] { ok = json_print_object(&w.j, tree.members()); }),
              std::string(vesk::compat::getprogname()) + ": unsupported JSON type 1\n");
    EXPECT_FALSE(ok);
    EXPECT_EQ(w.text(), R"("a":1,"o":{)");
}

// A writer whose buffer cannot grow (as past the 32-bit size), made full
// after the first item inside the nested object: the next write fails and
// is warned about once, by the walk that met it.
TEST(PrintJson, AWriterFailureIsWarnedAboutOnce)
{
    parsed_tree tree(R"({ "o": { "x": 1, "y": 2 }, "b": 3 })");
    ASSERT_TRUE(tree.ok());
    writer w(true);
    struct fill_state {
        int items = 0;
        uint32_t real_size = 0;
    } state;
    auto fill_after_first = [](vesk_json *j, void *closure) {
        auto *st = static_cast<fill_state *>(closure);
        if (st->items++ == 0) {
            st->real_size = j->size;
            j->size = 0x80000000u;
            j->used = 0x7fffffffu;
        }
    };
    bool ok = true;
    const std::string err = capture_stderr(
        [&] { ok = json_print_object_hooked(&w.j, tree.members(), fill_after_first, &state); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(err, std::string(vesk::compat::getprogname()) + ": json_print_object: unable to allocate memory\n");
    EXPECT_EQ(state.items, 1) << "the walk went on after the failure";
    w.j.size = state.real_size;
    w.j.used = 0;
}

} // namespace
