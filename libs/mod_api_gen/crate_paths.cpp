/*
 * Indexes the modules of a parsed Rust crate and answers where a type name seen in one of them is
 * declared. Indexing stores two things per crate: the modules declaring each type name, and each
 * module's imports, either already rooted in the crate or kept as written. Lookups then follow
 * named imports and globs from module to module through that index, so a module has to be indexed
 * before names are resolved through it. The remaining functions bring function paths into one text
 * form and read crate names, library files and dependencies from Cargo manifests.
 */
#include "mod_api_gen/crate_paths.hpp"

#include <algorithm>
#include <tuple>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/files.hpp"
#include "base/relative_path.hpp"
#include "base/toml.hpp"
#include "mod_api_gen/walkers.hpp"
#include "rust_syntax/tokens.hpp"

namespace varneth::mod_api_gen {

namespace rs = rust_syntax;
using rs::Node;
using rs::UseTree;

namespace {

// Without a "::" the search gives npos and substr returns the whole text, so a crate root is its
// own first segment.
std::string first_segment(std::string const& module_path) { return module_path.substr(0, module_path.find("::")); }

// A crate root is returned unchanged, so `super` written in "game" stays in "game".
// parent_module_path reports that case as nothing instead.
std::string without_last_segment(std::string const& module_path) {
    auto cut = module_path.rfind("::");
    return cut == std::string::npos ? module_path : module_path.substr(0, cut);
}

// Walks a `use` tree whose start is already a module of the crate; `base` is the module path
// reached so far. In "game::a", `use self::d::{e as f, self}` arrives with base "game::a", moves
// on to "game::a::d", records f as the name e of that module and records nothing for `self`.
void index_use_tree_from(ModuleImports& imports, std::string const& base, UseTree const& tree) {
    switch (tree.kind) {
        case UseTree::Kind::Path:
            // index_use has consumed the first `super`; this handles further ones. From
            // "game::a::b", `use super::super::X` arrives with base "game::a" and goes on with
            // "game".
            if (tree.ident == "super") {
                index_use_tree_from(imports, without_last_segment(base), tree.items.front());
            } else {
                index_use_tree_from(imports, base + "::" + tree.ident, tree.items.front());
            }
            return;
        case UseTree::Kind::Name:
            // `self` in a group imports the module itself and not a type inside it, so it makes no
            // entry.
            if (tree.ident != "self") {
                imports.names[tree.ident] = LocalTarget{base, tree.ident};
            }
            return;
        case UseTree::Kind::Rename:
            if (tree.ident != "self") {
                // The key is the alias, the name this module uses, while the target keeps the
                // original name, which is the one to look up in the other module.
                imports.names[tree.alias] = LocalTarget{base, tree.ident};
            }
            return;
        case UseTree::Kind::Glob:
            // The variant moved in holds a LocalGlob; g++ 12 at -O2 also inlines the move of
            // the other alternative, which it then calls maybe uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
            imports.globs.push_back(LocalGlob{base});
#pragma GCC diagnostic pop
            return;
        case UseTree::Kind::Group:
            for (auto const& member : tree.items) {
                index_use_tree_from(imports, base, member);
            }
            return;
    }
}

// The counterpart for paths whose start is not settled yet. `stack` holds the segments above the
// current node, and each recorded target copies it. For `std::fmt::{Display, Write as W}` both
// members see {"std", "fmt"}.
void index_use_tree_as_written(ModuleImports& imports, std::vector<std::string>& stack, UseTree const& tree) {
    switch (tree.kind) {
        case UseTree::Kind::Path:
            stack.push_back(tree.ident);
            index_use_tree_as_written(imports, stack, tree.items.front());
            // The pop restores the prefix for the next member of an enclosing group; without it,
            // segments of one member would leak into its siblings.
            stack.pop_back();
            return;
        case UseTree::Kind::Name:
            if (tree.ident != "self") {
                imports.names[tree.ident] = AsWrittenTarget{stack, tree.ident};
            }
            return;
        case UseTree::Kind::Rename:
            imports.names[tree.alias] = AsWrittenTarget{stack, tree.ident};
            return;
        case UseTree::Kind::Glob:
            imports.globs.push_back(AsWrittenGlob{stack});
            return;
        case UseTree::Kind::Group:
            for (auto const& member : tree.items) {
                index_use_tree_as_written(imports, stack, member);
            }
            return;
    }
}

// Picks the walker by the first segment: `crate`, `self` and `super` can be turned into a module
// path at once, with "game::a" giving "game", "game::a" and "game" in turn.
void index_use(ModuleImports& imports, std::string const& module_path, Node use_declaration) {
    rs::UseItem use = rs::use_item_of(use_declaration);
    UseTree const& tree = use.tree;
    if (!use.leading_colon && tree.kind == UseTree::Kind::Path) {
        if (tree.ident == "crate") {
            index_use_tree_from(imports, first_segment(module_path), tree.items.front());
            return;
        }
        if (tree.ident == "self") {
            index_use_tree_from(imports, module_path, tree.items.front());
            return;
        }
        if (tree.ident == "super") {
            index_use_tree_from(imports, without_last_segment(module_path), tree.items.front());
            return;
        }
    }
    // Here the first segment may be a child module, a type or another crate. That depends on the
    // whole index, which may still be filling, so resolve_module_path decides it at lookup time.
    std::vector<std::string> stack;
    index_use_tree_as_written(imports, stack, tree);
}

}  // namespace

// May be called more than once for the same path: declarations and imports add up, and a later
// import of a name replaces the earlier one.
void index_module(CrateIndex& index, std::string const& module_path, std::vector<rs::Item> const& items) {
    ModuleImports imports;
    // Imports from an earlier call are taken out, extended in the local copy and stored again at
    // the end, so the final assignment loses none of them.
    if (auto existing = index.modules.find(module_path); existing != index.modules.end()) {
        imports = std::move(existing->second);
        index.modules.erase(existing);
    }
    for (auto const& item : items) {
        std::string_view kind = item.node.kind();
        if (kind == "struct_item" || kind == "enum_item" || kind == "union_item") {
            index.types[std::string(item.node.field("name").text())].insert(module_path);
        } else if (kind == "mod_item") {
            // Only an inline module has a body. A plain `mod name;` adds nothing here, and its
            // items need their own call with the full module path.
            if (Node body = item.node.field("body")) {
                index_module(index, module_path + "::" + std::string(item.node.field("name").text()),
                             rs::items_of(body));
            }
        } else if (kind == "use_declaration") {
            index_use(imports, module_path, item.node);
        }
    }
    // Stored even when the module imports nothing, because resolve_module_path recognises a child
    // module by its key in this map.
    index.modules[module_path] = std::move(imports);
}

// The order of the checks decides: a child module wins over a type of the same name, and both win
// over the crate's own name as first segment.
ModulePathResolution resolve_module_path(CrateIndex const& index, std::string const& module_path,
                                         std::vector<std::string> const& segments) {
    if (segments.empty()) {
        return OutsidePath{};
    }
    // Only the first segment is looked up. From "game" with child `a`, {"a", "Foo"} gives
    // "game::a::Foo" even if no such module exists; resolve_type_owner then finds no entry for it
    // and reports Unresolved.
    if (index.modules.contains(module_path + "::" + segments.front())) {
        return module_path + "::" + fmt::format("{}", fmt::join(segments, "::"));
    }
    if (auto type = index.types.find(segments.front()); type != index.types.end() && type->second.contains(module_path)) {
        return TypePath{};
    }
    // Handles a path that starts with the crate's own name: from "game::x", {"game", "a"} is
    // already a full module path and is only joined.
    if (segments.front() == first_segment(module_path)) {
        return fmt::format("{}", fmt::join(segments, "::"));
    }
    return OutsidePath{};
}

// Looks in the order of Rust's shadowing rules: types declared in the module, then named imports,
// then globs. A hit at one stage ends the search, so a glob cannot compete with a named import.
OwnerResolution resolve_type_owner(CrateIndex const& index, std::string const& module_path, std::string const& name,
                                   std::set<std::pair<std::string, std::string>>& visited) {
    using Kind = OwnerResolution::Kind;
    // `visited` is shared by the whole search and ends import cycles: a pair of module and name
    // seen before counts as Unresolved. Start each new question with an empty set, or pairs left
    // from the last one will hide real declarations.
    if (!visited.insert({module_path, name}).second) {
        return {Kind::Unresolved, {}};
    }
    if (auto type = index.types.find(name); type != index.types.end() && type->second.contains(module_path)) {
        return {Kind::DeclaredIn, module_path};
    }
    auto module = index.modules.find(module_path);
    if (module == index.modules.end()) {
        return {Kind::Unresolved, {}};
    }
    ModuleImports const& imports = module->second;
    if (auto import = imports.names.find(name); import != imports.names.end()) {
        OwnerResolution found;
        if (auto const* local = std::get_if<LocalTarget>(&import->second)) {
            found = resolve_type_owner(index, local->module, local->name, visited);
        } else {
            auto const& written = std::get<AsWrittenTarget>(import->second);
            // Outside paths and paths through a type both leave no module to search, and so does
            // an empty segment list, as for a bare `use Foo;`. For a named import each of these is
            // a definite Outside.
            auto target = resolve_module_path(index, module_path, written.segments);
            auto const* target_module = std::get_if<std::string>(&target);
            if (target_module == nullptr) {
                return {Kind::Outside, {}};
            }
            found = resolve_type_owner(index, *target_module, written.name, visited);
        }
        // The module does import the name, though its declaration was not found. The separate kind
        // keeps this apart from a name that nothing mentions.
        return found.kind == Kind::Unresolved ? OwnerResolution{Kind::ImportedUnresolved, {}} : found;
    }
    // A set, so several globs leading to the same declaring module count once and do not make the
    // name ambiguous.
    std::set<std::string> candidates;
    bool outside = false;
    bool unresolved_import = false;
    for (auto const& glob : imports.globs) {
        std::string target;
        if (auto const* local = std::get_if<LocalGlob>(&glob)) {
            target = local->module;
        } else {
            auto resolved = resolve_module_path(index, module_path, std::get<AsWrittenGlob>(glob).segments);
            // A glob from outside the crate might bring in the name, but its contents are not
            // indexed. It is only noted as a possibility, unlike a named import, which is surely
            // Outside.
            if (std::holds_alternative<OutsidePath>(resolved)) {
                unresolved_import = true;
                continue;
            }
            // A glob through a type, such as `use Enum::*`, brings in variants and no types, so it
            // cannot supply the name.
            if (std::holds_alternative<TypePath>(resolved)) {
                continue;
            }
            target = std::get<std::string>(resolved);
        }
        OwnerResolution found = resolve_type_owner(index, target, name, visited);
        switch (found.kind) {
            case Kind::DeclaredIn: candidates.insert(found.module); break;
            case Kind::Outside: outside = true; break;
            case Kind::ImportedUnresolved: unresolved_import = true; break;
            // Further globs could only add candidates, so an ambiguity found deeper down is final.
            case Kind::Ambiguous: return found;
            case Kind::Unresolved: break;
        }
    }
    // All outside finds together count as one candidate. One declaring module plus an outside find
    // makes 2, which is Ambiguous.
    std::size_t count = candidates.size() + (outside ? 1 : 0);
    if (count >= 2) {
        return {Kind::Ambiguous, {}};
    }
    if (count == 1) {
        return outside ? OwnerResolution{Kind::Outside, {}} : OwnerResolution{Kind::DeclaredIn, *candidates.begin()};
    }
    // Globs with unknown contents matter only when no candidate was found; a real candidate
    // outweighs them.
    return {unresolved_import ? Kind::ImportedUnresolved : Kind::Unresolved, {}};
}

// The type keeps its generic arguments here, as in "game::a::Timer<'_>::f"; they are dropped only
// when the text goes through target_path_text.
std::string replace_display_path(std::string const& module_path, Node impl_block, std::string_view function_name) {
    if (!impl_block) {
        return fmt::format("{}::{}", module_path, function_name);
    }
    std::string type = erased_type_text(impl_block.field("type"));
    Node trait = impl_block.field("trait");
    if (!trait) {
        return fmt::format("{}::{}::{}", module_path, type, function_name);
    }
    // Only the name of the trait's last segment is shown, so `impl fmt::Display for X` reads "<X
    // as Display>".
    return fmt::format("{}::<{} as {}>::{}", module_path, type, trait_last_segment(trait).name.text(), function_name);
}

// The path goes through the same normalising as a path written by a mod, so the two can be
// compared as text: "game::a::Timer<'_>::f" is recorded as "game::a::Timer::f". The trait text
// keeps its full path, "fmt::Display", which the path text has lost.
MarkedFunction marked_function_record(std::string const& module_path, Node impl_block, std::string_view function_name) {
    MarkedFunction record{module_path, target_path_text(replace_display_path(module_path, impl_block, function_name)),
                          std::nullopt};
    if (impl_block) {
        if (Node trait = impl_block.field("trait")) {
            record.trait_text = rs::without_spaces(rs::print(trait));
        }
    }
    return record;
}

// Copies only bytes at bracket depth 0. In "Vec<Option<T>>::new" the depth goes 1, 2, 1, 0, which
// leaves "Vec::new".
std::string stripped_text(std::string_view text) {
    std::string out;
    std::size_t depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '<') {
            ++depth;
        } else if (c == '>') {
            // The depth is unsigned, so an unmatched '>' must hold it at 0; wrapping round would
            // drop the rest of the text.
            depth = depth > 0 ? depth - 1 : 0;
        } else if (depth == 0) {
            // Plain char may be signed, and then bytes from 0x80 up would compare as negative and
            // never equal the lead bytes below.
            unsigned char u = static_cast<unsigned char>(c);
            bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
            // U+0085, U+00A0 and the spaces of U+1680..U+3000 are white space too.
            if (u == 0xC2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) == 0x85 ||
                                                     static_cast<unsigned char>(text[i + 1]) == 0xA0)) {
                ++i;
                continue;
            }
            if (u == 0xE2 && i + 2 < text.size()) {
                auto b1 = static_cast<unsigned char>(text[i + 1]);
                auto b2 = static_cast<unsigned char>(text[i + 2]);
                // These are the UTF-8 tails of U+2000 to U+200A, U+2028, U+2029, U+202F and
                // U+205F.
                bool unicode_space = (b1 == 0x80 && (b2 <= 0x8A || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF)) ||
                                     (b1 == 0x81 && b2 == 0x9F);
                if (unicode_space) {
                    i += 2;
                    continue;
                }
            }
            // The remaining two three-byte spaces, U+1680 and U+3000.
            if ((u == 0xE1 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x9A &&
                 static_cast<unsigned char>(text[i + 2]) == 0x80) ||
                (u == 0xE3 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                 static_cast<unsigned char>(text[i + 2]) == 0x80)) {
                i += 2;
                continue;
            }
            if (!space) {
                out += c;
            }
        }
    }
    return out;
}

namespace {

std::string last_segment(std::string_view text) {
    auto cut = text.rfind("::");
    return std::string(cut == std::string_view::npos ? text : text.substr(cut + 2));
}

}  // namespace

// `method`, `type_part` and `prefix` are views into `target`, so its text must outlive the result;
// the qualified names are owned strings.
std::optional<InvokerTarget> parse_invoker_target(std::string_view target) {
    auto last = target.rfind("::");
    if (last == std::string_view::npos) {
        return std::nullopt;
    }
    InvokerTarget out;
    out.type_part = target.substr(0, last);
    out.method = target.substr(last + 2);
    // For "world::<World<'a> as crate::sim::Tick<T>>::tick" the prefix is "world", the text inside
    // the outer brackets is "World<'a> as crate::sim::Tick<T>", and the qualified pair becomes
    // World and Tick.
    auto turbofish = out.type_part.find("::<");
    if (turbofish == std::string_view::npos) {
        return out;
    }
    out.prefix = out.type_part.substr(0, turbofish);
    // The size check also keeps the length below from wrapping: it takes off the three characters
    // of "::<" and the closing '>'.
    if (turbofish + 3 < out.type_part.size() && out.type_part.ends_with('>')) {
        std::string_view inner = out.type_part.substr(turbofish + 3, out.type_part.size() - turbofish - 4);
        auto as = inner.find(" as ");
        if (as != std::string_view::npos) {
            out.qualified = InvokerTarget::Qualified{stripped_text(inner.substr(0, as)),
                                                     last_segment(stripped_text(inner.substr(as + 4)))};
        }
    }
    return out;
}

std::string target_path_text(std::string_view target) {
    auto parsed = parse_invoker_target(target);
    if (!parsed) {
        return stripped_text(target);
    }
    if (parsed->qualified) {
        // `prefix` can be read unchecked because parse_invoker_target sets it before it ever sets
        // `qualified`.
        return fmt::format("{}::<{} as {}>::{}", stripped_text(*parsed->prefix), parsed->qualified->self_type,
                           parsed->qualified->trait_name, parsed->method);
    }
    return fmt::format("{}::{}", stripped_text(parsed->type_part), parsed->method);
}

// A missing table, an entry that is not a table, a missing key and a value of another type all
// give null, so callers treat them alike. They keep the table alive while they use the pointer.
std::string const* manifest_string(base::toml::Table const& table, std::string_view table_key, std::string_view key) {
    auto const* entry = table.find(table_key);
    auto const* inner = entry != nullptr ? entry->value.as_table() : nullptr;
    auto const* value = inner != nullptr ? inner->find(key) : nullptr;
    return value != nullptr ? value->value.as_string() : nullptr;
}

// `message` shapes parse failures only; a failure to read the file is passed on unchanged in both
// modes.
Result<base::toml::Table> read_manifest(fs::path const& manifest, ManifestMessage message) {
    auto text = TRY(base::read_whole_file(manifest));
    auto table = base::toml::parse(text);
    if (!table) {
        if (message == ManifestMessage::WithPath) {
            return fail("{}: {}", manifest.string(), table.error().message);
        }
        return fail("{}", table.error().message);
    }
    return std::move(*table);
}

Result<std::string> crate_lib_name(fs::path const& folder) {
    fs::path manifest = folder / "Cargo.toml";
    auto table = TRY(read_manifest(manifest, ManifestMessage::WithPath));
    std::string const* name = manifest_string(table, "lib", "name");
    // A `[lib] name` that is not a string also falls back: `name = 3` beside a package named "a-b"
    // gives "a_b".
    if (name == nullptr) {
        name = manifest_string(table, "package", "name");
    }
    if (name == nullptr) {
        return fail("{}: no package name", manifest.string());
    }
    return crate_name_of(*name);
}

std::string crate_name_of(std::string_view name) {
    std::string out(name);
    std::replace(out.begin(), out.end(), '-', '_');
    return out;
}

// A leading "::" gives an empty segment, not the name after it.
std::string_view crate_segment(std::string_view path) { return path.substr(0, path.find("::")); }

std::optional<std::string> parent_module_path(std::string_view module_path) {
    auto cut = module_path.rfind("::");
    if (cut == std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(module_path.substr(0, cut));
}

std::set<std::string> unconditional_dependency_crates(base::toml::Table const* dependencies) {
    std::set<std::string> crates;
    if (dependencies == nullptr) {
        return crates;
    }
    for (auto const& dependency : dependencies->entries) {
        // Only a table can carry `optional`; a plain version string such as `c-d = "2"` always
        // counts.
        if (auto const* options = dependency.value.as_table()) {
            auto const* optional = options->find("optional");
            // The value has to be a boolean before it is read; `optional = "yes"` is a string and
            // keeps the dependency.
            if (optional != nullptr && optional->value.as_boolean() != nullptr && *optional->value.as_boolean()) {
                continue;
            }
        }
        // The key is the name the crate's code uses, even where the entry renames a package.
        crates.insert(crate_name_of(dependency.key));
    }
    return crates;
}

// Compares tuples field by field. False sorts before true, which puts "base" first, and a missing
// number becomes the largest one. Names with equal numbers fall through to the name, so different
// names never tie.
bool catalog_order_less(std::map<std::string, std::uint64_t, std::less<>> const& orders, std::string_view a,
                        std::string_view b) {
    auto key = [&](std::string_view name) {
        auto order = orders.find(name);
        return std::tuple(name != "base", order == orders.end() ? UINT64_MAX : order->second, name);
    };
    return key(a) < key(b);
}

// "varneth_client" is looked up in "crates/varneth-client". The manifest must be readable, but the
// library file itself is not checked for existence.
Result<GameCrate> locate_game_crate(fs::path const& root, std::string_view crate_name) {
    std::string folder_name(crate_name);
    std::replace(folder_name.begin(), folder_name.end(), '_', '-');
    GameCrate found{root / "crates" / folder_name, {}};
    auto table = TRY(read_manifest(found.folder / "Cargo.toml", ManifestMessage::ParserOnly));
    std::string const* path = manifest_string(table, "lib", "path");
    // A `path` that is not a string counts as absent and gives Cargo's default location.
    if (path == nullptr) {
        found.library_file = found.folder / "src" / "lib.rs";
        return found;
    }
    // The library file is read and later rewritten: it must lie inside the crate folder.
    auto inside = base::RelativePath::parse(*path);
    if (!inside) {
        return fail("{}: [lib] path: {}", (found.folder / "Cargo.toml").string(), inside.error());
    }
    found.library_file = inside->under(found.folder);
    return found;
}

}  // namespace varneth::mod_api_gen
