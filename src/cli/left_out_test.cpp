/*
 * Checks left_out_contains against a table in which each row pairs an entry with the answer
 * expected for one held list.
 */
#include <gtest/gtest.h>

#include "cli/left_out.hpp"

namespace varneth::cli {
namespace {

using native_mods::LeftOut;
using native_mods::LeftOutReason;

TEST(LeftOut, MatchesOnEveryFieldTheReasonHas) {
    // The third record carries a detail although its reason has none, so the table also shows that
    // a stray detail on the held side is ignored.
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
        // The detail is optional, so the trace shows "-" for an entry without one.
        SCOPED_TRACE(c.entry.id + " " + c.entry.version + " " + c.entry.with.value_or("-"));
        EXPECT_EQ(left_out_contains(c.entry, held), c.contained);
    }
    // An empty list contains nothing, not even an entry that the held list has.
    EXPECT_FALSE(left_out_contains(held.front(), {}));
}

}  // namespace
}  // namespace varneth::cli
