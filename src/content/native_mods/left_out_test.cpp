/*
 * Pins the reading, the wording, the stored form and the matching of left-out records. The cases
 * are tables of input and expected result, run in a loop under a trace that names the failing
 * case. Sentences and JSON are compared as whole texts, so a change in wording, spacing or key
 * order shows up here.
 */
#include "content/native_mods/left_out.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace varneth::native_mods {
namespace {

// Covers both outcomes of `read_left_out`: refusal for a detail that is missing or not text, a
// number as version and an array in place of an object, and acceptance for an unknown reason word
// or a detail that isn't needed.
TEST(LeftOutRecords, ReadsEntriesOrNothing) {
    using Json = nlohmann::ordered_json;
    struct Case {
        char const* json;
        std::optional<LeftOut> expected;
    } cases[] = {
        {R"({"id": "a", "version": "1", "why": "clash"})", std::nullopt},
        {R"({"id": "a", "version": "1", "why": "clash", "with": "b"})", LeftOut{"a", "1", LeftOutReason::Clash, "b"}},
        {R"({"id": "a", "version": "1", "why": "did-not-build", "with": "b"})",
         LeftOut{"a", "1", LeftOutReason::DidNotBuild, std::nullopt}},
        {R"({"id": "a", "version": "1", "why": "mystery"})", LeftOut{"a", "1", LeftOutReason::OtherVersion, std::nullopt}},
        {R"({"id": "a", "version": 1, "why": "newer", "with": "b"})", std::nullopt},
        {R"({"id": "a", "version": "1", "why": "needs", "with": 2})", std::nullopt},
        {R"(["a", "1", "clash", "b"])", std::nullopt},
    };
    // Nothing and an entry are compared through the same optional, so a refused case fails if an
    // entry comes back, and the other way round.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(read_left_out(Json::parse(c.json)), c.expected);
    }
}

// Runs each entry through both outputs. The sentence loses the closing stops of the detail, while
// the JSON keeps them: "it changes the water..." is stored whole.
TEST(LeftOutRecords, SentencesAndTheStoredForm) {
    struct Case {
        LeftOut entry;
        std::string text;
        std::string json;
    };
    std::vector<Case> cases{
        {{"tides", "1", LeftOutReason::Unfit, "it changes the water..."},
         "tides was left out of this build: it changes the water. It comes back when its author makes a version for "
         "this game.",
         R"({"id":"tides","version":"1","why":"unfit","with":"it changes the water...","sha256":"ab"})"},
        {{"tides", "1", LeftOutReason::Newer, "..."},
         "tides was left out of this build: . It comes back when this instance is updated to the version it was made "
         "for.",
         R"({"id":"tides","version":"1","why":"newer","with":"...","sha256":"ab"})"},
        {{"x", "2", LeftOutReason::DidNotBuild, std::nullopt},
         "x looked compatible with this game but didn't build. This is for x's author to fix; the mod is switched off "
         "here. Details were saved to the build log.",
         R"({"id":"x","version":"2","why":"did-not-build","with":null,"sha256":null})"},
        {{"y", "3", LeftOutReason::Clash, "z"}, "y was left out: clashes with z",
         R"({"id":"y","version":"3","why":"clash","with":"z","sha256":null})"},
    };
    // The three states a digest can be in: "tides" has one, "y" is listed without one and "x"
    // isn't listed. The last two must both give a null "sha256".
    std::map<std::string, std::optional<std::string>> digests{{"tides", "ab"}, {"y", std::nullopt}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(left_out_text(c.entry), c.text);
        std::vector<LeftOut> one{c.entry};
        // The list is built from one entry, so index 0 is its object. An ordered object dumps its
        // keys as inserted, which puts "sha256" last.
        EXPECT_EQ(left_out_json_list(one, digests)[0].dump(), c.json);
    }
}

// Each refused case differs from the held "sodium" entry in one field, so a comparison that skips
// a field would fail on its own line.
TEST(LeftOut, MatchesOnEveryFieldTheReasonHas) {
    // "carpet" holds a detail its reason doesn't use; a query without a detail must still match
    // it.
    std::vector<LeftOut> const held{
        {"sodium", "1.0", LeftOutReason::Clash, "lithium"},
        {"iris", "2.0", LeftOutReason::OtherVersion, std::nullopt},
        {"carpet", "3.0", LeftOutReason::DidNotBuild, "ignored"},
    };
    struct Case {
        LeftOut entry;
        bool contained;
    } const cases[] = {
        {{"sodium", "1.0", LeftOutReason::Clash, "lithium"}, true},
        {{"sodium", "1.0", LeftOutReason::Clash, "phosphor"}, false},  // another detail
        {{"sodium", "1.0", LeftOutReason::Needs, "lithium"}, false},   // another reason
        {{"Sodium", "1.0", LeftOutReason::Clash, "lithium"}, false},   // letter case counts
        {{"sodium", "1.0 ", LeftOutReason::Clash, "lithium"}, false},  // no trimming
        {{"iris", "2.0", LeftOutReason::OtherVersion, "anything"}, true},
        {{"carpet", "3.0", LeftOutReason::DidNotBuild, std::nullopt}, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.entry.id + " " + c.entry.version + " " + c.entry.with.value_or("-"));
        EXPECT_EQ(left_out_contains(c.entry, held), c.contained);
    }
    // An empty list contains nothing, even for an entry that was found in `held`.
    EXPECT_FALSE(left_out_contains(held.front(), {}));
}

}  // namespace
}  // namespace varneth::native_mods
