// Long work as a table of named steps (a launch, an install, an import): each step a
// plain function of the work's context returning `Result`, run in table order by one
// runner. The runner reports each step's name as progress before the step runs, skips
// a step whose `applies` says no, stops at the first failure and puts the failed
// step's name in front of the failure's sentence (`StepFailure`), so every front end
// can tell the user where the work stopped and shows the sentence the step wrote.
// Thread rule: the runner runs on the caller's thread; a table is constant data.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace varneth::base {

template <class Context>
struct NamedStep {
    // What the step does, in lower case as progress lines show it ("reading the sign-in").
    std::string_view name;
    // The window's line for it, in English for `tr` ("Reading the sign-in…").
    std::string_view title;
    Result<void> (*run)(Context& context);
    // Whether the step is for this context; an absent predicate runs it always.
    bool (*applies)(Context const& context) = nullptr;
};

// Where the work stopped: the step's name, then the step's own finished sentence.
struct StepFailure {
    std::string step;
    std::string sentence;

    // "{step}: {sentence}".
    std::string text() const { return step + ": " + sentence; }
    bool operator==(StepFailure const&) const = default;
};

// Runs the steps that apply in order; `progress(step)` before each.
template <class Context, class Progress>
Result<void, StepFailure> run_named_steps(std::span<NamedStep<Context> const> steps, Context& context,
                                          Progress&& progress) {
    for (auto const& step : steps) {
        if (step.applies && !step.applies(context)) {
            continue;
        }
        progress(step);
        if (auto done = step.run(context); !done) {
            return tl::unexpected(StepFailure{std::string(step.name), std::move(done).error()});
        }
    }
    return {};
}

}  // namespace varneth::base
