/*
 * Builds a name index of the workspace crates and resolves written type paths against it.
 * read_workspace_crates only maps crate names to root files; load_crate_scopes fills in a crate's
 * modules when a lookup first needs them. resolve_path interprets the first segment and passes the
 * rest to resolve_segments, which calls back into resolve_path for the next module. The index
 * grows during lookups, and the set of visited module and path pairs ends cycles.
 */
#include "mod_api_gen/internals/source_index.hpp"

#include <fmt/core.h>

#include "base/files.hpp"
#include "base/toml.hpp"
#include "mod_api_gen/crate_paths.hpp"
#include "mod_api_gen/foreign_layouts.hpp"
#include "mod_api_gen/game_modules.hpp"
#include "mod_source/modules.hpp"

namespace varneth::mod_api_gen {

namespace fs = std::filesystem;
namespace rs = rust_syntax;
using rs::Node;

namespace {

std::string joined(std::string const& prefix, std::string const& name) {
    return prefix.empty() ? name : prefix + "::" + name;
}

// There is always at least one segment, so callers may use front() unchecked. A leading `::` would
// give an empty first segment, which is why resolve_path strips it beforehand.
std::vector<std::string> split_path(std::string_view text) {
    std::vector<std::string> segments;
    std::size_t at = 0;
    while (true) {
        auto cut = text.find("::", at);
        segments.emplace_back(text.substr(at, cut == std::string_view::npos ? std::string_view::npos : cut - at));
        if (cut == std::string_view::npos) {
            return segments;
        }
        at = cut + 2;
    }
}

std::string join_segments(std::vector<std::string> const& segments, std::size_t from) {
    std::string out;
    for (std::size_t i = from; i < segments.size(); ++i) {
        out += (i == from ? "" : "::") + segments[i];
    }
    return out;
}

// A crate root has no `::`; find then gives npos and substr returns the whole name.
std::string crate_of(std::string const& module) { return module.substr(0, module.find("::")); }

// Flattens one `use` into bindings, keeping paths as written for resolve_path to interpret later.
// `use self::inner::{self as other, Item}` binds `other` to `self::inner` and `Item` to
// `self::inner::Item`.
void record_use_tree(ModuleScope& scope, std::string const& prefix, rs::UseTree const& tree) {
    using Kind = rs::UseTree::Kind;
    switch (tree.kind) {
        case Kind::Path:
            for (auto const& rest : tree.items) {
                record_use_tree(scope, joined(prefix, tree.ident), rest);
            }
            break;
        case Kind::Name:
            // `a::b::{self}` imports the prefix itself, bound to its last segment: `b` stands for
            // `a::b`.
            if (tree.ident == "self") {
                auto cut = prefix.rfind("::");
                scope.imports[cut == std::string::npos ? prefix : prefix.substr(cut + 2)].push_back(prefix);
            } else {
                scope.imports[tree.ident].push_back(joined(prefix, tree.ident));
            }
            break;
        case Kind::Rename:
            scope.imports[tree.alias].push_back(tree.ident == "self" ? prefix : joined(prefix, tree.ident));
            break;
        case Kind::Glob: scope.globs.insert(prefix); break;
        case Kind::Group:
            for (auto const& member : tree.items) {
                record_use_tree(scope, prefix, member);
            }
            break;
    }
}

void collect_module_scope(SourceIndex& index, std::string const& module, std::vector<std::string> const& cfg,
                          std::vector<rs::Item> const& items, rs::SharedFile const& file) {
    // Creates the scope even for a module that declares nothing, because resolve_segments
    // recognizes a module by its having one.
    index.scopes.try_emplace(module);
    for (auto const& item : items) {
        Node node = item.node;
        if (mod_source::is_test_only(item.attributes)) {
            continue;
        }
        std::string_view kind = node.kind();
        if (kind == "extern_crate_declaration") {
            std::string name(node.field("name").text());
            Node alias = node.field("alias");
            // `extern crate self as me` binds `me` to `crate`, which resolve_path then follows to
            // the crate's root.
            index.scopes[module].imports[alias ? std::string(alias.text()) : name].push_back(
                name == "self" ? "crate" : name);
        } else if (kind == "use_declaration") {
            record_use_tree(index.scopes[module], "", rs::use_item_of(node).tree);
        } else if (kind == "function_item" || kind == "mod_item" || kind == "struct_item" || kind == "enum_item" ||
                   kind == "union_item" || kind == "trait_item" || kind == "type_item") {
            std::string name(node.field("name").text());
            // Functions and unions become names only and get no entry in types, so a union's name
            // resolves but a path into the union, such as `U::a`, gives nothing.
            index.scopes[module].names.insert(name);
            std::string path = module + "::" + name;
            if (kind == "enum_item" || kind == "struct_item" || kind == "trait_item" || kind == "type_item") {
                // Appended, not replaced: declarations of one name in different cfg branches share
                // a path and are all kept.
                index.types[path].push_back({module, cfg, item, file});
            }
            if (kind == "mod_item") {
                // A module without a body lives in a file of its own, which load_crate_scopes
                // passes in as a separate module.
                if (Node body = node.field("body")) {
                    // A copy, so the inline module's conditions do not reach the items declared
                    // after it.
                    auto inner_cfg = cfg;
                    for (auto& text : mod_source::cfg_texts(item.attributes)) {
                        inner_cfg.push_back(std::move(text));
                    }
                    collect_module_scope(index, path, inner_cfg, rs::items_of(body), file);
                }
            }
        }
    }
}

// Continues after `module` has been reached through the segments before `from`. With none left,
// the module or item itself is the answer.
Result<Resolution> resolve_segments(SourceIndex& index, std::string const& module,
                                    std::vector<std::string> const& segments, std::size_t from,
                                    VisitedPaths& visited) {
    if (from >= segments.size()) {
        return Resolution{{module, false}};
    }
    std::string rest = join_segments(segments, from);
    if (index.scopes.contains(module)) {
        return resolve_path(index, module, rest, visited);
    }
    // The rest is a name inside a type, as in `Mode::Fast`. It is appended without a check that
    // the type has such a variant or member.
    if (index.types.contains(module)) {
        return Resolution{{module + "::" + rest, false}};
    }
    return Resolution{};
}

// Whatever came through an import or glob is marked true, regardless of the flag it had when
// found.
void merge_imported(Resolution& into, Resolution const& found) {
    for (auto const& [path, imported] : found) {
        into[path] = true;
    }
}

}  // namespace

Result<SourceIndex> read_workspace_crates(fs::path const& root) {
    SourceIndex index;
    index.root = root;
    fs::path folder = root / "crates";
    auto names = base::utf8_entry_names(folder);
    if (!names) {
        return fail("{}: {}", folder.string(), base::system_error_text(names.error()));
    }
    for (auto const& name : *names) {
        fs::path manifest = folder / name / "Cargo.toml";
        if (!name.starts_with("varneth-") || !base::is_regular_file_at(manifest)) {
            continue;
        }
        // Runs before read_manifest below, so for a broken manifest the error text is the
        // locator's.
        auto located = TRY(locate_game_crate(root, name));
        if (!base::is_regular_file_at(located.library_file)) {
            continue;
        }
        auto table = TRY(read_manifest(manifest, ManifestMessage::WithPath));
        std::string const* lib_name = manifest_string(table, "lib", "name");
        // Without a `[lib]` name the folder name decides, not the package name: `varneth-foo`
        // becomes `varneth_foo`. A written library name is taken as it is.
        std::string crate = lib_name != nullptr ? *lib_name : name;
        if (lib_name == nullptr) {
            std::replace(crate.begin(), crate.end(), '-', '_');
        }
        index.crates[crate] = located.library_file;
    }
    return index;
}

Result<void> load_crate_scopes(SourceIndex& index, std::string const& crate) {
    auto found = index.crates.find(crate);
    // An unknown crate counts as success and adds nothing, so callers need not check first.
    if (index.loaded.contains(crate) || found == index.crates.end()) {
        return {};
    }
    fs::path root_file = found->second;
    // The walk supplies module paths, files and cfg conditions. The declarations come from the
    // loop below, which passes the parsed file along so that each stored item keeps its tree.
    auto modules = TRY(mod_source::walk_crate_modules(crate, root_file, root_file.parent_path(),
                                                      mod_source::CfgGated::Keep, parse_game_source_file));
    index.loaded.insert(crate);
    for (auto const& module : modules) {
        auto text = base::read_whole_file(module.file);
        if (!text) {
            return fail("{}", text.error());
        }
        auto file = TRY(parse_game_source_file(module.file, std::move(*text)));
        collect_module_scope(index, module.module, module.cfg, rs::items_of(file->root()), file);
    }
    return {};
}

Result<Resolution> resolve_path(SourceIndex& index, std::string const& module, std::string const& path,
                                VisitedPaths& visited) {
    // Stops cycles such as two modules that glob-import each other. A pair met again gives an
    // empty result, so each separate lookup needs a new set.
    if (!visited.emplace(module, path).second) {
        return Resolution{};
    }
    if (path.starts_with("::")) {
        auto segments = split_path(std::string_view(path).substr(2));
        // After a leading `::` only workspace crates count, so `::std::sync::Arc` gives nothing
        // although `std::sync::Arc` is returned as written.
        if (!index.crates.contains(segments.front())) {
            return Resolution{};
        }
        TRY(load_crate_scopes(index, segments.front()));
        return resolve_segments(index, segments.front(), segments, 1, visited);
    }
    auto segments = split_path(path);
    std::string const& first = segments.front();
    std::string crate = crate_of(module);
    // Must precede the lookups below, which read the scopes of the module's own crate.
    TRY(load_crate_scopes(index, crate));
    if (first == "std" || first == "core" || first == "alloc") {
        return Resolution{{path, false}};
    }
    if (first == "self") {
        return resolve_segments(index, module, segments, 1, visited);
    }
    if (first == "crate") {
        return resolve_segments(index, crate, segments, 1, visited);
    }
    if (first == "super") {
        // A repeated `super` works because the remaining segments are resolved again from the
        // parent. At the crate root there is no parent and the result is empty.
        auto parent = parent_module_path(module);
        if (!parent) {
            return Resolution{};
        }
        return resolve_segments(index, *parent, segments, 1, visited);
    }
    if (foreign_layout_kind(path)) {
        return Resolution{{path, false}};
    }
    // A reference, not a copy: the lookups below load other crates only, whose modules
    // are other entries of the map, and entries of a map stay where they are.
    ModuleScope const& scope = index.scopes[module];
    // Names declared in the module win over imports, and imports win over other crates and globs.
    if (scope.names.contains(first)) {
        return resolve_segments(index, module + "::" + first, segments, 1, visited);
    }
    if (auto imports = scope.imports.find(first); imports != scope.imports.end()) {
        Resolution result;
        std::string rest = join_segments(segments, 1);
        // The binding is replaced by each path it stands for: `me::Top` becomes `crate::Top`. If
        // two cfg branches import `Thing` from different modules, both targets are returned.
        for (auto const& target : imports->second) {
            auto found = TRY(resolve_path(index, module, rest.empty() ? target : target + "::" + rest, visited));
            merge_imported(result, found);
        }
        return result;
    }
    if (index.crates.contains(first)) {
        TRY(load_crate_scopes(index, first));
        return resolve_segments(index, first, segments, 1, visited);
    }
    Resolution result;
    // Each glob's prefix is put before the whole path, and the finds of all globs are merged.
    for (auto const& glob : scope.globs) {
        auto found = TRY(resolve_path(index, module, glob + "::" + path, visited));
        merge_imported(result, found);
    }
    // Last resort: the same path is tried from the crate root. The result is returned unmerged, so
    // a name declared there keeps the flag false.
    if (result.empty() && module != crate) {
        return resolve_path(index, crate, path, visited);
    }
    return result;
}

}  // namespace varneth::mod_api_gen
