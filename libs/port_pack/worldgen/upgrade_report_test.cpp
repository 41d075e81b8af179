// Block states, spawner entries, colours, type searches, ids, pack paths and the
// writer of upgraded files.
#include "port_pack/worldgen/upgrade_report.hpp"

#include <gtest/gtest.h>

#include "support/worldgen_json.hpp"

namespace varneth::port_pack::worldgen {
namespace {

using testing::J;

// The rows with "weight" and with a "Name" of 5 are near misses that must stay untouched; the
// others cover absent, empty and ill-typed properties and a state deep inside other values.
TEST(UpgradeReport, BlockStates) {
    struct Case {
        char const* before;
        char const* after;
    } cases[] = {
        {R"({"Name":"minecraft:stone"})", R"("minecraft:stone")"},
        {R"({"Name":"minecraft:stone","Properties":{}})", R"("minecraft:stone")"},
        {R"({"Name":"minecraft:stone","Properties":3})", R"("minecraft:stone")"},
        {R"({"Properties":{"axis":"y"},"Name":"minecraft:oak_log"})",
         R"({"id":"minecraft:oak_log","properties":{"axis":"y"}})"},
        {R"({"Name":"minecraft:stone","weight":1})", R"({"Name":"minecraft:stone","weight":1})"},
        {R"({"Name":5})", R"({"Name":5})"},
        {R"({"a":1,"b":[{"x":{"Name":"minecraft:dirt"}}]})", R"({"a":1,"b":[{"x":"minecraft:dirt"}]})"},
    };
    for (auto const& c : cases) {
        auto value = J(c.before);
        upgrade_block_states(value);
        // Texts are compared, so key order counts: "Properties" comes first in one input, yet "id"
        // must come first in its result.
        EXPECT_EQ(value.dump(), J(c.after).dump()) << c.before;
        // The rewritten form has no "Name" key, so a second run finds no old state in it.
        upgrade_block_states(value);
        EXPECT_EQ(value.dump(), J(c.after).dump()) << "twice: " << c.before;
    }
}

// Covers a range, equal counts, counts equal in value but not in type, a lone count, and an entry
// that is no object.
TEST(UpgradeReport, SpawnerEntries) {
    struct Case {
        char const* before;
        char const* after;
    } cases[] = {
        {R"({"type":"a","weight":1,"minCount":1,"maxCount":4})",
         R"({"type":"a","weight":1,"count":{"type":"minecraft:uniform","min_inclusive":1,"max_inclusive":4}})"},
        {R"({"type":"a","minCount":2,"maxCount":2})", R"({"type":"a","count":2})"},
        {R"({"type":"a","minCount":2,"maxCount":2.0})",
         R"({"type":"a","count":{"type":"minecraft:uniform","min_inclusive":2,"max_inclusive":2.0}})"},
        {R"({"type":"a","minCount":2})", R"({"type":"a"})"},
        {R"("x")", R"("x")"},
    };
    for (auto const& c : cases) {
        // Comparing dumps keeps 2 apart from 2.0, which the third row depends on.
        EXPECT_EQ(upgrade_spawner_entry(J(c.before)).dump(), J(c.after).dump()) << c.before;
    }
}

TEST(UpgradeReport, ColoursTypesIdsAndWriting) {
    // 7907327 is 0x78a7ff. The last number exceeds a signed 64-bit integer, so it is copied like
    // the fraction and the string.
    struct Case {
        char const* colour;
        char const* text;
    } colours[] = {{"7907327", R"("#78a7ff")"}, {"0", R"("#000000")"}, {"-1", R"("#ffffff")"},
                   {"16777216", R"("#000000")"}, {"1.5", "1.5"}, {R"("red")", R"("red")"},
                   {"18446744073709551615", "18446744073709551615"}};
    for (auto const& c : colours) EXPECT_EQ(hex_colour(J(c.colour)).dump(), c.text) << c.colour;

    // The type is found through a list and two objects, with or without "minecraft:"; another
    // namespace does not match, nor does a bare string that merely spells the type.
    EXPECT_TRUE(contains_type(J(R"([{"a":{"b":[{"type":"minecraft:interpolated"}]}}])"), "interpolated"));
    EXPECT_TRUE(contains_type(J(R"({"type":"interpolated"})"), "interpolated"));
    EXPECT_FALSE(contains_type(J(R"({"type":"mymod:interpolated"})"), "interpolated"));
    EXPECT_FALSE(contains_type(J(R"("minecraft:interpolated")"), "interpolated"));

    EXPECT_EQ(qualify_id("stone"), "minecraft:stone");
    EXPECT_EQ(qualify_id("mymod:stone"), "mymod:stone");
    // An empty id is not refused; it turns into the bare prefix.
    EXPECT_EQ(qualify_id(""), "minecraft:");

    EXPECT_EQ(to_pretty_json(Json::object()), "{}\n");
    // The expected text fixes three details of the writer: 2.0 keeps its fraction, keys keep their
    // order ("b" before "a"), and an empty object stays on one line.
    EXPECT_EQ(to_pretty_json(J(R"({"b":[1,0.5,2.0],"a":{}})")),
              "{\n  \"b\": [\n    1,\n    0.5,\n    2.0\n  ],\n  \"a\": {}\n}\n");
}

// Rejected paths lack a kind folder, have "worldgen" with no folder beneath it, start outside
// "data/", or do not end in ".json".
TEST(UpgradeReport, PackPaths) {
    struct Case {
        char const* path;
        char const* parsed;  // "namespace|kind|path", or "" for nothing
    } cases[] = {
        {"data/mymod/worldgen/biome/cave/deep.json", "mymod|worldgen/biome|cave/deep"},
        {"data/mymod/tags/worldgen/biome/x.json", "mymod|tags|worldgen/biome/x"},
        {"data/mymod/dimension/x.json", "mymod|dimension|x"},
        {"data/mymod/x.json", ""},
        {"data/mymod/worldgen/x.json", ""},
        {"data/x.json", ""},
        {"assets/mymod/worldgen/biome/x.json", ""},
        {"data/mymod/worldgen/biome/x.txt", ""},
    };
    for (auto const& c : cases) {
        auto parsed = parse_pack_path(c.path);
        // A parsed path has two bars in its text, so it can't be confused with the empty text that
        // stands for a refusal.
        auto text = parsed ? parsed->namespace_name + "|" + parsed->kind + "|" + parsed->path : "";
        EXPECT_EQ(text, c.parsed) << c.path;
    }
}

}  // namespace
}  // namespace varneth::port_pack::worldgen
