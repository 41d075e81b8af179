// Bridges: a `[[native.bridge]]` row gives mod code a trait `__Fnr_Bridge_{name}` with
// one method, implemented for a game type in the mirror of the module that holds it.
// A field bridge ("GET", "GET_MUT", "SET") reaches a field of a game struct; an invoker
// ("INVOKE") forwards to one method or associated function of a game type.
// Thread rule: runs on the generation's thread with its context.
#pragma once

#include <optional>
#include <string>

#include "base/result.hpp"
#include "mod_api_gen/patch/mixin_error.hpp"
#include "mod_api_gen/source/context.hpp"
#include "rust_syntax/tokens.hpp"

namespace varneth::mod_api_gen {

struct BridgeRow {
    std::string label;  // how a refusal names the row
    std::string name;   // the accessor name, a Rust identifier
    std::string kind;   // "GET", "GET_MUT", "SET" or "INVOKE"; empty when absent
    std::string target;
    std::optional<std::string> member;
};

struct BridgeItems {
    std::string module;      // the game module whose mirror receives the items
    std::string trait_name;  // "__Fnr_Bridge_{name}"
    rust_syntax::Tokens items;
};

Result<BridgeItems, MixinFailure> generate_bridge(GeneratorContext& context, BridgeRow const& row);

}  // namespace varneth::mod_api_gen
