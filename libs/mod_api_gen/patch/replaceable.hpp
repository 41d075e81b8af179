// Whether a game function can take a replacement and have its body copied: nothing in
// its signature, its impl block or its place in the source stands in the way, and its
// body passes the body-copy check. Gives the one reason why not, as a why-text.
// Thread rule: one functions pass's thread, with its context; the steps that read only
// the function may run on any thread.
#pragma once

#include <optional>
#include <set>
#include <string>

#include "mod_api_gen/source/context.hpp"
#include "mod_api_gen/source/file_functions.hpp"

namespace varneth::mod_api_gen {

// `loop_entry`: a published loop names the function; its generics are then allowed.
std::optional<std::string> check_replaceable(GeneratorContext& context, FoundFunction const& function, bool loop_entry);

// The same check in its three steps, for a pass that runs the two that read only the
// function on several threads: the signature, then (when it passed) what the context
// says of the function's module and impl, then (when that passed too) the body with the
// macros the context forbids it. Taken in this order they answer as check_replaceable.
// The first and last read the function alone; the middle one fills the context's caches.
std::optional<std::string> signature_refusal(FoundFunction const& function, bool loop_entry);

struct ContextVerdict {
    std::optional<std::string> refusal;
    std::set<std::string> restricted_macros;  // unexported macros not in the module's scope
};
ContextVerdict context_refusal(GeneratorContext& context, FoundFunction const& function);

std::optional<std::string> body_refusal(FoundFunction const& function, std::set<std::string> const& restricted_macros);

}  // namespace varneth::mod_api_gen
