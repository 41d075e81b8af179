/*
 * Checks which item texts the reader takes or refuses, and what it fills in for fields left out.
 * The tests all start from JSON text and go through read_item_file, so the parser and the record
 * readers are exercised together. One test runs a table of texts against expected outcomes; the
 * other two read a single text and compare its fields.
 */
#include "cosmetic_items/item_file.hpp"

#include <gtest/gtest.h>

#include <string>

namespace varneth::cosmetic_items {
namespace {

TEST(ItemFile, SmallestFileReadsWithItsDefaults) {
    // These four fields are the required ones; dropping parts alone is refused in the table below.
    auto item = read_item_file(R"({"format":1,"id":"x","slot":"head","parts":[]})");
    // ASSERT and not EXPECT, because the lines after it dereference the item.
    ASSERT_TRUE(item) << item.error();
    EXPECT_EQ(item->format, 1u);
    EXPECT_EQ(item->slot, Slot::Head);
    EXPECT_FALSE(item->bone);
    EXPECT_EQ(item->attach.offset, (Vec3{0, 0, 0}));
    EXPECT_EQ(item->attach.scale, 1.0f);
    EXPECT_FALSE(item->texture);
    EXPECT_TRUE(item->animations.empty());
    EXPECT_FALSE(item->tag || item->emote || item->companion || item->trail || item->aura);
}

TEST(ItemFile, ShapeRulesAcceptAndRefuse) {
    // The text stays open after parts, so `extra` has to bring its own leading comma; the closing
    // brace is added last.
    auto with = [](std::string const& extra) {
        return R"({"format":1,"id":"x","slot":"head","parts":[])" + extra + "}";
    };
    std::string deep = R"({"format":1,"id":"x","slot":"head","parts":[)";
    std::string closing;
    // Every part object and its children array open two levels: 63 parts reach 128.
    for (int i = 0; i < 63; ++i) {
        deep += R"({"name":"p)" + std::to_string(i) + R"(","children":[)";
        closing += "]}";
    }
    // The item object and its parts array are the first two levels, so 2 + 63 * 2 = 128. The text
    // is otherwise well formed, which leaves depth as the only ground for refusal.
    deep += closing + "]}";
    struct Case {
        std::string text;
        bool reads;
    };
    // The number cases sit on the edges of an unsigned 32-bit format: 4294967295 reads, 4294967296
    // and -1 do not. The array cases do the same for length, with eleven entries read and ten
    // refused.
    std::vector<Case> const cases = {
        {R"({"format":1,"id":"x","slot":"head"})", false},                 // parts missing
        {"{}", false},
        {"\xEF\xBB\xBF" R"({"format":1,"id":"x","slot":"head","parts":[]})", false},  // byte-order mark
        {R"({"format":4294967295,"id":"x","slot":"head","parts":[]})", true},
        {R"({"format":-1,"id":"x","slot":"head","parts":[]})", false},
        {R"({"format":4294967296,"id":"x","slot":"head","parts":[]})", false},
        {R"({"format":1.0,"id":"x","slot":"head","parts":[]})", false},
        {R"({"format":1,"id":"x","slot":"Head","parts":[]})", false},
        {R"({"format":1,"id":"x","slot":{"head":null},"parts":[]})", true},
        {with(R"(,"bone":null)"), true},
        {with(R"(,"attach":null)"), false},
        {with(R"(,"extra":1)"), false},
        {with(R"(,"bone":null,"bone":null)"), false},
        {with(R"(,"trail":{"rate":1,"lifetime":20,"size":[1,2,3]})"), false},
        {with(R"(,"parts2":[])"), false},
        {R"({"format":1,"id":"x","slot":"head","parts":[{"name":"a","cubes":[{"origin":[0,0],"size":[1,1,1],"uv":[0,0]}]}]})", false},
        {with("") + " \n\t", true},
        {with("") + " {}", false},
        {with("") + "x", false},
        {R"([1,"x","head"])", false},
        {R"([1,"x","head",null,{},null,[],[],null,null,null])", true},
        {R"([1,"x","head",null,{},null,[],[],null,null])", false},
        {deep, false},
    };
    for (auto const& c : cases) {
        // Cut to 120 characters, since the deep text would flood the failure output.
        SCOPED_TRACE(c.text.substr(0, 120));
        auto item = read_item_file(c.text);
        // The fault is printed only when there is one, that is when a text meant to read was
        // refused.
        EXPECT_EQ(item.has_value(), c.reads) << (item ? "" : item.error());
    }
}

TEST(ItemFile, SectionsTakeTheirDefaults) {
    // The slot is trail, yet emote and companion sections are present and read too, so one text
    // covers three sections' defaults. The key's null scale must come out as none.
    auto item = read_item_file(R"({"format":1,"id":"x","slot":"trail","parts":[],
        "trail":{"rate":1,"lifetime":20,"size":[1,2]},
        "emote":{"length":10,"tracks":[{"part":"root","keys":[{"t":0,"scale":null}]}]},
        "companion":{"anchor":[0,0,0]}})");
    ASSERT_TRUE(item) << item.error();
    EXPECT_EQ(item->trail->sprites, 1u);
    EXPECT_EQ(item->trail->gravity, 0.0f);
    EXPECT_EQ(item->trail->from, EffectSpot::Feet);
    EXPECT_FALSE(item->trail->fade || item->trail->glow);
    EXPECT_EQ(item->emote->blend, 4.0f);
    EXPECT_FALSE(item->emote->tracks[0].keys[0].scale);
    EXPECT_EQ(item->emote->tracks[0].keys[0].ease, Ease::Smooth);
    EXPECT_EQ(item->companion->lag, 6.0f);
}

}  // namespace
}  // namespace varneth::cosmetic_items
