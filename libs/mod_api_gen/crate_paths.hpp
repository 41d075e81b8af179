// Names in the parsed game crate: which modules declare each struct, enum and union,
// what each module's `use` items bring in, how a name is followed to the module that
// declares it, how a function is named in messages, and a crate's library name.
// Module paths are segments joined by "::", the first standing for the crate root.
// Thread rule: the index is filled on one thread, then only read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "rust_syntax/syntax.hpp"

namespace varneth::base::toml {
struct Table;
}

namespace varneth::mod_api_gen {

namespace fs = std::filesystem;

// An import into a module: of the crate (`Local`, a module path) or as written.
struct LocalTarget {
    std::string module;
    std::string name;
    bool operator==(LocalTarget const&) const = default;
};
struct AsWrittenTarget {
    std::vector<std::string> segments;
    std::string name;
    bool operator==(AsWrittenTarget const&) const = default;
};
using ImportTarget = std::variant<LocalTarget, AsWrittenTarget>;

struct LocalGlob {
    std::string module;
    bool operator==(LocalGlob const&) const = default;
};
struct AsWrittenGlob {
    std::vector<std::string> segments;
    bool operator==(AsWrittenGlob const&) const = default;
};
using GlobTarget = std::variant<LocalGlob, AsWrittenGlob>;

struct ModuleImports {
    std::vector<GlobTarget> globs;
    std::map<std::string, ImportTarget> names;
};

struct CrateIndex {
    std::map<std::string, std::set<std::string>> types;  // type name -> declaring modules
    std::map<std::string, ModuleImports> modules;
};

// Adds one module, and its inline modules, to the index.
void index_module(CrateIndex& index, std::string const& module_path, std::vector<rust_syntax::Item> const& items);

// A written `use` path seen from a module: a module path of the crate, a path through a
// type declared in the module, or outside the crate.
struct TypePath {
    bool operator==(TypePath const&) const = default;
};
struct OutsidePath {
    bool operator==(OutsidePath const&) const = default;
};
using ModulePathResolution = std::variant<std::string, TypePath, OutsidePath>;
ModulePathResolution resolve_module_path(CrateIndex const& index, std::string const& module_path,
                                         std::vector<std::string> const& segments);

struct OwnerResolution {
    enum class Kind { DeclaredIn, Outside, ImportedUnresolved, Ambiguous, Unresolved };
    Kind kind = Kind::Unresolved;
    std::string module;  // DeclaredIn
    bool operator==(OwnerResolution const&) const = default;
};
OwnerResolution resolve_type_owner(CrateIndex const& index, std::string const& module_path, std::string const& name,
                                   std::set<std::pair<std::string, std::string>>& visited);

// How a function is named in messages: "m::f", "m::T::f" or "m::<T as R>::f".
// `impl_block` is the impl_item around a method, or null for a free function.
std::string replace_display_path(std::string const& module_path, rust_syntax::Node impl_block,
                                 std::string_view function_name);

struct MarkedFunction {
    std::string module;
    std::string path;
    std::optional<std::string> trait_text;
    bool operator==(MarkedFunction const&) const = default;
};
MarkedFunction marked_function_record(std::string const& module_path, rust_syntax::Node impl_block,
                                      std::string_view function_name);

// A function path as a mod writes it, cut at its last `::`: `type_part` and `method` as
// written, `prefix` before the first `::<` of `type_part`, and for the qualified form
// `m::<T as R>::f` the stripped self type and the trait's last segment.
struct InvokerTarget {
    std::string_view method;
    std::string_view type_part;
    std::optional<std::string_view> prefix;
    struct Qualified {
        std::string self_type;
        std::string trait_name;
    };
    std::optional<Qualified> qualified;
};
// Nothing for a text without `::`.
std::optional<InvokerTarget> parse_invoker_target(std::string_view target);

// The canonical path text of a function path as mods and the function list write it:
// generic arguments and white space dropped, a qualified form kept as "m::<T as R>::f".
std::string target_path_text(std::string_view target);
// The text with every angle-bracket group and all white space outside them removed.
std::string stripped_text(std::string_view text);

// The library name of the crate in `folder`: `[lib] name`, else `[package] name`, with
// "-" written "_".
Result<std::string> crate_lib_name(fs::path const& folder);

// A Cargo manifest read with the strict TOML reader; a TOML failure reads
// "{manifest}: {message}" or the parser's message alone.
enum class ManifestMessage { WithPath, ParserOnly };
Result<base::toml::Table> read_manifest(fs::path const& manifest, ManifestMessage message);
// The string at `[table_key] key`, or null when absent or not a string.
std::string const* manifest_string(base::toml::Table const& table, std::string_view table_key, std::string_view key);

// A package or folder name as a crate name: every "-" written "_".
std::string crate_name_of(std::string_view name);
// The crate part of a path text: before its first "::", the whole text without one.
std::string_view crate_segment(std::string_view path);
// The module path without its last segment: what `super` names; nothing for a crate root.
std::optional<std::string> parent_module_path(std::string_view module_path);
// The crates the game crate's `[dependencies]` table (null when the manifest has none)
// always pulls in: every entry but a table whose `optional` is the boolean true.
std::set<std::string> unconditional_dependency_crates(base::toml::Table const* dependencies);
// Catalog order of two declaration names: `base` first, then by the number of the
// file's "// catalog-order: " line (unnumbered last), then by the names' bytes.
bool catalog_order_less(std::map<std::string, std::uint64_t, std::less<>> const& orders, std::string_view a,
                        std::string_view b);

struct GameCrate {
    fs::path folder;
    fs::path library_file;
};
// The folder "crates/{name with - for _}" under the root and its library file.
Result<GameCrate> locate_game_crate(fs::path const& root, std::string_view crate_name);

}  // namespace varneth::mod_api_gen
