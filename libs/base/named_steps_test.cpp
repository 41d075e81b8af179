// The runner of named steps: progress before each step that applies, skipped steps
// unheard, and the failed step's name in front of its sentence.
#include "base/named_steps.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace varneth::base {
namespace {

// Steps that complete add their name to the list; the flags steer the second step's predicate and
// the third step's result.
struct Work {
    std::vector<std::string> done{};
    bool skip_second = false;
    bool fail_third = false;
};

// Lambdas without captures convert to the plain function pointers a step holds, which lets the
// table be constant. The first and third steps give no predicate and so run in each case.
constexpr std::array<NamedStep<Work>, 3> k_steps{{
    {"first", "First…", [](Work& work) -> Result<void> { work.done.push_back("first"); return {}; }},
    {"second", "Second…", [](Work& work) -> Result<void> { work.done.push_back("second"); return {}; },
     [](Work const& work) { return !work.skip_second; }},
    {"third", "Third…",
     [](Work& work) -> Result<void> {
         // Returns before recording, so a failed third step is heard as progress but missing from
         // the finished work.
         if (work.fail_third) return fail("The third went wrong.");
         work.done.push_back("third");
         return {};
     }},
}};

TEST(NamedSteps, RunsReportsSkipsAndNamesTheFailure) {
    struct Case {
        char const* name;
        bool skip_second;
        bool fail_third;
        // Kept apart from the finished steps because progress comes before the run: in the failed
        // case three names are heard and two are done.
        std::vector<std::string> heard;
        std::vector<std::string> done;
        std::optional<StepFailure> failure;
    };
    for (auto const& c : std::vector<Case>{
             {"all", false, false, {"first", "second", "third"}, {"first", "second", "third"}, std::nullopt},
             {"skipped", true, false, {"first", "third"}, {"first", "third"}, std::nullopt},
             {"failed", false, true, {"first", "second", "third"}, {"first", "second"},
              StepFailure{"third", "The third went wrong."}},
         }) {
        SCOPED_TRACE(c.name);
        Work work{.skip_second = c.skip_second, .fail_third = c.fail_third};
        std::vector<std::string> heard;
        // The span is spelled out because template deduction doesn't convert an array to a span.
        auto outcome = run_named_steps(std::span<NamedStep<Work> const>(k_steps), work,
                                       [&](NamedStep<Work> const& step) { heard.emplace_back(step.name); });
        EXPECT_EQ(heard, c.heard);
        EXPECT_EQ(work.done, c.done);
        if (c.failure) {
            // An assertion that stops the test here, since error() may only be read from a failed
            // outcome.
            ASSERT_FALSE(outcome);
            EXPECT_EQ(outcome.error(), *c.failure);
            EXPECT_EQ(outcome.error().text(), "third: The third went wrong.");
        } else {
            EXPECT_TRUE(outcome);
        }
    }
}

}  // namespace
}  // namespace varneth::base
