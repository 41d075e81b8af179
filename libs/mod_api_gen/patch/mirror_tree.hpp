// The mirror's module tree: one tree per game crate whose code the mirror copies, each
// node standing for the game module at the same path. A node's body re-exports its game
// module's items, carries its `use` items and macro definitions, nests its children
// under the conditions the game declares them with, and holds what the generator placed
// there (copies, support modules, bridges), so copied code resolves its paths as it did
// in the game.
// Thread rule: one generation's thread, with its context.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "mod_api_gen/source/context.hpp"
#include "rust_syntax/tokens.hpp"

namespace varneth::mod_api_gen {

using rust_syntax::Tokens;

struct MirrorModule {
    std::vector<Tokens> items;
    std::map<std::string, MirrorModule> children;
    std::set<std::string> defined_names;
    std::set<std::string> reexported_names;
};

// Game crate name -> the mirror of its root module.
using MirrorTree = std::map<std::string, MirrorModule>;

// The node at the module path below `crate`'s root, created on the way.
MirrorModule& node_at_module_path(MirrorTree& tree, std::string_view module_path, std::string const& crate);
// The patched crate's name for a game crate: `varneth_patched` for the game crate,
// `varneth_patched_core` for `varneth_core`.
std::string mirror_crate_name(std::string_view patched, std::string_view crate);
Tokens flatten_mirror_module(MirrorModule const& node);
void collect_identifiers(Tokens const& tokens, std::set<std::string>& names);
// ASCII letters and digits kept, every other character one `_`.
std::string sanitize_identifier(std::string_view text);

// The tokens of generated text made of fixed pieces around checked names; text that
// does not lex is a fault of the generator, which stops.
Tokens fixed_tokens(std::string const& text);

// `::{library}::{rest}` for a module path, the crate written as its library.
Tokens source_path_of(GeneratorContext const& context, std::string_view module_path);

// --- cfg variants -----------------------------------------------------------------------

struct ModuleVariant {
    std::optional<std::vector<fs::path>> files;
    std::optional<Tokens> condition;
};
std::vector<ModuleVariant> module_cfg_variants(GeneratorContext& context, std::string const& module);
std::optional<Tokens> module_file_cfg(GeneratorContext& context, fs::path const& file);

// --- emission ------------------------------------------------------------------------------

struct UseKeeping {
    std::set<std::string> const* needed = nullptr;      // names copied code needs
    std::set<std::string> const* crate_root = nullptr;  // names the crate root must keep
};

// The module's body, then its children's, recursively; a failure reading or parsing a
// game module ends the whole emission with its message.
Result<Tokens> emit_mirror_module(GeneratorContext& context, std::string const& module, MirrorModule const& node,
                                  bool bridges, UseKeeping keeping,
                                  std::optional<std::vector<fs::path>> const& files = std::nullopt);

// The crate-root names the kept `use` items of the module and its descendants need.
Result<void> collect_crate_root_uses(GeneratorContext& context, std::string const& module, MirrorModule const& node,
                                     std::set<std::string> const& needed, std::set<std::string>& names);

}  // namespace varneth::mod_api_gen
