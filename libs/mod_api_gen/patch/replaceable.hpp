// Whether a game function can take a replacement and have its body copied: nothing in
// its signature, its impl block or its place in the source stands in the way, and its
// body passes the body-copy check. Gives the one reason why not, as a why-text.
// Thread rule: one functions pass's thread, with its context.
#pragma once

#include <optional>
#include <string>

#include "mod_api_gen/source/context.hpp"
#include "mod_api_gen/source/file_functions.hpp"

namespace varneth::mod_api_gen {

// `loop_entry`: a published loop names the function; its generics are then allowed.
std::optional<std::string> check_replaceable(GeneratorContext& context, FoundFunction const& function, bool loop_entry);

}  // namespace varneth::mod_api_gen
