// Which game functions get a replacement slot: the per-function rules, the rules on
// impl blocks and modules, and the three walks over a module's items that apply them
// (collect the eligible ones, count every definition under its first reason, and check
// the functions that other crates mark replaceable).
// Reasons are fixed texts; callers compare them by text.
// Thread rule: plain functions over trees the caller keeps alive.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "mod_api_gen/crate_paths.hpp"
#include "rust_syntax/syntax.hpp"

namespace varneth::mod_api_gen {

// The first reason that excludes the function (a function_item node with its
// attributes), or none. A published loop's method is judged without its generics.
enum class OwnGenerics { Count, Ignore };
std::optional<std::string_view> function_exclusion_reason(rust_syntax::Item const& function,
                                                          OwnGenerics generics = OwnGenerics::Count);

// One eligible function. Nodes point into trees the caller keeps alive.
struct ReplaceCandidate {
    std::string module;
    rust_syntax::Node function;  // its signature and body
    rust_syntax::Node body;
    rust_syntax::Node impl_block;  // null for a free function
    rust_syntax::Node trait_name;  // null for a free function or an inherent impl
    // Just after the brace that closes the function (free) or the impl block (method).
    std::uint32_t line = 0;
    std::uint32_t column = 0;
};

// Reason text to count, ordered by the bytes of the reason.
using ExclusionTally = std::map<std::string, std::uint64_t>;
// `{"const":1,"eligible":3}`
std::string tally_json(ExclusionTally const& tally);

struct TraitContext {
    std::set<std::string> const& trait_names;
    CrateIndex const& index;
};

void collect_replaceable_candidates(std::string const& module_path, std::vector<rust_syntax::Item> const& items,
                                    TraitContext const& traits, std::vector<ReplaceCandidate>& candidates);
void tally_exclusion_reasons(std::string const& module_path, std::vector<rust_syntax::Item> const& items,
                             TraitContext const& traits, std::optional<std::string_view> inherited,
                             ExclusionTally& tally);
// Appends a record for each function marked `#[...::replaceable]`; fails with
// "#[varneth_mod_api_macros::replaceable] on {path}: {reason}" at the first that is not eligible.
Result<void> check_replaceable_markers(std::string const& module_path, std::vector<rust_syntax::Item> const& items,
                                       std::vector<MarkedFunction>& marked);

// Whether a trait-impl method still names a path through `Self` once its type paths
// are qualified with the trait.
bool names_associated_constant(rust_syntax::Node function, rust_syntax::Node trait_path);

}  // namespace varneth::mod_api_gen
