/*
 * Table-driven tests for the two build-data readers. Each row pairs a JSON text with one expected
 * string, either "ok" and a count or the exact error, so a single comparison covers success and
 * failure. Layouts are read straight from memory, while internals go through a real file in a
 * temporary folder so that the path prefix is tested too.
 */
#include "mod_package/build_data.hpp"

#include <gtest/gtest.h>

#include "support/temp_root.hpp"

namespace varneth::mod_package {
namespace {

// The row with libraries "b" and "a" lists its faults out of name order. The expected message
// names library a, type S, which is first by name though last in the text.
TEST(Layouts, ReadsFingerprintsInNameOrder) {
    struct Case {
        std::string json;
        std::string expected;
    } cases[] = {
        {"{}", "ok 0"},
        {R"({"lib": {"T": "0123456789abcdef"}})", "ok 1"},
        {R"({"lib": {"T": "0123456789ABCDEF"}})", "layouts.json: lib type T: expected 16 lowercase hex digits"},
        {R"({"lib": {"T": "0123456789abcde"}})", "layouts.json: lib type T: expected 16 lowercase hex digits"},
        {R"({"b": {"T": "x"}, "a": {"U": "y", "S": "z"}})", "layouts.json: a type S: expected 16 lowercase hex digits"},
        {R"({"lib": {"T": 5}})", "layouts.json is malformed: invalid type: integer `5`, expected a string"},
        {"[]", "layouts.json is malformed: invalid type: sequence, expected a map"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.json);
        auto layouts = read_layouts(c.json);
        // The number after "ok" counts libraries, not types.
        EXPECT_EQ(layouts ? "ok " + std::to_string(layouts->size()) : layouts.error(), c.expected);
    }
    // Two bytes of JSON and 1048574 spaces make exactly 1048576 bytes, which still passes. One
    // more space goes over the limit.
    std::string big = "{}" + std::string(k_layouts_limit - 2, ' ');
    EXPECT_TRUE(read_layouts(big));
    EXPECT_EQ(read_layouts(big + " ").error(), "layouts.json: exceeds 1 MiB");
}

// Rows with several faults fix the order of the checks: {"schema": 2} also lacks `build`, yet the
// schema message is expected.
TEST(InternalsFile, ChecksSchemaThenRecords) {
    testing::TempRoot temp;
    struct Case {
        std::string json;
        std::string expected;  // after "{path}: "
    } cases[] = {
        {R"({"schema": 1, "build": {"commit": "c", "x": 1}, "internals": [], "other": 1})", "ok 0"},
        {R"({"schema": 1, "build": {"commit": "c"}, "internals": [
            {"path": "p", "kind": "k", "signature": "s", "hash": "h", "extra": 1},
            ["p", "k", "", "s", "h", true]]})", "ok 2"},
        {R"({"build": {"commit": "c"}, "internals": []})",
         "internals.json has no build-data schema; it was written by an older game build. Fetch this build's SDK again"},
        {R"({"schema": null})",
         "internals.json has no build-data schema; it was written by an older game build. Fetch this build's SDK again"},
        {R"({"schema": 2})",
         "internals.json has build-data schema 2; this program reads schema 1. Use the tool and launcher made for "
         "that game build"},
        {R"({"schema": 1, "internals": []})", "internals.json: missing field `build`"},
        {R"({"schema": 1, "build": {"commit": "c"}})", "internals.json: missing field `internals`"},
        {R"({"schema": 1, "build": {"commit": "c"}, "build": {"commit": "d"}, "internals": []})",
         "internals.json: duplicate field `build`"},
        {R"({"schema": 1, "build": {"commit": "c"}, "internals": {}})",
         "internals.json: invalid type: map, expected a sequence"},
        {R"({"schema": 1, "build": {"commit": "c"}, "internals": [{"path": "p", "signature": "s"}]})",
         "internals.json: missing field `kind`"},
        {R"({"schema": 1, "build": {"commit": "c"}, "internals": [{"path": "p", "kind": "k", "signature": "s"}]})",
         "internals.json: missing field `hash`"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.json);
        auto path = temp.write("internals.json", c.json);
        auto file = load_internals_file(path);
        // The loader puts the path before every error in this table, so it is added to the
        // expected text only when loading failed.
        EXPECT_EQ(file ? "ok " + std::to_string(file->internals.size()) : file.error(),
                  file ? c.expected : path.string() + ": " + c.expected);
    }
}

}  // namespace
}  // namespace varneth::mod_package
