// Whether a game function can take a replacement and have its body copied: nothing in
// its signature, its impl block or its place in the source stands in the way, and its
// body passes the body-copy check. Gives the one reason why not, as a why-text.
// Thread rule: one functions pass's thread, with its context; the steps that read only
// the function may run on any thread.
#pragma once

#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "mod_api_gen/source/context.hpp"
#include "mod_api_gen/source/file_functions.hpp"

namespace varneth::mod_api_gen {

// One function of a functions pass to check. `loop_entry`: a published loop names the
// function; its generics are then allowed.
struct ReplaceableQuestion {
    FoundFunction const* function = nullptr;
    bool loop_entry = false;
};

// Nothing for a function that can be replaced, else why not; the answers in the order
// of the questions and each the same as that function asked alone: the steps that read the function alone (its signature, then its body) run
// on a few threads, the one that asks the context (and fills its caches) on this one.
std::vector<std::optional<std::string>> check_replaceable(GeneratorContext& context,
                                                          std::span<ReplaceableQuestion const> questions);

}  // namespace varneth::mod_api_gen
