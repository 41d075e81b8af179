// The names of the workspace's own crates, as an internals run needs them to turn a
// type path written in some module of the game source into the full paths of the
// declarations it can name, without asking the compiler: what each module declares and
// imports (every cfg branch merged, visibility ignored), and the enum, struct, trait and
// type-alias declarations with the cfg predicates around them. Crates are read lazily,
// each once; a lookup follows `self`, `crate`, `super`, declared names, imports, other
// crates and glob imports, and falls back to the crate root.
// Thread rule: one run's index on its thread; files are read on it.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "rust_syntax/syntax.hpp"

namespace varneth::mod_api_gen {

struct ModuleScope {
    std::set<std::string> names;
    std::map<std::string, std::vector<std::string>> imports;  // binding -> paths, in the order met
    std::set<std::string> globs;
};

struct TypeDefinition {
    std::string module;
    std::vector<std::string> cfg;  // the module file's and enclosing inline modules'
    rust_syntax::Item item;
    rust_syntax::SharedFile file;  // keeps the item's tree alive
};

struct SourceIndex {
    std::filesystem::path root;
    std::map<std::string, std::filesystem::path> crates;  // crate name -> root file
    std::set<std::string> loaded;
    std::map<std::string, ModuleScope> scopes;
    std::map<std::string, std::vector<TypeDefinition>> types;
};

// Full path -> reached through an import.
using Resolution = std::map<std::string, bool>;
using VisitedPaths = std::set<std::pair<std::string, std::string>>;

// The `varneth-*` crate folders under `root`/crates with an existing root file.
Result<SourceIndex> read_workspace_crates(std::filesystem::path const& root);

Result<void> load_crate_scopes(SourceIndex& index, std::string const& crate);

// The paths that `path`, written in `module`, can name.
Result<Resolution> resolve_path(SourceIndex& index, std::string const& module, std::string const& path,
                                VisitedPaths& visited);

}  // namespace varneth::mod_api_gen
