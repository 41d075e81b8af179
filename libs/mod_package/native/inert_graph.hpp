// The inert copy of a native mod's crate graph that Cargo resolves registry pins in:
// the manifests of the mod's crate and of every crate it links by `path`, rewritten so
// that no build script, automatic target or source file of the mod remains (each crate
// gets an empty `inert.rs` library), no SDK crate is named, no source but crates.io can
// be, and no path leaves the mod's folder or goes through a link. The mod's own folder
// is only read.
// Thread rule: any thread; the functions keep nothing.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "base/toml_fwd.hpp"

namespace varneth::mod_package::native {

// Writes the copy of the crate graph of the mod in `mod` into `output`, each crate at
// its path relative to the mod. Stops at the first refusal; what was written stays.
Result<void> write_inert_crate_graph(std::filesystem::path const& mod, std::filesystem::path const& output);

// The tables of a manifest that hold dependency sections: the top-level table itself,
// then each table entry of its `target` table (one per target condition).
std::vector<toml::table*> target_dependency_tables(toml::table& manifest);

// Checks and rewrites the dependency tables of one table (a manifest's top level or one
// of its `target` sections) of the crate at `crate` (relative to `mod`): SDK crates that
// pass their source check are removed (the build hands them over itself), a git,
// registry or workspace source is refused, and each `path` dependency's crate is pushed
// on `worklist`, its `path` left as written. The registry build's workspace copy uses
// it on tables of its own too.
Result<void> rewrite_dependency_tables(std::filesystem::path const& mod, std::string_view crate, toml::table& table,
                                       std::vector<std::string>& worklist);

// The crate a `path` dependency of the crate at `from` (relative to `mod`, "/"
// between components) names, normalised and relative to `mod`. Refusals: a backslash,
// a path leaving the mod, a missing or linked folder on the way.
Result<std::string> resolve_dependency_path(std::filesystem::path const& mod, std::string_view from,
                                            std::string_view text);

}  // namespace varneth::mod_package::native
