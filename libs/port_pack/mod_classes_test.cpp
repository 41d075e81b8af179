// How the inventory classes mods: reviewed rows, rules, layers, licence tokens, ready
// data-pack mods and the carried ids.
#include "port_pack/mod_classes.hpp"

#include <gtest/gtest.h>

#include "support/temp_root.hpp"

namespace varneth::port_pack {
namespace {

using Words = std::vector<std::string>;

TEST(ModClasses, ReviewedTable) {
    // The row count and the smaller count of the loaded table are both fixed numbers, so a change
    // to the reviewed rows has to be matched here.
    EXPECT_EQ(reviewed_mods().size(), 494U);
    auto table = load_reviewed_mods();
    // The loaded rows by id, and the names that give a key of their own.
    EXPECT_EQ(table.size(), 477U);
    // The leading empty candidate must not end the search. The first half of the pair found is the
    // mod's class.
    Words candidates = {"", "Accelerated-Decay", "create"};
    EXPECT_EQ(find_reviewed_mod(table, candidates), (std::pair<std::string, std::string>{"content", "logic"}));
    Words scalable = {"scalable cats force"};
    EXPECT_EQ(find_reviewed_mod(table, scalable)->first, "library");
    Words guess = {"shiny"};
    EXPECT_FALSE(find_reviewed_mod(table, guess));
    // The same candidates find nothing in an empty table, so the match above comes from the rows
    // passed in.
    EXPECT_FALSE(find_reviewed_mod({}, candidates));
    // The key loses the space and the accented letter, and its capital A becomes small.
    EXPECT_EQ(normalise_mod_key("Ars Énergistique"), "arsnergistique");
    for (auto const& [name, mod_class] : {std::pair{"Ars Énergistique", "integration"}, std::pair{"oωo", "library"},
                                          std::pair{"Zero CORE 2", "library"}}) {
        SCOPED_TRACE(name);
        // The unknown id and the empty text come first, so the match has to come from the name in
        // third place.
        Words by_name = {"unknown_mod", "", name};
        ASSERT_TRUE(find_reviewed_mod(table, by_name));
        EXPECT_EQ(find_reviewed_mod(table, by_name)->first, mod_class);
    }
    Words guessed_name = {"Shiny!"};
    EXPECT_FALSE(find_reviewed_mod(table, guessed_name));
}

TEST(ModClasses, Guesses) {
    Census data;
    data.recipes = 3;
    // The two censuses differ by one class. In the magic rows below, that one class moves the
    // guess from data, told by the jar, to deep, told by the categories.
    Census code = data;
    code.classes = 1;
    // The last word of a guess tells what decided it. A census that is given but empty is not the
    // same as none: the datapack loader gives content without a census and unknown with an empty
    // one. Where two categories meet, food with worldgen stays at data, while food with equipment
    // gives logic.
    struct Case {
        ModFacts facts;
        Guess guess;
    } cases[] = {
        {{"resourcepacks", "", "", {"library"}, {}, {}}, {"other", "data", "kind"}},
        {{"datapacks", "", "", {}, {}, {}}, {"content", "data", "kind"}},
        {{"mods", "", "", {"optimization", "library"}, {}, {}}, {"library", "none", "categories"}},
        {{"mods", "required", "unsupported", {}, {}, {}}, {"client-ui", "client", "sides"}},
        {{"mods", "unsupported", "unsupported", {}, {}, {}}, {"unknown", "none", "unknown"}},
        {{"mods", "unsupported", "", {}, {}, {}}, {"unknown", "none", "unknown"}},
        {{"mods", "unsupported", "optional", {}, {}, {}}, {"server-only", "logic", "sides"}},
        {{"mods", "", "", {"magic"}, {}, data}, {"content", "data", "jar"}},
        {{"mods", "", "", {"magic"}, {}, code}, {"content", "deep", "categories"}},
        {{"mods", "", "", {}, {}, Census{}}, {"unknown", "none", "unknown"}},
        {{"mods", "", "", {}, {"datapack"}, {}}, {"content", "data", "loaders"}},
        {{"mods", "", "", {}, {"datapack"}, Census{}}, {"unknown", "none", "unknown"}},
        {{"mods", "", "", {"food", "worldgen"}, {}, {}}, {"content", "data", "categories"}},
        {{"mods", "", "", {"food", "equipment"}, {}, {}}, {"content", "logic", "categories"}},
        {{"mods", "", "", {"decoration", "technology"}, {}, {}}, {"content", "machines", "categories"}},
        {{"mods", "", "", {"storage", "magic"}, {}, {}}, {"content", "deep", "categories"}},
        {{"mods", "", "", {"utility", "cursed"}, {}, {}}, {"other", "logic", "guess"}},
        {{"mods", "", "", {"cursed"}, {}, {}}, {"unknown", "none", "unknown"}},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(guess_mod_class(c.facts), c.guess) << c.facts.folder << " " << c.guess.mod_class;
    }
}

TEST(ModClasses, LayersAndLicences) {
    using Depends = std::map<std::string, Words>;
    using Layers = std::map<std::string, std::uint64_t>;
    // A dependency that is no key of the map adds no layer, so b stands at 1 because of a alone.
    EXPECT_EQ(dependency_layers(Depends{{"a", {}}, {"b", {"a", "outside"}}}), (Layers{{"a", 0}, {"b", 1}}));
    // e depends on itself and still gets 0, which puts d at 1 and c at 2. The cycle of a and b
    // lands at 3, one above the highest of these; with nothing else in the map, as in the next
    // check, it gets 0.
    EXPECT_EQ(dependency_layers(Depends{{"a", {"b"}}, {"b", {"a"}}, {"c", {"d"}}, {"d", {"e"}}, {"e", {"e"}}}),
              (Layers{{"a", 3}, {"b", 3}, {"c", 2}, {"d", 1}, {"e", 0}}));
    EXPECT_EQ(dependency_layers(Depends{{"a", {"b"}}, {"b", {"a"}}}), (Layers{{"a", 0}, {"b", 0}}));
    // A token may be followed by digits or by v and digits, but a bare v, a trailing letter or a
    // letter in front spoils it. The upper case row fails, so the text must come in lower case.
    for (auto [text, matches] : {std::pair{"gpl", true}, {"gpl3", true}, {"gplv3", true}, {"gnu gpl-3.0", true},
                                 {"gplv", false}, {"lgpl", false}, {"gpl3a", false}, {"GPL", false}, {"", false}}) {
        EXPECT_EQ(licence_token_match(text, "gpl"), matches) << text;
    }
}

TEST(ModClasses, ReadyDataPacksAndCarriedIds) {
    testing::TempRoot root;
    // Builds a row that passes as a ready data pack when it has no classes, so that a check can
    // change one thing and see the answer turn.
    auto row = [](std::string key, std::string mod_class, std::uint64_t classes) {
        Record record;
        record.key = key;
        record.mod_class = std::move(mod_class);
        record.tier = "data";
        record.jar = "/j/" + key + ".jar";
        JarInfo info;
        info.mod_id = key + "_id";
        info.census.classes = classes;
        info.census.pack_mcmeta = true;
        info.census.data_files = 12;
        record.info = info;
        return record;
    };
    auto ready = row("ready", "content", 0);
    EXPECT_TRUE(is_ready_data_pack_mod(ready, "26.3.1"));
    // 26.30 begins with the same characters as 26.3 but is another version, so a plain prefix test
    // would fail here.
    for (auto version : {"26.1", "1.21.1", "26.30"}) {
        EXPECT_FALSE(is_ready_data_pack_mod(ready, version)) << version;
    }
    EXPECT_FALSE(is_ready_data_pack_mod(row("code", "content", 1), "26.3"));

    std::vector<Record> rows = {ready, row("code", "content", 1), row("lib", "library", 1), row("old", "library", 1)};
    rows.push_back(row("nojar", "content", 1));
    // This row has a carry folder but no jar, and its id is missing from both results below.
    rows.back().jar.reset();
    root.write("port/mods/old/carry/x", "");
    root.write("port/mods/nojar/carry/x", "");
    Words extra = {"minecraft"};
    // ready is left out as a finished data pack and lib as a library without a carry folder. old
    // is a library too, but its carry folder brings it in.
    EXPECT_EQ(carried_mod_ids(rows, "26.3", {}, root.path() / "port", extra),
              (Words{"code_id", "old_id", "minecraft"}));
    Words keys = {"lib", "ready"};
    // With keys given, lib comes in by name and code drops out. old stays through its folder, and
    // ready stays out although it is named.
    EXPECT_EQ(carried_mod_ids(rows, "26.3", keys, root.path() / "port", extra), (Words{"lib_id", "old_id", "minecraft"}));
}

}  // namespace
}  // namespace varneth::port_pack
