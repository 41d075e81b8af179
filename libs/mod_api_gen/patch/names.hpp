// The name rules the mirror shares: which items a module lists under a name (test code
// left out, each name and cfg text once), what a `mod` declaration says about the file
// it loads and its condition, which items are public, the names `use` trees bind and
// take from the crate root, and which module a relative path names.
// Thread rule: plain functions; the path resolution reads through the caller's context.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mod_api_gen/source/context.hpp"
#include "mod_api_gen/loops/published_loops.hpp"
#include "rust_syntax/syntax.hpp"
#include "rust_syntax/tokens.hpp"

namespace varneth::mod_api_gen {

using rust_syntax::Tokens;
using rust_syntax::UseTree;

// --- attribute filters ------------------------------------------------------------------

// Test code: an attribute named `test`, or a `cfg` whose printed text holds "test".
bool is_test_code(std::vector<rust_syntax::Attribute> const& attributes);

struct NamedItem {
    std::string name;
    std::vector<rust_syntax::Attribute> cfg;  // the item's `cfg` attributes as written
};
// The module's named items in order, test code, `const _` and `tests` left out, each
// (name, cfg text) once.
std::vector<NamedItem> list_named_items(std::vector<rust_syntax::Item> const& items);

struct ModDeclaration {
    std::optional<Tokens> condition;  // `all(...)` over several `cfg` predicates
    std::optional<std::string> path;
    std::vector<std::pair<Tokens, std::string>> cfg_attr_paths;
};
std::optional<ModDeclaration> mod_declaration_facts(rust_syntax::Item const& item, std::string_view name);

// --- name filters ---------------------------------------------------------------------------

// The name of a plainly `pub` constant, enum, function, module, static, struct, trait,
// type alias or union.
std::optional<std::string> public_item_name(rust_syntax::Item const& item);
bool is_listed_kind(rust_syntax::Node node);
bool is_plain_pub(rust_syntax::Node node);
bool keep_listed_name(bool restrict, std::set<std::string> const& public_names, std::set<std::string> const& reexported,
                      std::string const& name);
bool loop_row_is_targeted(std::set<std::string> const& targets, PublishedLoop const& loop);

// --- use trees ---------------------------------------------------------------------------------

std::vector<std::string> use_tree_bound_names(UseTree const& tree);
void crate_use_names(UseTree const& tree, bool under_crate, std::set<std::string>& names);
void use_tree_root_names(UseTree const& tree, std::set<std::string>& names);
// The `use` item's tree printed back: attributes, visibility, `use`, `::` when leading.
Tokens use_tree_tokens(UseTree const& tree);

// --- module paths --------------------------------------------------------------------------------

std::optional<std::string> resolve_module_path(GeneratorContext& context, std::string const& current,
                                               std::vector<std::string> const& segments);
bool names_game_module(GeneratorContext& context, std::string const& current, std::vector<std::string> const& segments);
// "{module}::{name}" when that is a game module.
std::optional<std::string> child_module_path(GeneratorContext& context, std::string const& module,
                                             std::string const& name);

}  // namespace varneth::mod_api_gen
