// The module through which a native mod reaches the game internals it declares: each
// declaration checked against the game build's internals index (missing, changed,
// gated, ambiguous), then re-exported exactly, grouped into the game's modules. For a
// mod that links the internals crate without declaring anything, the all-internals
// form re-exports every item the index lets a mod name.
// Thread rule: pure functions, but `read_mod_internals` reads a file.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "content/native_mods/mod_rules.hpp"
#include "mod_package/manifest/build_data.hpp"
#include "mod_package/manifest/manifest.hpp"

namespace varneth::native_prebuilt {

using mod_package::manifest::ListedInternal;
using mod_package::manifest::ListedInternals;

// `{folder}/internals.json`.
Result<ListedInternals> read_mod_internals(std::filesystem::path const& folder);

struct InternalsSource {
    std::string text;
    // The crates the text names; always holds "varneth_client".
    std::set<std::string> crates;
};

using InternalsResult = tl::expected<InternalsSource, native_mods::InternalsError>;

// The declared internals, each checked first; re-exported only when the manifest has a
// `native` table.
InternalsResult declared_internals_source(ListedInternals const& index, mod_package::manifest::Manifest const& manifest);

// Every unconditional, non-member, non-module item of the index, under
// "#![allow(deprecated)]"; the mod's own declarations play no part.
InternalsResult internals_declarations(ListedInternals const& index, mod_package::manifest::Manifest const& manifest);

// The path to re-export for one entry: the item itself, or for a method or field the
// type that owns it; PATH when it can't be named.
tl::expected<std::string, native_mods::InternalsError> reexport_path(ListedInternals const& index,
                                                                     ListedInternal const& entry);

// One module of the generated tree: its re-export lines and sub-modules, in byte order.
struct InternalsModuleTree {
    std::set<std::string> items;
    std::map<std::string, InternalsModuleTree> children;
};

void insert_internals_path(InternalsModuleTree& tree, std::string_view path, std::set<std::string>& crates);
void render_internals_tree(InternalsModuleTree const& tree, std::string& text, std::size_t depth);

// Declarations without a hash take the hash of the entry they resolve to.
mod_package::manifest::Manifest fill_internal_hashes(ListedInternals const& index,
                                                     mod_package::manifest::Manifest manifest);

}  // namespace varneth::native_prebuilt
