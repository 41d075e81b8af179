// Listing the data packs of an instance's worlds.
#include "game/datapacks/datapacks.hpp"

#include <gtest/gtest.h>

#include "support/temp_root.hpp"

namespace varneth::datapacks {
namespace {

TEST(Datapacks, ListsPacksWithTheirSwitch) {
    testing::TempRoot root;
    auto home = root.path() / "home";
    // An empty archive is enough, since listing never opens a pack.
    root.write("home/saves/A/datapacks/b.zip", "");
    root.write("home/saves/A/datapacks/a/pack.mcmeta", "{}");
    root.write("home/saves/A/datapacks.json", R"({"disabled":["b.zip"]})");
    // Makes world B exist without a `datapacks` folder, which must give an empty list and not an
    // error.
    root.write("home/saves/B/level.dat", "");
    auto packs = list_datapacks(home, "A");
    ASSERT_TRUE(packs.has_value()) << packs.error();
    // "a" comes first although it was written second, and the folder pack counts as much as the
    // archive.
    EXPECT_EQ(*packs, (std::vector<DatapackEntry>{{"a", home / "saves/A/datapacks/a", true},
                                                  {"b.zip", home / "saves/A/datapacks/b.zip", false}}));
    EXPECT_TRUE(list_datapacks(home, "B").value().empty());
    EXPECT_FALSE(list_datapacks(home, "../A").has_value());

    // Unlike a missing `datapacks` folder, a missing world fails, and the error names its path.
    auto failed = list_datapacks(home, "Gone");
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), (home / "saves/Gone").string() + ": No such file or directory");
}

}  // namespace
}  // namespace varneth::datapacks
