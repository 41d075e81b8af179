/*
 * Feeds survival_rules a table of small JSON inputs and compares the result, or the error text,
 * with one expected string per row. The three inputs of a row are parsed separately, so a wrong
 * shape can be put in any one of them.
 */
#include "prepare/survival.hpp"

#include <gtest/gtest.h>

namespace varneth::prepare {
namespace {

TEST(SurvivalRules, EachBlockGetsAtMostOneRuleFromItsClasses) {
    struct Case {
        char const* what;
        char const* classes;
        char const* placement;
        char const* support;
        std::string outcome;  // the compact result or the error
    };
    // Rows with "[1]", "null", "[]" or "3" as placement or support tags show that a wrong shape
    // there is no error by itself; the one with "3" fails because its vegetation block then has no
    // placement class.
    std::vector<Case> cases = {
        {"classes as an array", "[]", "{}", "{}", "survival-classes.json is not an object"},
        {"classes as text", R"("x")", "{}", "{}", "survival-classes.json is not an object"},
        {"no classes", "{}", "[1]", "null", "{}"},
        {"fire, and fire in other case", R"({"f": "FireBlock", "g": "fireblock"})", "{}", "{}", R"({"f":"Fire"})"},
        {"soul fire needs no support tags", R"({"s": "SoulFireBlock"})", "{}", "[]",
         R"({"s":"TagBelow:minecraft:soul_fire_base_blocks"})"},
        {"the face-attached class", R"({"b": "FaceAttachedHorizontalDirectionalBlock"})", "{}", "{}",
         R"({"b":"FaceAttached"})"},
        {"vegetation without placement", R"({"v": "VegetationBlock"})", "3", "{}", "No placement class for v"},
        {"vegetation with a placement row", R"({"v": "VegetationBlock"})", R"({"v": "AzaleaBlock"})", "{}",
         R"({"v":"TagBelow:minecraft:supports_azalea"})"},
        {"a stem takes its own tag", R"({"v": "VegetationBlock"})", R"({"v": "StemBlock"})",
         R"({"v": {"stemSupportBlocks": "minecraft:farm"}})", R"({"v":"TagBelow:minecraft:farm"})"},
        {"a stem without its tag", R"({"v": "VegetationBlock"})", R"({"v": "StemBlock"})",
         R"({"v": {"supportBlocks": "minecraft:farm"}})", "No stemSupportBlocks support tag for v"},
        {"fungus from the shared tag", R"({"v": "VegetationBlock"})", R"({"v": "NetherFungusBlock"})",
         R"({"v": {"supportBlocks": "minecraft:nylium"}})", R"({"v":"TagBelow:minecraft:nylium"})"},
        {"an unlisted placement", R"({"v": "VegetationBlock"})", R"({"v": "FlowerBlock"})", "{}", "{}"},
        {"crops and double plants need their pairs",
         R"({"c": "CropBlock", "d": "DoublePlantBlock", "e": "CropBlock", "p": "DoublePlantBlock"})",
         R"({"c": "VegetationBlock", "d": "DoublePlantBlock", "e": "CropBlock", "p": "VegetationBlock"})", "{}",
         R"({"e":"Crop","p":"DoublePlant"})"},
        {"first pass before second", R"({"a": "CropBlock", "b": "FireBlock"})", R"({"a": "CropBlock"})", "{}",
         R"({"b":"Fire","a":"Crop"})"},
        {"numbers and null are ignored", R"({"n": 3, "z": null})", R"({"n": "CropBlock"})", "{}", "{}"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // The parse results are used unchecked, so the JSON in a row must be valid even where its
        // shape is meant to be wrong.
        auto rules = survival_rules(pyjson::parse(c.classes).value(), pyjson::parse(c.placement).value(),
                                    pyjson::parse(c.support).value());
        // Compares the written-out text, so the order of the keys counts too: the row expecting
        // {"b":"Fire","a":"Crop"} relies on the first pass inserting b before the second adds a.
        EXPECT_EQ(rules ? pyjson::to_string(*rules, pyjson::k_compact_style) : rules.error(), c.outcome);
    }
}

}  // namespace
}  // namespace varneth::prepare
