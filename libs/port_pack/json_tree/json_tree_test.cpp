// The removal rule of ordered objects and the two equalities.
#include "port_pack/json_tree/json_tree.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace varneth::port_pack::json_tree {
namespace {

// Taking b from a, b, c, d must leave a, d, c: the last key fills the gap and the keys between do
// not slide down. The other rows take the last key, the sole key and a missing one.
TEST(JsonTree, SwapRemoveMovesTheLastKeyIntoTheFreedSlot) {
    struct Case {
        char const* object;
        char const* key;
        char const* after;
    } cases[] = {
        {R"({"a":1,"b":2,"c":3,"d":4})", "b", R"({"a":1,"d":4,"c":3})"},
        {R"({"a":1,"b":2})", "b", R"({"a":1})"},
        {R"({"a":1})", "a", R"({})"},
        {R"({"a":1,"b":2})", "x", R"({"a":1,"b":2})"},
    };
    for (auto const& c : cases) {
        auto object = Json::parse(c.object);
        auto removed = swap_remove(object, c.key);
        // Dumps are compared so that the order of the keys counts as well as their values.
        EXPECT_EQ(object.dump(), Json::parse(c.after).dump()) << c.object << " - " << c.key;
        // The key x is the one that its object lacks, so a value must come back for the other
        // rows.
        EXPECT_EQ(removed.has_value(), std::string_view(c.key) != "x");
    }
}

// The row with -1 and 18446744073709551615 catches a comparison by raw bits, which are the same
// for both. The reordered object must pass both equalities.
TEST(JsonTree, EqualitiesTellNumbersApartOrNot) {
    struct Case {
        char const* left;
        char const* right;
        bool same;
        bool equal;
    } cases[] = {
        {"2", "2.0", false, true},
        {"2", "2", true, true},
        {"-2", "-2.0", false, true},
        {"-1", "18446744073709551615", false, false},
        {R"({"a":1,"b":[1.5]})", R"({"b":[1.5],"a":1})", true, true},
        {R"({"a":1})", R"({"a":1.0})", false, true},
        {R"(["x"])", R"(["y"])", false, false},
        {"null", "false", false, false},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(same_json(Json::parse(c.left), Json::parse(c.right)), c.same) << c.left << " " << c.right;
        EXPECT_EQ(json_equal(Json::parse(c.left), Json::parse(c.right)), c.equal) << c.left << " " << c.right;
    }
}

TEST(JsonTree, PlainTypesAndIntegers) {
    EXPECT_EQ(plain_type(Json::parse(R"({"type":"minecraft:add"})")), "add");
    EXPECT_EQ(plain_type(Json::parse(R"({"type":"minecraft:"})")), "");
    EXPECT_EQ(plain_type(Json::parse(R"({"type":"mymod:add"})")), "mymod:add");
    EXPECT_FALSE(plain_type(Json::parse(R"({"type":1})")));
    EXPECT_EQ(as_i64(Json::parse("-3")), -3);
    // A float is refused even when its value is whole.
    EXPECT_FALSE(as_i64(Json::parse("1.0")));
    // This is the largest unsigned 64-bit number, beyond what a signed one can hold.
    EXPECT_FALSE(as_i64(Json::parse("18446744073709551615")));
}

TEST(JsonTree, TagValueIdsNameStringsAndStringIdsOnly) {
    auto values = Json::parse(R"(["a:b", {"id": "c:d", "required": false}, 3, {"id": 4}, {"other": "e:f"}])");
    EXPECT_EQ(tag_value_ids(values), (std::vector<std::string>{"a:b", "c:d"}));
    // An object wrapped round the list is not the list, so the caller must pass the inner array.
    EXPECT_TRUE(tag_value_ids(Json::parse(R"({"values": ["a:b"]})")).empty());
}

}  // namespace
}  // namespace varneth::port_pack::json_tree
