// The check of one Java mod jar: the loader it was made for, the old layout, what a
// carry report condenses into, and class files that refuse to be read.
#include "content/port/pipeline/java_check.hpp"

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "support/temp_root.hpp"
#include "support/zip_maker.hpp"

namespace varneth::port::pipeline {
namespace {

namespace fs = std::filesystem;
using port_pack::Census;
using port_pack::Check;
using port_pack::FeatureKind;
using port_pack::Verdict;

// Both functions look only at entry names, so plain lists stand in for jars.
TEST(JavaCheck, LoaderAndLayoutFromEntryNames) {
    using Names = std::vector<std::string>;
    // The Forge marker comes first in the list, yet NeoForge wins, because preference follows the
    // function's own order.
    EXPECT_EQ(jar_loader(Names{"META-INF/mods.toml", "META-INF/neoforge.mods.toml"}), "neoforge");
    EXPECT_EQ(jar_loader(Names{"quilt.mod.json"}), "quilt");
    EXPECT_EQ(jar_loader(Names{"a.class"}), "");
    // Two files in old folders against one in a new folder make a majority.
    EXPECT_TRUE(uses_pre_1_21_layout(Names{"data/m/recipes/a.json", "data/m/loot_tables/b.json", "data/m/recipe/c.json"}));
    // One new and one old tag folder tie at 1 to 1, and a tie is not the old layout.
    EXPECT_FALSE(uses_pre_1_21_layout(Names{"data/m/tags/block/a.json", "data/m/tags/items/b.json"}));
    EXPECT_FALSE(uses_pre_1_21_layout(Names{}));
}

TEST(JavaCheck, CarryReportsCondensed) {
    // The report and census are passed as arguments, while features and events are placed in the
    // check beforehand, where `apply_carry_report` looks for them.
    struct Case {
        std::string report;
        Census census;
        std::map<FeatureKind, std::uint64_t> features;
        std::set<std::string> events;
        Verdict verdict;
        std::string summary;
    };
    // In the second case the four recipes are the third port, one more than a Partly summary
    // names. The twelve textures do not count towards the total, so that mod has nothing to port.
    // Three upgraded recipes less five unregistered ones come to 0, not to a wrapped number. Five
    // events show three names and the dots.
    std::vector<Case> cases = {
        {R"({"blocks": {"a": 1}, "items": 3})", {}, {}, {}, Verdict::Works,
         "Content only: 1 block, 3 items, blocks take the closest vanilla block's shape, hardness and sounds port."},
        {R"({"blocks": {"a": 1, "b": 1}, "items": 5, "recipes_upgraded": 4})", {}, {{FeatureKind::Mixin, 1}}, {},
         Verdict::Partly, "2 blocks, 5 items port; not 1 Mixin (a patch to the game's code)."},
        {"{}", Census{.textures = 12}, {}, {}, Verdict::No,
         "Nothing to port: it has no blocks, items, recipes or worldgen."},
        {R"({"recipes_upgraded": 3, "recipes_unregistered": {"a": 1, "b": 1, "c": 1, "d": 1, "e": 1}})", {}, {}, {},
         Verdict::No, "Nothing to port: it has no blocks, items, recipes or worldgen."},
        {"{}", Census{.structures = 2}, {}, {}, Verdict::Works, "Content only:  port."},
        {R"({"items": 1})", {}, {{FeatureKind::Events, 5}}, {"a", "b", "c", "d", "e"}, Verdict::Partly,
         "1 item port; not 5 game events it reacts to (a, b, c, ...)."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.summary);
        Check check{.mod_id = "my-mod"};
        check.code.features = c.features;
        check.code.events = c.events;
        apply_carry_report(check, c.report, c.census);
        EXPECT_EQ(check.verdict, c.verdict);
        EXPECT_EQ(check.summary, c.summary);
        // The hyphen becomes an underscore in every case, whatever the verdict.
        EXPECT_EQ(check.mod_id, "my_mod");
    }
}

TEST(JavaCheck, OldLayoutCarryAndItsFailures) {
    testing::TempRoot root;
    auto old_jar = root.path() / "old.jar";
    // One recipe under the plural folder and none under the singular one: 1 against 0 is enough
    // for the old layout.
    testing::make_zip(old_jar, {{"META-INF/mods.toml", "[[mods]]\nmodId=\"old\"\n"},
                                {"data/old/recipes/a.json", "{}"}});
    auto check = check_java_mod(old_jar, root.path() / "check-old");
    ASSERT_TRUE(check) << check.error();
    EXPECT_EQ(check->loader, "forge");
    EXPECT_EQ(check->summary, "Made for Minecraft 1.20 or older: Varneth ports mods made for 1.21 and later.");
    // Only `apply_carry_report` fills the namespaces, and the old layout returns before it.
    EXPECT_TRUE(check->namespaces.empty());
    EXPECT_TRUE(fs::exists(root.path() / "check-old/check.json"));
    EXPECT_FALSE(fs::exists(root.path() / "check-old/carry"));

    // A class declared at 20 MiB is passed over, and the jar is carried alone into the
    // folder: its id becomes a namespace.
    auto jar = root.path() / "new.jar";
    // The class holds one byte but declares 20 MiB, which is over the cap for a single file, so
    // its refusal is not mistaken for a spent budget.
    testing::make_zip_entries(jar, {{"META-INF/neoforge.mods.toml", "[[mods]]\nmodId=\"new-one\"\n"},
                                    {"Big.class", "x", std::nullopt, 20u << 20},
                                    {"assets/new-one/textures/block/a.png", "png"}});
    auto carried = check_java_mod(jar, root.path() / "check-new");
    ASSERT_TRUE(carried) << carried.error();
    EXPECT_EQ(carried->mod_id, "new_one");
    // Guards the `front()` call below, which is undefined on an empty vector.
    ASSERT_FALSE(carried->namespaces.empty());
    EXPECT_EQ(carried->namespaces.front(), "new_one");
    EXPECT_TRUE(fs::exists(root.path() / "check-new/check.json"));
    // Either output shows that the carry ran; the test does not depend on which of them is left.
    EXPECT_TRUE(fs::exists(root.path() / "check-new/carry-report.json") || fs::exists(root.path() / "check-new/carry"));

    // A mod id the carry refuses: the check says why, and the id stays as written.
    auto bad = root.path() / "bad.jar";
    // The space and capitals make an id the carry will not take, while the metadata itself still
    // reads well enough for the check to begin.
    testing::make_zip(bad, {{"META-INF/neoforge.mods.toml", "[[mods]]\nmodId=\"Bad Mod\"\n"}});
    auto refused = check_java_mod(bad, root.path() / "check-bad");
    ASSERT_TRUE(refused) << refused.error();
    // No verdict is assigned on this path, so this pins the value a fresh record holds.
    EXPECT_EQ(refused->verdict, Verdict::No);
    EXPECT_TRUE(refused->summary.starts_with("Can't be carried over: mod id Bad Mod")) << refused->summary;
    EXPECT_EQ(refused->mod_id, "Bad Mod");

    // No folder can be made under a file: nothing is written.
    root.write("plain", "x");
    // Uses the jar that succeeded above, so the folder is the only thing that can fail.
    auto no_folder = check_java_mod(jar, root.path() / "plain" / "check");
    ASSERT_FALSE(no_folder);
    // The message must lead with the folder's path, not the jar's.
    EXPECT_TRUE(no_folder.error().starts_with((root.path() / "plain" / "check").string() + ": ")) << no_folder.error();
}

}  // namespace
}  // namespace varneth::port::pipeline
