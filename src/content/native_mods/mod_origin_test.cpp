/*
 * Checks that origin records survive a write and a read, that incomplete or ambiguous ones are
 * refused, and that broken files are passed over when a folder is read.
 */
#include "content/native_mods/mod_origin.hpp"

#include <gtest/gtest.h>

#include "support/readable_cases.hpp"
#include "support/temp_root.hpp"

namespace varneth::native_mods {
namespace {

TEST(ModOrigin, Record) {
    // `sha256` is left out on purpose: each case adds its own ending, and the bare text serves as
    // the record with a missing field.
    std::string const required = R"("id": "m", "version": "1", "owner": "o", "repo": "r", "commit": "c")";
    auto origin = read_origin("{" + required + R"(, "sha256": "h"})").value();
    EXPECT_FALSE(origin.tag);
    EXPECT_FALSE(origin.asset);
    EXPECT_EQ(read_origin("{" + required + R"(, "tag": null, "asset": null, "sha256": "h"})").value(), origin);
    // In turn: no `sha256`, `commit` given twice, the array form with its eight values, and the
    // same array one value short.
    testing::expect_readable(read_origin, {
        {"{" + required + "}", false},
        {"{" + required + R"(, "commit": "c", "sha256": "h"})", false},
        {R"(["m", "1", "o", "r", null, "c", "a.zip", "h"])", true},
        {R"(["m", "1", "o", "r", null, "c", "a.zip"])", false},
    });
    // With `tag` set and `asset` absent, the round trip covers a text and a null.
    origin.tag = "v1";
    EXPECT_EQ(read_origin(write_origin(origin)).value(), origin);
}

TEST(ModOrigin, FilesSkipBrokenOnes) {
    testing::TempRoot root;
    root.write("mods/good.origin.json",
               R"({"id": "good", "version": "1", "owner": "o", "repo": "r", "commit": "c", "sha256": "h"})");
    root.write("mods/broken.origin.json", R"({"id": "broken"})");
    std::vector<std::string> ids;
    // A directory is listed in no fixed order; one readable file keeps the expected list
    // independent of it.
    for (auto const& entry : std::filesystem::directory_iterator(root.path() / "mods")) {
        if (auto origin = origin_file(entry)) ids.push_back(origin->id);
    }
    EXPECT_EQ(ids, std::vector<std::string>{"good"});
}

}  // namespace
}  // namespace varneth::native_mods
