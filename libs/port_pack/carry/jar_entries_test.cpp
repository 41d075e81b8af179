// A jar walked entry by entry: what is dropped, set aside with its reason, or carried
// under its new-layout name, and the entry and jar limits.
#include "port_pack/carry/jar_entries.hpp"

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "support/temp_root.hpp"
#include "support/zip_maker.hpp"

namespace varneth::port_pack::carry {
namespace {

namespace fs = std::filesystem;

// Paths come back relative and with forward slashes, so the expected lists read the same on every
// system. A missing folder gives an empty list, as when a walk set nothing aside.
std::vector<std::string> files_under(fs::path const& folder) {
    std::vector<std::string> files;
    if (!fs::exists(folder)) {
        return files;
    }
    for (auto const& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path().lexically_relative(folder).generic_string());
        }
    }
    // Directory iteration has no fixed order; the expected lists are written sorted.
    std::sort(files.begin(), files.end());
    return files;
}

// The report stands beside the result rather than inside it, so it can be read after a failed walk
// too.
struct Carried {
    CarryReport report;
    Result<void> result;
};

// Packs the entries into a real jar under `root` and walks it into `carry` and `outside`.
// `upgrade` and `carvers` stay unset, so the bytes compared later are those the walk itself
// produced.
Carried walk_jar(fs::path const& root, std::vector<testing::ZipEntry> const& entries) {
    auto jar = root / "mod.jar";
    testing::make_zip_entries(jar, entries);
    auto archive = archives::ZipArchive::open(jar).value();
    JarWalk walk;
    // Must be filled before the walk: with an empty set a rename would never see that its new name
    // is taken.
    walk.names = {archive->names().begin(), archive->names().end()};
    walk.old_layout = uses_old_layout(archive->names());
    walk.own_namespaces = {"m"};
    // Answers no to each recipe it is asked about, which sends the gated recipe outside.
    walk.recipe_loads = [](std::string_view, Json const&) { return false; };
    Carried carried;
    carried.result = sort_jar_entries(*archive, walk, carried.report, RootWriter(root / "carry"), RootWriter(root / "outside"));
    return carried;
}

// One jar holds every outcome at once, because the rename rule depends on which other entries are
// present: `recipes/b.json` and `recipe/b.json` must both survive with their own names.
TEST(JarEntries, Sorting) {
    testing::TempRoot root;
    auto carried = walk_jar(root.path(), {
        {"data/m/recipes/a.json", R"({"type":"minecraft:smelting"})"},
        {"data/m/recipes/b.json", "{}"},
        {"data/m/recipe/b.json", "{}"},
        {"data/m/recipes/c.json", "{}"},
        {"data/m/recipes/", ""},
        {"data/m/loot_tables/x.json", "{}"},
        {"data/m/loot_tables/y.json", "{}"},
        {"data/m/loot_tables/z.json", "{}"},
        {"data/x/../e.json", "{}"},
        {"data/m/a:b.json", "{}"},
        {"assets/m/a\\b.json", "{}"},
        {"assets/m/what?.json", "{}"},
        {"data/other/con.json", "{}"},
        {"pack.mcmeta", "{}"},
        {"com/m/Main.class", "\xCA\xFE\xBA\xBE"},
        {"data/other/recipe/r.json", "{}"},
        {"data/c/tags/item/gems.json", R"({"replace":false,"values":[]})"},
        {"data/m/tags/item/gems.json", R"({"replace":false,"values":[]})"},
        {"assets/m/lang/en_us.json", "\xEF\xBB\xBF{\"a\": \"b\"}"},
        {"assets/m/models/x.json", "{\"a\": 1 // one\n}"},
        {"assets/m/models/broken.json", "\xEF\xBB\xBF{\"a\": "},
        {"assets/m/tool.sh", "#!/bin/sh\necho\n"},
        {"data/m/recipe/gated.json", R"({"neoforge:conditions":[{"type":"neoforge:tag_empty"}]})"},
        {"data/m/worldgen/configured_feature/tree.json", "{}"},
    });
    // Stops the test here on failure, since the lists below mean nothing for a walk that ended
    // early.
    ASSERT_TRUE(carried.result) << carried.result.error();
    // The folder entry, the class, `pack.mcmeta` and the names with `..`, a colon, a backslash,
    // `?` or `con` appear neither here nor in the list of what was set aside.
    EXPECT_EQ(files_under(root.path() / "carry"),
              (std::vector<std::string>{"assets/m/lang/en_us.json", "assets/m/models/x.json", "data/c/tags/item/gems.json",
                                        "data/m/loot_table/x.json", "data/m/loot_table/y.json", "data/m/loot_table/z.json",
                                        "data/m/recipe/a.json", "data/m/recipe/b.json", "data/m/recipe/c.json",
                                        "data/m/recipes/b.json", "data/m/tags/item/gems.json",
                                        "data/m/worldgen/feature/tree.json"}));
    EXPECT_EQ(files_under(root.path() / "outside"),
              (std::vector<std::string>{"assets/m/models/broken.json", "assets/m/tool.sh", "data/m/recipe/gated.json",
                                        "data/other/recipe/r.json"}));
    EXPECT_FALSE(fs::exists(root.path() / "e.json"));
    EXPECT_FALSE(fs::exists(root.path() / "data"));
    // Recipes `a` and `c` and the three loot tables. `recipes/b.json` wasn't renamed, and the move
    // to `worldgen/feature/` isn't counted.
    EXPECT_EQ(carried.report.folders_renamed, 5u);
    EXPECT_EQ(carried.report.copied, 12u);
    EXPECT_EQ(carried.report.recipes_off, std::vector<std::string>{"data/m/recipe/gated.json"});
    // Checked before the lookups below, because indexing with `[]` would itself add a missing key.
    EXPECT_EQ(carried.report.unreadable.size(), 2u);
    EXPECT_EQ(carried.report.unreadable["assets/m/tool.sh"], "assets/m/tool.sh: unsupported executable file in a content mod");
    // The text is six characters long once its byte-order mark is gone, so column 7 is just past
    // its end; the mark is not counted.
    EXPECT_EQ(carried.report.unreadable["assets/m/models/broken.json"],
              "does not parse as JSON: EOF while parsing an object at line 1 column 7");
    // A file of another namespace is set aside without being judged, so it has no reason.
    EXPECT_FALSE(carried.report.unreadable.contains("data/other/recipe/r.json"));

    auto read = [&](std::string const& name) { return base::read_whole_file(root.path() / "carry" / name).value(); };
    // Only the mark is gone; the space after the colon shows that strict JSON isn't printed again.
    EXPECT_EQ(read("assets/m/lang/en_us.json"), "{\"a\": \"b\"}");
    EXPECT_EQ(read("assets/m/models/x.json"), "{\n  \"a\": 1\n}");
    // The shared `c` tag keeps `replace` and its compact form, while the mod's own tag below loses
    // the key and is printed anew.
    EXPECT_EQ(read("data/c/tags/item/gems.json"), R"({"replace":false,"values":[]})");
    EXPECT_EQ(read("data/m/tags/item/gems.json"), "{\n  \"values\": []\n}");
    // What is set aside has lost its byte-order mark as well.
    EXPECT_EQ(base::read_whole_file(root.path() / "outside/assets/m/models/broken.json").value(), "{\"a\": ");
}

TEST(JarEntries, EntryLimit) {
    // 64 times 1,048,576 is 67,108,864 bytes, the largest entry that still passes; the second case
    // adds one space.
    std::string const full(64u << 20, ' ');
    struct Case {
        std::string name;
        std::string bytes;
        std::string failure;
    } cases[] = {
        {"exactly 64 MiB", full, ""},
        {"one byte more", full + " ", "assets/m/big.txt: an entry unpacks to more than 64 MiB: refused"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempRoot root;
        // A `.txt` name keeps the JSON readers out of it, so the size alone decides the outcome.
        auto carried = walk_jar(root.path(), {{"assets/m/big.txt", c.bytes, {}, {}, true}});
        // Success is compared as an empty string, so one check covers both cases. The path in
        // front of the message is put there by sort_jar_entries.
        EXPECT_EQ(carried.result ? "" : carried.result.error(), c.failure);
    }
}

}  // namespace
}  // namespace varneth::port_pack::carry
