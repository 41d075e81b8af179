// Processor lists of library mods: compat processors, lithostitched wrappers, rule
// tests and the filter of what the game can't run.
#include "port_pack/carry/processors/processor_lists.hpp"

#include <gtest/gtest.h>

namespace varneth::port_pack::carry {
namespace {

Json J(char const* text) { return Json::parse(text); }

// Runs carry_processors on lists as arrays, as objects with "processors", and as a bare id. The
// "condition's lone then" row expects the single processor wrapped in an array and two counts, for
// the wrapper and for what it holds. The apply_random row names its list by id, so nothing is
// rewritten or counted.
TEST(ProcessorLists, CarryTable) {
    ModStructureData data;
    // The one mod the compat rows can find; "absent" and the number 3 both lead to removal.
    data.compat_mods = {"present"};
    struct Case {
        char const* name;
        char const* before;
        char const* after;
        CountMap counted;
    } cases[] = {
        {"compat of a present mod", R"([{"processor_type":"ctov:modular_compat","modid":"present","reference":"ctov:x"}])",
         R"([{"processor_type":"lithostitched:reference","processor_lists":"ctov:x"}])", {{"ctov:modular_compat", 1}}},
        {"compat of an absent mod", R"([{"processor_type":"ctov:modular_compat","modid":"absent"},{"processor_type":"minecraft:nop"}])",
         R"([{"processor_type":"minecraft:nop"}])", {{"ctov:modular_compat", 1}}},
        {"compat without a text id", R"({"processors":[{"processor_type":"ctov:modular_compat","modid":3}]})",
         R"({"processors":[]})", {{"ctov:modular_compat", 1}}},
        {"condition's lone then",
         R"([{"processor_type":"lithostitched:condition","then":{"processor_type":"repurposed_structures:mineshaft_sky_view_processor"}}])",
         R"([{"processor_type":"lithostitched:condition","then":[{"processor_type":"varneth:mineshaft_sky_view"}]}])",
         {{"lithostitched:condition", 1}, {"repurposed_structures:mineshaft_sky_view_processor", 1}}},
        {"condition's else object",
         R"([{"processor_type":"lithostitched:condition","else":{"x":1,"processors":[{"processor_type":"ctov:modular_compat"}]}}])",
         R"([{"processor_type":"lithostitched:condition","else":{"x":1,"processors":[]}}])",
         {{"ctov:modular_compat", 1}, {"lithostitched:condition", 1}}},
        {"apply_random by names", R"([{"processor_type":"lithostitched:apply_random","processor_lists":[{"data":"a:b"}]}])",
         R"([{"processor_type":"lithostitched:apply_random","processor_lists":[{"data":"a:b"}]}])", {}},
        {"named list", R"("mymod:list")", R"("mymod:list")", {}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto list = J(c.before);
        CountMap carried;
        // Changes `list` in place, so the dump below sees the rewritten form.
        bool changed = carry_processors(list, data, carried);
        EXPECT_EQ(list.dump(), J(c.after).dump());
        EXPECT_EQ(carried, c.counted);
        // Each kind of change adds a count, so the expected flag follows from the counts: an empty
        // map means an untouched list.
        EXPECT_EQ(changed, !c.counted.empty());
    }
}

// One rule test sits inside another, so the inner type is reached only if the walk goes on after
// retyping the outer. "min" must come through unchanged.
TEST(ProcessorLists, RuleTestsRetypedAtAnyDepth) {
    auto value = J(R"({"rules":[{"input_predicate":{"predicate_type":"repurposed_structures:y_value_pos_rule_test","min":1,
                       "inner":{"predicate_type":"repurposed_structures:matter_phase_rule_test"}}}]})");
    CountMap retyped;
    EXPECT_TRUE(retype_rule_tests(value, retyped));
    EXPECT_EQ(value.dump(), J(R"({"rules":[{"input_predicate":{"predicate_type":"varneth:y_value","min":1,
                                   "inner":{"predicate_type":"varneth:matter_phase"}}}]})").dump());
    // The keys are the old types, which shows that counting happens before the text is replaced.
    EXPECT_EQ(retyped, (CountMap{{"repurposed_structures:matter_phase_rule_test", 1}, {"repurposed_structures:y_value_pos_rule_test", 1}}));
}

// Covers what is dropped, how it is counted and where the filter looks. Two processors of one type
// add up to 2 under one key, and one without a type counts under "". In "pillar's inner list" the
// outer list keeps its single entry, yet the result is true because the inner one shrank.
TEST(ProcessorLists, FilterTable) {
    struct Case {
        char const* name;
        char const* before;
        char const* after;
        // Given per row as the expected return value; false goes with a list that must come out as
        // it went in.
        bool changed;
        CountMap dropped;
    } cases[] = {
        {"empty", "[]", "[]", false, {}},
        {"one foreign", R"([{"processor_type":"other:thing"}])", "[]", true, {{"other:thing", 1}}},
        {"two of a type", R"([{"processor_type":"other:thing"},{"processor_type":"other:thing"}])", "[]", true, {{"other:thing", 2}}},
        {"no type", R"([{"x":1}])", "[]", true, {{"", 1}}},
        {"pillar's inner list",
         R"([{"processor_type":"varneth:pillar","pillar_processor_list":{"processors":[{"processor_type":"other:x"}]}}])",
         R"([{"processor_type":"varneth:pillar","pillar_processor_list":{"processors":[]}}])", true, {{"other:x", 1}}},
        {"pillar's named list", R"([{"processor_type":"varneth:pillar","pillar_processor_list":"a:b"}])",
         R"([{"processor_type":"varneth:pillar","pillar_processor_list":"a:b"}])", false, {}},
        {"object without processors", R"({"x":[]})", R"({"x":[]})", false, {}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto list = J(c.before);
        CountMap dropped;
        // Has to run before the two checks below, since it both rewrites `list` and fills
        // `dropped`.
        EXPECT_EQ(filter_processor_list(list, dropped), c.changed);
        EXPECT_EQ(list.dump(), J(c.after).dump());
        EXPECT_EQ(dropped, c.dropped);
    }
}

}  // namespace
}  // namespace varneth::port_pack::carry
