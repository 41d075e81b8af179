// Whether a game function's body means the same when copied into another module: an
// `impl` would be implemented twice, a `macro_rules!` moves with other hygiene, a
// `static` or thread-local would exist twice, source-location macros (`file!`,
// `include_str!`, ...) and game macros defined off the function's module path mean
// something else. The first such construct in source order gives the reason.
// Thread rule: plain functions over a tree the caller keeps alive.
#pragma once

#include <optional>
#include <set>
#include <string>

#include "rust_syntax/syntax.hpp"

namespace varneth::mod_api_gen {

// The reason the block (a function's body) cannot be copied, or nothing. Macro
// arguments are not looked into. `restricted_macros` may be null.
std::optional<std::string> body_copy_refusal(rust_syntax::Node body, std::set<std::string> const* restricted_macros);

}  // namespace varneth::mod_api_gen
