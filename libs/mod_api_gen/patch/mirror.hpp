// The mixin mirror: the crates a native build compiles beside the game, holding copies
// of exactly the game functions the installed mods' rows target, taken out of the
// pinned source, with everything they need to compile there (the game's module tree
// around them, support modules, bridges, loop helpers). Every file read is checked
// against the function index first; a source that differs fails every target with
// E_MIXIN_SOURCE. The result is all files and copy records, or only refusals.
// Thread rule: runs on the caller's thread; nothing outlives the call.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "mod_api_gen/patch/bridges.hpp"
#include "mod_api_gen/patch/copies.hpp"
#include "mod_api_gen/patch/loop_helpers.hpp"
#include "mod_api_gen/patch/mixin_error.hpp"
#include "mod_api_gen/source/function_lists.hpp"

namespace varneth::mod_api_gen {

struct SupportModuleRow {
    std::string label;
    std::string file;  // a path that a listed file of the game crate ends with
    std::string name;
    std::string source;
    bool public_module = false;  // the row's visibility is exactly "pub"
};

struct MixinRows {
    std::vector<SupportModuleRow> modules;
    std::vector<BridgeRow> bridges;
    std::vector<FilledLoop> loops;
    std::set<std::string> module_identifiers;
};

struct MirrorFile {
    std::string crate_name;
    std::string text;
    bool operator==(MirrorFile const&) const = default;
};

struct MirrorOutput {
    std::vector<MirrorFile> files;   // by game crate name
    std::vector<CopyRecord> copies;  // by target
};

using MirrorResult = std::variant<MirrorOutput, std::vector<MixinError>>;

MirrorResult generate_mixin_mirror(std::filesystem::path const& source_root, std::string const& patched_crate,
                                   std::vector<std::string> const& targets, MixinRows const& rows,
                                   FunctionList const& index);

}  // namespace varneth::mod_api_gen
