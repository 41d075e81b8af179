// A function index made straight from a small game source, for tests and benchmarks
// that need a `functions.json` without the game build's own lister: every crate under
// `crates`, the game crate as its library file and `game` tree, every function under its
// path text (several under one path are refused as ambiguous). No replaceability rules.
#pragma once

#include <filesystem>
#include <string>

#include "base/digest.hpp"
#include "base/files.hpp"
#include "mod_api_gen/crate_paths.hpp"
#include "mod_api_gen/replace.hpp"
#include "mod_api_gen/source/file_functions.hpp"
#include "mod_api_gen/source/function_lists.hpp"
#include "mod_api_gen/source/game_source.hpp"
#include "rust_syntax/syntax.hpp"

namespace varneth::mod_api_gen::fixture {

inline FunctionList index_of_source(std::filesystem::path const& root, std::string const& commit = "fixture") {
    namespace fs = std::filesystem;
    FunctionList index;
    index.build.commit = commit;
    FoundFunctions found;
    std::vector<rust_syntax::SharedFile> parsed;
    for (auto const& entry : fs::directory_iterator(root / "crates")) {
        if (!fs::exists(entry.path() / "Cargo.toml")) {
            continue;
        }
        std::string crate = entry.path().filename().string();
        std::replace(crate.begin(), crate.end(), '-', '_');
        std::vector<mod_source::WalkedModule> modules;
        if (crate == "varneth_client") {
            fs::path source = entry.path() / "src";
            modules.push_back({"varneth_client", source / "lib.rs", {}});
            auto game = game_module_file(source, mod_source::CfgGated::Keep).value();
            modules.insert(modules.end(), game.begin(), game.end());
        } else {
            modules = crate_module_tree(root, crate).value();
        }
        CrateModules& listed = index.crates[crate];
        listed.library = crate_lib_name(entry.path()).value();
        for (auto const& module : modules) {
            std::string relative = normalize_path(module.file).lexically_relative(normalize_path(root)).generic_string();
            std::string text = base::read_whole_file(module.file).value();
            listed.modules[module.module].push_back({relative, base::digest_hex(base::DigestKind::Sha256, text)});
            auto file = rust_syntax::parse_file(relative, text).value();
            collect_function_candidates(module.module, rust_syntax::items_of(file->root()),
                                        {relative, module.module, file->text()}, found);
            parsed.push_back(std::move(file));
        }
    }
    for (auto const& [path, functions] : found) {
        if (functions.size() == 1) {
            index.functions[path] = functions.front().record;
        } else {
            index.refused[path] = {MixinCode::TargetAmbiguous, "several functions have this path (a cfg-gated pair, for one)"};
        }
    }
    return index;
}

}  // namespace varneth::mod_api_gen::fixture
