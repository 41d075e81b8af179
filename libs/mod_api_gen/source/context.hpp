// The generator context: everything one generation (or one functions pass) learns about
// a pinned game source. Which files make up each module, the parsed items of modules
// already read (each module read and parsed once), the library names and parsed records
// of the game's crates, and the `macro_rules!` names that are never exported. Every file
// listed with a digest is checked against it when read: the first mismatch is kept for
// the driver, which then fails every target, and every read stays beneath the source
// root.
// Thread rule: one context belongs to one generation on one thread; it is never shared.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "mod_api_gen/crate_paths.hpp"
#include "mod_api_gen/source/function_lists.hpp"
#include "rust_syntax/syntax.hpp"

namespace varneth::mod_api_gen {

namespace fs = std::filesystem;

// The items of one module, with the parsed files they point into.
struct ModuleItems {
    std::vector<rust_syntax::SharedFile> files;
    std::vector<rust_syntax::Item> items;
};

struct GeneratorContext {
    fs::path game_root;
    std::optional<std::string> first_digest_mismatch;
    std::set<std::string> known_crates;
    std::map<std::string, std::vector<fs::path>> module_files;  // module path -> full file paths
    std::map<std::string, ModuleItems> item_cache;
    std::set<std::string> unexported_macros;
    std::map<std::string, std::string> crate_paths;  // crate name -> library name
    std::map<std::string, CrateIndex> crate_records;
    std::map<fs::path, std::string> file_digests;  // full file path -> sha256, compared by components
    // Each file parsed once per generation: the source stays as it is during one, and targets share files.
    std::map<fs::path, rust_syntax::SharedFile> parsed_files;
    // Filled by the replaceability check on first need.
    std::map<std::string, std::set<std::string>> macros_in_scope;  // module path -> macro names
    std::optional<std::set<std::string>> game_crate_facts;          // the trait names the workspace declares
};

// A context for the functions pass: the game crate's library file and its `game` tree,
// with the macro names of every `.rs` file below the crate's source folder.
Result<GeneratorContext> open_game_source(fs::path const& root);

// A context for a generation, built from the function index alone: every listed module
// file joined under the root with its digest. Fails with "functions.json names `{path}`,
// which is not a path inside the game's source" for a listed path that leaves the root.
Result<GeneratorContext> index_context(fs::path const& root, FunctionList const& index);

// Makes a crate of the game's source known to the context; false when it cannot be
// found or walked (nothing is remembered of a failure).
bool load_source_crate(GeneratorContext& context, std::string const& crate_name);

// The crate's parsed record, built once: "{path}: {message}" for an unreadable or
// unparsable module file, or the walk's own text.
Result<CrateIndex const*> crate_record(GeneratorContext& context, std::string const& crate_name);

// The unexported `macro_rules!` definitions a module sees: its own, then those of its
// `#[macro_use]` child modules, in order.
std::vector<rust_syntax::Item> module_macro_definitions(GeneratorContext& context, std::string const& module);

// Adds the name after every "macro_rules!" of the text to `exported` when
// "#[macro_export]" stands right before it (white space between allowed), else to
// `unexported`.
void scan_macro_rules_names(std::string_view text, std::set<std::string>& unexported, std::set<std::string>& exported);

// The files below a folder whose extension is exactly `rs`, folders listed in place;
// what cannot be listed is passed over.
std::vector<fs::path> rust_files_under(fs::path const& folder);

// --- module sources ---------------------------------------------------------------------

// The file's text, beneath the game root and checked against its listed digest:
// "{path}: {error}", or "{path} differs from this game build's functions.json: the
// source is not the build's" (also kept as the context's first mismatch).
Result<std::string> read_game_source(GeneratorContext& context, fs::path const& path);

// The file read as `read_game_source` reads it, then parsed, once per context: a failure
// is not kept, so every caller meets it.
Result<rust_syntax::SharedFile> parsed_game_source(GeneratorContext& context, fs::path const& path);

// The module's items: from its files, or from an inline `mod name { ... }` of its
// parent. "no module {path}" when neither has it.
Result<ModuleItems const*> module_items(GeneratorContext& context, std::string const& module);

bool game_module_exists(GeneratorContext& context, std::string const& module);

}  // namespace varneth::mod_api_gen
