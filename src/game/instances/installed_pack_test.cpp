// The installed pack record of pack.json: what reads, what is refused, and the form it
// is written in.
#include "game/instances/installed_pack.hpp"

#include <gtest/gtest.h>

#include "game/instances/store.hpp"
#include "support/temp_root.hpp"

namespace varneth::instances {
namespace {

// Each refused text departs from a readable record in one way, so a failure points at one rule.
// The accepted text has its keys out of order and one extra, and must still give the whole of
// `sky`.
TEST(InstalledPack, ReadsWholeRecordsOnly) {
    Installed const sky{"sky", "Sky", "2.0", "ab12", {"glass 1.0", "void 0.3"}};
    struct Case {
        std::string name;
        std::string text;
        bool reads;
    };
    std::vector<Case> cases{
        {"keys in another order, a further key",
         R"({"mods": ["glass 1.0", "void 0.3"], "extra": {"x": [1]}, "sha256": "ab12", "version": "2.0",
             "name": "Sky", "id": "sky"})",
         true},
        {"no sha256", R"({"id": "sky", "name": "Sky", "version": "2.0", "mods": []})", false},
        {"a number for version", R"({"id": "sky", "name": "Sky", "version": 2, "sha256": "", "mods": []})", false},
        {"a string for mods", R"({"id": "sky", "name": "Sky", "version": "2", "sha256": "", "mods": "a"})", false},
        {"a key twice", R"({"id": "sky", "id": "s", "name": "Sky", "version": "2", "sha256": "", "mods": []})", false},
        {"a second value after it", R"({"id": "sky", "name": "Sky", "version": "2", "sha256": "", "mods": []} {})",
         false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto pack = read_installed_pack(c.text);
        EXPECT_EQ(pack.has_value(), c.reads) << (pack ? "" : pack.error());
        // Testing `pack` first keeps a case that wrongly fails from reading a value that isn't
        // there; testing `c.reads` keeps a case that wrongly reads from being compared with `sky`.
        if (pack && c.reads) {
            EXPECT_EQ(*pack, sky);
        }
    }

    // A pack without mods still gets its `mods` key, as an empty list, since the reader would
    // refuse a record without it.
    Installed empty{"pix", "Pix", "1", "cd", {}};
    EXPECT_EQ(installed_pack_json(empty),
              "{\n  \"id\": \"pix\",\n  \"name\": \"Pix\",\n  \"version\": \"1\",\n  \"sha256\": \"cd\",\n  \"mods\": []\n}");
    EXPECT_EQ(read_installed_pack(installed_pack_json(sky)).value(), sky);
}

// Two folders, one with a whole record and one without. The listing passes over the second and
// still succeeds, while reading that folder directly gives the reason.
TEST(InstalledPack, OnlyAFolderWhoseRecordReadsIsAnInstalledPack) {
    testing::TempRoot root;
    std::filesystem::create_directories(root.varneth_home() / "varneth-packs/sky");
    ASSERT_TRUE(save_installed_pack(root.varneth_home() / "varneth-packs/sky", {"sky", "Sky", "2.0", "ab", {}}));
    root.write("varneth/varneth-packs/half/pack.json", R"({"name": "Half", "version": "1", "mods": []})");
    auto packs = list_installed_packs(root.varneth_home()).value();
    ASSERT_EQ(packs.size(), 1u);
    EXPECT_EQ(packs[0].name, "sky");
    EXPECT_EQ(packs[0].display_name, "Sky");
    auto half = read_pack_folder(root.varneth_home() / "varneth-packs/half");
    ASSERT_FALSE(half);
    // The record lacks `sha256` as well, but `id` is read first and the first missing field ends
    // the reading, so only `id` is named.
    EXPECT_EQ(half.error(), (root.varneth_home() / "varneth-packs/half/pack.json").string() + ": missing field `id`");
}

}  // namespace
}  // namespace varneth::instances
