// The reach of copied code: the modules a mirror needs beyond those the generator
// placed code in. Copied functions, the macro definitions a module sees and the game
// modules' own `use` items name other modules by path; a module reached through a
// private `use` or glob import gets a mirror node of its own, so the path still
// resolves in the mirror. Repeats until nothing new is reached. Works on texts and
// tokens, not on the compiler's name resolution, and only ever adds empty nodes.
// Thread rule: one generation's thread, with its context.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "mod_api_gen/patch/mirror_tree.hpp"

namespace varneth::mod_api_gen {

struct UseLeaf {
    std::vector<std::string> segments;
    std::optional<std::string> local_name;  // none for a glob
};
std::vector<UseLeaf> flatten_use_tree(rust_syntax::UseTree const& tree);

struct ReachedPath {
    std::vector<std::string> segments;
    bool glob = false;
};
// The paths named in the tokens (their `use` statements and other paths of two or more
// segments), as seen from a module at `depth` inline modules below the scanned code.
std::vector<ReachedPath> scan_reached_paths(Tokens const& tokens);

// Grows the tree below the game crate's root node `root` (path `root_path`).
void reach_mirror_modules(GeneratorContext& context, std::string const& root_path, MirrorModule& root);

}  // namespace varneth::mod_api_gen
