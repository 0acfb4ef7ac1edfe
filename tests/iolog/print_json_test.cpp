// SPDX-License-Identifier: MIT
// The walk that writes an item tree back through the JSON writer: every
// type in order with its name, and the two warnings it gives when it cannot
// go on.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>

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

// A writer at the end of what it can hold: its buffer at 2 GiB, the most a
// 32-bit size can double to, with room for only room more bytes, so the
// write that needs more fails as a failed allocation would.  The 2 GiB are
// address space mapped for the purpose; only their last page is touched.
class cornered_writer {
public:
    explicit cornered_writer(uint32_t room)
    {
        vesk_json_init_v1(&j, 4, true, false);
        map_ = mmap(nullptr, SIZE, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (map_ == MAP_FAILED)
            return;
        own_buf_ = j.buf;
        j.buf = static_cast<char *>(map_);
        j.size = SIZE;
        j.used = start_ = SIZE - 1 - room;
        j.buf[j.used] = '\0';
    }
    ~cornered_writer()
    {
        if (map_ != MAP_FAILED) {
            munmap(map_, SIZE);
            j.buf = own_buf_;
            j.size = 65536;
            j.used = 0;
        }
        vesk_json_free_v1(&j);
    }
    cornered_writer(const cornered_writer &) = delete;
    cornered_writer &operator=(const cornered_writer &) = delete;

    bool mapped() const { return map_ != MAP_FAILED; }
    // What was written into the room.
    std::string written() const { return std::string(j.buf + start_, j.used - start_); }

    vesk_json j{};

private:
    static constexpr uint32_t SIZE = 0x80000000u;
    void *map_ = MAP_FAILED;
    char *own_buf_ = nullptr;
    uint32_t start_ = 0;
};

// A writer failure inside a nested object is warned about once, by the walk
// that met it; the enclosing walks return without a word.
TEST(PrintJson, AWriterFailureIsWarnedAboutOnce)
{
    parsed_tree tree(R"({ "o": { "x": 1, "y": 2 }, "b": 3 })");
    ASSERT_TRUE(tree.ok());
    // Room for "o":{"x":1 and not for the comma after it.
    cornered_writer w(10);
    if (!w.mapped())
        GTEST_SKIP() << "cannot map 2 GiB of address space: " << std::strerror(errno);
    bool ok = true;
    const std::string err =
        capture_stderr([&] { ok = json_print_object(&w.j, tree.members()); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(err, std::string(vesk::compat::getprogname()) + ": json_print_object: unable to allocate memory\n");
    EXPECT_EQ(w.written(), R"("o":{"x":1)");
}

} // namespace
