/*
 * Checks the reading and writing of the cosmetics records against literal JSON, so the expected
 * texts also pin down the cache format. Tables pair a text with whether it should read. Other
 * checks write a record, compare the exact text, then read it back and compare the records with
 * their own equality. Changes are also applied to a player record in memory to see which fields
 * move. The tests share nothing that changes, so their order does not matter.
 */
#include "services/cosmetics/cosmetics_records.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace varneth::cosmetics {
namespace {

// Six texts, the number a theme's sky must have; the refused themes below spell out five and seven
// instead. Being a std::string, it can be joined between raw literals.
std::string const k_sky = R"(["a", "b", "c", "d", "e", "f"])";

TEST(CosmeticsRecords, CatalogueCases) {
    // An item reads as an object or as an array in the order id, hash, slot, names, theme, lines,
    // collection. The first four are required, so three elements are refused, and so are eight. A
    // null stands for a missing theme, collection or pack, but not for names or lines. 1e39 is
    // refused because a 32-bit float ends near 3.4e38.
    struct Case {
        std::string json;
        bool readable;
    } cases[] = {
        {R"({"items": []})", true},
        {R"({"Items": []})", false},
        {R"({"items": [{"id": "i", "hash": "h", "slot": "s", "names": {}}]})", true},
        {R"({"items": [{"id": "i", "hash": "h", "slot": "s", "names": {}, "theme": null, "collection": null}]})", true},
        {R"({"items": [{"id": "i", "hash": "h", "slot": "s", "names": null}]})", false},
        {R"({"items": [{"id": "i", "hash": "h", "slot": "s", "names": {}, "lines": null}]})", false},
        {R"({"items": [{"id": "i", "hash": "h", "slot": "s"}]})", false},
        {R"({"items": [{"id": "i", "hash": "h", "slot": "s", "names": {"en_us": 1}}]})", false},
        {R"({"items": [["i", "h", "s", {}]]})", true},
        {R"({"items": [["i", "h", "s"]]})", false},
        {R"({"items": [["i", "h", "s", {}, null, {}, null, "x"]]})", false},
        {R"({"items": [["i", "h", "s", {}, {"sky": )" + k_sky + R"(, "accent_hue": 210}]]})", true},
        {R"({"items": [["i", "h", "s", {}, {"sky": ["a", "b", "c", "d", "e"], "accent_hue": 1}]]})", false},
        {R"({"items": [["i", "h", "s", {}, {"sky": ["a", "b", "c", "d", "e", "f", "g"], "accent_hue": 1}]]})", false},
        {R"({"items": [["i", "h", "s", {}, {"sky": ["a", "b", "c", "d", "e", 6], "accent_hue": 1}]]})", false},
        {R"({"items": [["i", "h", "s", {}, {"sky": )" + k_sky + R"(, "accent_hue": "200"}]]})", false},
        {R"({"items": [["i", "h", "s", {}, {"sky": )" + k_sky + R"(, "accent_hue": 1e39}]]})", false},
        {R"({"items": [], "collections": [{"id": "c", "names": {}, "pack": null}]})", true},
        {R"({"items": [], "collections": [{"id": "c"}]})", false},
        {R"({"items": [], "items": []})", false},
        {R"({"items": [{"id": "i", "id": "j", "hash": "h", "slot": "s", "names": {}}]})", false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.json);
        // The explicit view picks the text overload: a std::string also converts to the parsed
        // value type, which would leave the call ambiguous.
        auto catalogue = read_catalogue(std::string_view(c.json));
        // error() may be asked only of a failed result, hence the condition in the message.
        EXPECT_EQ(bool(catalogue), c.readable) << (catalogue ? "" : catalogue.error());
    }
    // A language named twice keeps its later text, read from text or from a parsed value.
    std::string const twice = R"({"items": [["i", "h", "s", {"en_us": "a", "en_us": "b"}]]})";
    EXPECT_EQ(read_catalogue(std::string_view(twice)).value().items.at(0).names.at("en_us"), "b");
    EXPECT_EQ(read_catalogue(nlohmann::ordered_json::parse(twice)).value().items.at(0).names.at("en_us"), "b");
}

TEST(CosmeticsRecords, WrittenAndReadBack) {
    auto empty = read_catalogue(std::string_view(R"({"items": []})")).value();
    // Empty collections are left out of the text, while an empty items list is written, because
    // the reader refuses a catalogue without that key.
    EXPECT_EQ(write_catalogue(empty), R"({"items":[]})");

    auto catalogue = read_catalogue(std::string_view(R"({"items": [
        {"id": "i", "hash": "h", "slot": "head", "names": {"fr_fr": "F", "en_us": "E"},
         "theme": {"sky": ["a", "b", "c", "d", "e", "f"], "accent_hue": 0.1}, "collection": "c"},
        {"id": "j", "hash": "h", "slot": "back", "names": {}, "lines": {"en_us": "l"}}],
        "collections": [{"id": "c", "names": {"en_us": "C"}, "pack": "p"}]})")).value();
    // Names come out in the map's byte order, en_us before fr_fr, although the input has them the
    // other way round. The empty lines are left out, and the hue must be written as 0.1, not with
    // the extra digits the float gains when widened to a double.
    EXPECT_EQ(write_entry(catalogue.items[0]),
              R"({"id":"i","hash":"h","slot":"head","names":{"en_us":"E","fr_fr":"F"},"theme":{"sky":["a","b","c","d","e","f"],"accent_hue":0.1},"collection":"c"})");
    EXPECT_EQ(read_catalogue(std::string_view(write_catalogue(catalogue))).value(), catalogue);
    // 200.0 and 200 give the same float, so the two themes compare equal.
    EXPECT_EQ(read_theme(std::string_view(R"({"sky": )" + k_sky + R"(, "accent_hue": 200.0})")).value(),
              read_theme(std::string_view(R"({"sky": )" + k_sky + R"(, "accent_hue": 200})")).value());

    // There is no de_de key, so en_us answers with E. The second item has no names at all and
    // falls through to its id, j.
    EXPECT_EQ(localized_item_name(catalogue.items[0], "de_de"), "E");
    EXPECT_EQ(localized_item_name(catalogue.items[0], "fr_fr"), "F");
    EXPECT_EQ(localized_item_name(catalogue.items[1], "de_de"), "j");
    Entry blank = catalogue.items[0];
    blank.names["de_de"] = "";
    EXPECT_EQ(localized_item_name(blank, "de_de"), "");
}

TEST(CosmeticsRecords, Me) {
    auto me = read_me(std::string_view(R"({"uuid": "u", "name": "n", "equipped": {}})")).value();
    EXPECT_TRUE(me.visible);
    EXPECT_TRUE(me.equipped.empty());
    // A missing visible reads as true, but an explicit null is refused.
    EXPECT_FALSE(read_me(std::string_view(R"({"uuid": "u", "name": "n", "equipped": {}, "visible": null})")));
    EXPECT_FALSE(read_me(std::string_view(R"({"uuid": "u", "name": "n", "equipped": {"head": 1}})")));
    EXPECT_FALSE(read_me(std::string_view(R"({"uuid": "u", "name": "n"})")));
    me.equipped = {{"head", "crown"}};
    me.visible = false;
    // The empty owned list is left out, and its absence reads back as an empty list, so the round
    // trip below still compares equal.
    EXPECT_EQ(write_me(me), R"({"uuid":"u","name":"n","equipped":{"head":"crown"},"visible":false})");
    EXPECT_EQ(read_me(std::string_view(write_me(me))).value(), me);
}

TEST(WardrobeCacheRecord, ReadsWritesAndAppliesChanges) {
    struct Case {
        std::string text;
        bool reads;
    };
    // The rows show that pending must be present, that a change is an object with just one of the
    // two keys, that equip needs a slot but not an item, and that text after the closing brace
    // refuses the whole cache.
    std::vector<Case> const cases = {
        {R"({"me":null,"pending":[]})", true},
        {R"({"me":null})", false},
        {R"({"catalogue":null,"me":null,"pending":[],"other":1})", true},
        {R"({"pending":["visible"]})", false},
        {R"({"pending":[{"visible":true,"equip":{"slot":"a","item":null}}]})", false},
        {R"({"pending":[]} x)", false},
        {R"({"pending":[]})", true},
        {R"({"pending":[{"equip":{"slot":"a"}}]})", true},
        {R"({"pending":[{"equip":{"item":"x"}}]})", false},
        {R"({"pending":[{"visible":1}]})", false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read_wardrobe_cache(c.text).has_value(), c.reads);
    }

    // An equip change without an item empties its slot and is written back with null.
    auto emptied = read_wardrobe_cache(R"({"pending":[{"equip":{"slot":"a"}}]})").value();
    EXPECT_EQ(write_pending_change(emptied.pending.at(0)), R"({"equip":{"slot":"a","item":null}})");

    WardrobeCache cache;
    cache.me = Me{"u", "Alex", {{"head", "cap"}}, true, {"cap", "cape"}};
    cache.pending = {Equip{"head", std::nullopt}, Visible{false}};
    std::string text = write_wardrobe_cache(cache);
    // An absent catalogue is written as null, unlike the empty parts inside a record, which are
    // left out.
    EXPECT_EQ(text, R"({"catalogue":null,"me":{"uuid":"u","name":"Alex","equipped":{"head":"cap"},"visible":true,)"
                    R"("owned":["cap","cape"]},"pending":[{"equip":{"slot":"head","item":null}},{"visible":false}]})");
    EXPECT_EQ(read_wardrobe_cache(text).value(), cache);

    Me me = *cache.me;
    // Emptying a slot that holds nothing changes nothing. Emptying head then removes its key, so
    // the map ends up empty.
    apply_pending_change(me, Equip{"back", std::nullopt});
    EXPECT_EQ(me.equipped.size(), 1u);
    apply_pending_change(me, Equip{"head", std::nullopt});
    apply_pending_change(me, Visible{false});
    EXPECT_TRUE(me.equipped.empty());
    EXPECT_FALSE(me.visible);
    // The item plays no part in the comparison: putting on and taking off in one slot have the
    // same target.
    EXPECT_TRUE(same_target(Equip{"head", "a"}, Equip{"head", std::nullopt}));
    EXPECT_FALSE(same_target(Equip{"head", "a"}, Visible{true}));
}

}  // namespace
}  // namespace varneth::cosmetics
