// Reading a Modrinth pack's index out of its archive.
#include "content/mod_browser/mrpack_index.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "archives/zip_archive.hpp"
#include "support/temp_root.hpp"
#include "support/zip_maker.hpp"

namespace varneth::mod_browser {
namespace {

// Writes a small archive for each case, opens it and checks what `read_mrpack_index` makes of it.
// The `result` field has two meanings: the pack's name when the read succeeds, the start of the
// error when it fails. Matching only the start lets the trailing text case leave the JSON parser's
// own wording open.
TEST(MrpackIndex, OneObjectAtTheRootOrASentence) {
    testing::TempRoot root;
    struct Case {
        std::string name;
        std::vector<std::pair<std::string, std::string>> entries;
        std::string result;
    } cases[] = {
        {"index", {{"modrinth.index.json", R"({"name":"P","dependencies":{"minecraft":"1.21"}})"}}, "P"},
        {"in a subfolder", {{"pack/modrinth.index.json", "{}"}}, "It has no modrinth.index.json: not a .mrpack."},
        {"trailing text", {{"modrinth.index.json", "{} x"}}, "modrinth.index.json: "},
        {"an array", {{"modrinth.index.json", "[]"}}, "modrinth.index.json: invalid type: sequence, expected a JSON object"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto path = root.path() / (c.name + ".mrpack");
        testing::make_zip(path, c.entries);
        auto archive = archives::ZipArchive::open(path).value();
        auto index = read_mrpack_index(*archive);
        if (index) {
            EXPECT_EQ((*index)["name"], c.result);
            // "dependencies" sorts before "name", so this fails if the index is ever read into an
            // object that sorts its keys.
            EXPECT_EQ(index->begin().key(), "name");
        } else {
            EXPECT_TRUE(index.error().starts_with(c.result)) << index.error();
        }
    }
}

}  // namespace
}  // namespace varneth::mod_browser
