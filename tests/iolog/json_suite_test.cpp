// SPDX-License-Identifier: MIT
// The public JSON parsing test suite through the I/O-log parser and the
// writer: every file is handled cleanly (the sanitizers watch), what the
// dialect accepts prints and parses back to the same text, and a table of
// files shows the dialect's verdicts.  The suite is not part of this
// repository: the build names a checkout's test_parsing folder in
// VESK_JSON_TEST_SUITE_DIR (cmake/json_test_suite.cmake), and without one
// these tests skip.  parse_json_test covers the same verdicts with cases
// of our own.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vesk/iolog.h>
#include <vesk/json.h>

#include "test_support.hpp"

using vesk::test::stderr_capture;
using vesk::test::temp_input;
using vesk::test::warning;

namespace {

const std::filesystem::path suite_dir = VESK_JSON_TEST_SUITE_DIR;

// Both tests need the suite; a folder that was named but holds nothing
// fails below instead of skipping.
class JsonSuite : public testing::Test {
  protected:
    void SetUp() override
    {
        if (suite_dir.empty())
            GTEST_SKIP() << "the public JSON parsing test suite is not part of this repository; "
                            "to run this test, check out https://github.com/nst/JSONTestSuite and "
                            "set VESK_JSON_TEST_SUITE_DIR (in the environment, or as a CMake "
                            "cache variable) to the absolute path of its test_parsing folder, "
                            "then configure again";
    }
};

struct outcome {
    bool ok = false;
    std::string err;     // what the parser reported
    std::string printed; // the top-level object's members as the writer wrote them
};

outcome run(FILE *fp, const std::string &name)
{
    outcome o;
    json_container root;
    {
        stderr_capture cap;
        o.ok = iolog_parse_json(fp, name.c_str(), &root);
        o.err = cap.text();
    }
    if (o.ok && root.items.first != nullptr) {
        EXPECT_EQ(root.items.first->type, JSON_OBJECT);
        vesk_json j;
        EXPECT_TRUE(vesk_json_init_v1(&j, 4, false, false));
        EXPECT_TRUE(json_print_object(&j, &root.items.first->u.child));
        o.printed.assign(vesk_json_get_buf_v1(&j), vesk_json_get_len_v1(&j));
        vesk_json_free_v1(&j);
    }
    free_json_items(&root.items);
    return o;
}

outcome run_file(const std::string &file)
{
    FILE *fp = std::fopen((suite_dir / file).c_str(), "r");
    EXPECT_NE(fp, nullptr) << file;
    if (fp == nullptr)
        return {};
    outcome o = run(fp, file);
    std::fclose(fp);
    return o;
}

std::vector<std::string> suite_files()
{
    std::vector<std::string> files;
    for (const auto &entry : std::filesystem::directory_iterator(suite_dir)) {
        if (entry.path().extension() == ".json")
            files.push_back(entry.path().filename().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST_F(JsonSuite, EveryFileParsesCleanlyAndAcceptedOnesRoundTrip)
{
    const std::vector<std::string> files = suite_files();
    ASSERT_GT(files.size(), 300u);
    int accepted = 0;
    for (const auto &file : files) {
        SCOPED_TRACE(file);
        const outcome o = run_file(file);
        if (!o.ok) {
            // One report, naming the file when it has a location.
            EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
            continue;
        }
        accepted++;
        EXPECT_EQ(o.err, "");
        // What was printed is a document of the dialect that prints again
        // as the very same text.
        temp_input again("{" + o.printed + "\n}\n");
        const outcome o2 = run(again.get(), "again");
        EXPECT_TRUE(o2.ok) << o2.err;
        EXPECT_EQ(o2.printed, o.printed);
    }
    EXPECT_GT(accepted, 0);
}

TEST_F(JsonSuite, VerdictsOfTheDialect)
{
    struct verdict {
        const char *file;
        const char *report;  // null: accepted
        const char *printed; // when accepted
    };
    const verdict table[] = {
        // Objects of strings, spaced or on lines of their own, are read.
        {"y_object.json", nullptr, "\n    \"asd\": \"sdf\",\n    \"dfg\": \"fgh\""},
        {"y_object_with_newlines.json", nullptr, "\n    \"a\": \"b\""},
        {"y_object_duplicated_key.json", nullptr, "\n    \"a\": \"b\",\n    \"a\": \"c\""},
        {"y_object_simple.json", nullptr, "\n    \"a\": [\n    ]"},
        {"y_object_empty.json", nullptr, ""},
        // Four-digit escapes are no code points: the u stays a letter.
        {"y_object_string_unicode.json", nullptr,
         "\n    \"title\": \"u041fu043eu043bu0442u043eu0440u0430 "
         "u0417u0435u043cu043bu0435u043au043eu043fu0430\""},
        // Trailing commas are part of the dialect.
        {"n_object_trailing_comma.json", nullptr, "\n    \"id\": 0"},
        {"n_object_several_trailing_commas.json", "n_object_several_trailing_commas.json:1:8: "
                                                  "parse error",
         nullptr},
        // Integers only, and a closer glued to a number is part of its text.
        {"y_object_extreme_numbers.json",
         "y_object_extreme_numbers.json:1:9: -1.0e+28: invalid value", nullptr},
        {"y_object_empty_key.json", "y_object_empty_key.json:1:4: 0}: invalid value", nullptr},
        // Only an object may stand at the top.
        {"y_array_empty.json", "y_array_empty.json:1:0: unexpected array", nullptr},
        {"i_structure_500_nested_arrays.json",
         "i_structure_500_nested_arrays.json:1:0: unexpected array", nullptr},
        {"y_structure_lonely_int.json", "y_structure_lonely_int.json:1:0: unexpected number",
         nullptr},
        {"y_structure_lonely_string.json", "y_structure_lonely_string.json:1:0: unexpected string",
         nullptr},
        {"y_structure_lonely_true.json", "y_structure_lonely_true.json:1:0: unexpected boolean",
         nullptr},
        {"y_structure_lonely_null.json", "y_structure_lonely_null.json:1:0: unexpected null",
         nullptr},
        // Names must be strings, with a colon after them.
        {"n_object_repeated_null_null.json", "n_object_repeated_null_null.json:1:1: unexpected null",
         nullptr},
        {"n_object_missing_colon.json",
         "n_object_missing_colon.json:1:5: missing colon after name", nullptr},
        // Text after the object must still be valid.
        {"n_structure_object_followed_by_closing_object.json",
         "n_structure_object_followed_by_closing_object.json:1:2: unmatched close brace", nullptr},
        {"n_object_with_trailing_garbage.json",
         "n_object_with_trailing_garbage.json:1:9: parse error", nullptr},
        // No data at all is an empty document.
        {"n_structure_no_data.json", nullptr, ""},
    };
    for (const auto &v : table) {
        SCOPED_TRACE(v.file);
        const outcome o = run_file(v.file);
        if (v.report == nullptr) {
            EXPECT_TRUE(o.ok) << o.err;
            EXPECT_EQ(o.printed, v.printed);
        } else {
            EXPECT_FALSE(o.ok);
            EXPECT_EQ(o.err, warning(v.report));
        }
    }
}

} // namespace
