// Whether the methods of a trait implementation in the game crate can be named from
// outside their module: the owner must lead to one struct, enum or union of the crate,
// the trait must be a workspace trait without generic arguments, and the block must be
// neither negative nor unsafe. Also the workspace's trait names and a module's names
// imported from outside the crate.
// Thread rule: plain functions; the sets and the index are only read.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "mod_api_gen/crate_paths.hpp"
#include "rust_syntax/syntax.hpp"

namespace varneth::mod_api_gen {

// The first reason that keeps the trait impl block's methods from a replacement
// installer ("non-path trait owner", ...), or none; none for an inherent impl.
std::optional<std::string_view> classify_trait_impl(std::string const& module_path, rust_syntax::Node impl_block,
                                                    std::set<std::string> const& trait_names, CrateIndex const& index,
                                                    std::set<std::string> const& outside_names);
// The refusal sentence for that reason, or none.
std::optional<std::string> trait_impl_refusal(std::string const& module_path, rust_syntax::Node impl_block,
                                              std::set<std::string> const& trait_names, CrateIndex const& index,
                                              std::set<std::string> const& outside_names);

// The names of the traits declared in the crates under "{root}/crates", found by a
// line scan of their ".rs" files below "src". A folder is visited once, links or not.
Result<std::set<std::string>> workspace_trait_names(std::filesystem::path const& root);
// The trait names that a line scan of one text finds.
void scan_trait_text(std::string_view text, std::set<std::string>& names);

// The local names that the module's `use` items bring in from outside the crate.
std::set<std::string> outside_import_names(std::vector<rust_syntax::Item> const& items);

}  // namespace varneth::mod_api_gen
