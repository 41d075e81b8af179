// How the inventory classes mods: reviewed rows, rules, layers and licence tokens.
#include "content/port/pipeline/mod_classes.hpp"

#include <gtest/gtest.h>

namespace varneth::port::pipeline {
namespace {

using port_pack::Census;

using Words = std::vector<std::string>;

// The sizes are pinned to the built-in table, so adding or removing a row means updating both
// numbers.
TEST(ModClasses, ReviewedTable) {
    EXPECT_EQ(reviewed_mods().size(), 494U);
    auto table = load_reviewed_mods();
    // The loaded rows by id, and the names that give a key of their own.
    EXPECT_EQ(table.size(), 477U);
    // The empty candidate must be skipped, and the capitals and hyphen must not hinder the lookup.
    Words candidates = {"", "Accelerated-Decay", "create"};
    EXPECT_EQ(find_reviewed_mod(table, candidates), (std::pair<std::string, std::string>{"content", "logic"}));
    Words scalable = {"scalable cats force"};
    EXPECT_EQ(find_reviewed_mod(table, scalable)->first, "library");
    Words guess = {"shiny"};
    EXPECT_FALSE(find_reviewed_mod(table, guess));
    EXPECT_FALSE(find_reviewed_mod({}, candidates));
    EXPECT_EQ(normalise_mod_key("Ars Énergistique"), "arsnergistique");
    // Names with letters outside ASCII are found because both sides lose the same bytes: "oωo" is
    // looked up as "oo".
    for (auto const& [name, mod_class] : {std::pair{"Ars Énergistique", "integration"}, std::pair{"oωo", "library"},
                                          std::pair{"Zero CORE 2", "library"}}) {
        SCOPED_TRACE(name);
        // The name comes last, behind an id with no row and an empty string, so the lookup has to
        // go on past both.
        Words by_name = {"unknown_mod", "", name};
        ASSERT_TRUE(find_reviewed_mod(table, by_name));
        EXPECT_EQ(find_reviewed_mod(table, by_name)->first, mod_class);
    }
    // Normalises to "shiny", the key already missed above, so the punctuation opens no second way
    // in.
    Words guessed_name = {"Shiny!"};
    EXPECT_FALSE(find_reviewed_mod(table, guessed_name));
}

TEST(ModClasses, Guesses) {
    Census data;
    data.recipes = 3;
    // Keeps the three recipes and adds one class, so the two censuses differ only in what
    // separates pure data from code.
    Census code = data;
    code.classes = 1;
    // The facts are given in field order: folder, client, server, categories, loaders, census.
    // Several rows satisfy more than one rule and so pin their order: a resource pack marked as a
    // library stays with its folder's rule, and "optimization" listed before "library" still gives
    // a library. The pair with the "datapack" loader shows that an empty census silences the
    // loader rule. A client marked unsupported with no server side stated falls through to
    // unknown.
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
    // "outside" is not a key of the map and is ignored, so only "a" lifts "b".
    EXPECT_EQ(dependency_layers(Depends{{"a", {}}, {"b", {"a", "outside"}}}), (Layers{{"a", 0}, {"b", 1}}));
    // "e" needs only itself and gets 0. Keys are walked in order, so "d" is placed in the second
    // pass and "c" in the third. "a" and "b" wait for each other and end one above the highest
    // layer, 2 + 1 = 3.
    EXPECT_EQ(dependency_layers(Depends{{"a", {"b"}}, {"b", {"a"}}, {"c", {"d"}}, {"d", {"e"}}, {"e", {"e"}}}),
              (Layers{{"a", 3}, {"b", 3}, {"c", 2}, {"d", 1}, {"e", 0}}));
    // Nothing can be placed here, so there is no highest layer to build on and the cycle lands at
    // 0.
    EXPECT_EQ(dependency_layers(Depends{{"a", {"b"}}, {"b", {"a"}}}), (Layers{{"a", 0}, {"b", 0}}));
    // The token is fixed at "gpl". The failing texts each break one condition: no digits after the
    // "v", a letter before the token, a letter after the digits, the wrong case and no run at all.
    for (auto [text, matches] : {std::pair{"gpl", true}, {"gpl3", true}, {"gplv3", true}, {"gnu gpl-3.0", true},
                                 {"gplv", false}, {"lgpl", false}, {"gpl3a", false}, {"GPL", false}, {"", false}}) {
        EXPECT_EQ(licence_token_match(text, "gpl"), matches) << text;
    }
}

}  // namespace
}  // namespace varneth::port::pipeline
