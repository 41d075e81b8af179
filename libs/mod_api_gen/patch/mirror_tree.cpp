/*
 * Turns a tree of mirror nodes into Rust module source, held as tokens, for the patched crates.
 * Generated items are placed in nodes through node_at_module_path; emit_mirror_module then walks
 * down from a node and asks module_cfg_variants, child by child, how many copies of the module to
 * write and under which conditions. A variant may name its own source files, which the emission
 * then reads instead of the module's cached items. What a node defines or nests itself comes
 * first: re-exports and `use` leaves that would bind the same name are left out. Failing to read a
 * module's source ends the emission, while the search for conditions falls back to having none.
 */
#include "mod_api_gen/patch/mirror_tree.hpp"

#include <fmt/core.h>

#include "mod_api_gen/patch/names.hpp"
#include "mod_api_gen/replace.hpp"
#include "mod_api_gen/source/game_source.hpp"
#include "rust_syntax/syntax.hpp"

namespace varneth::mod_api_gen {

namespace rs = rust_syntax;
using rs::Node;

namespace {

// The result has at least one segment, so callers may use front() unchecked: `a::b` gives `a` and
// `b`, and an empty path gives one empty segment. The segments are views into `path` and must not
// outlive its text.
std::vector<std::string_view> module_path_segments(std::string_view path) {
    std::vector<std::string_view> out;
    while (true) {
        auto cut = path.find("::");
        // On the last round `cut` is npos, and substr then takes the whole rest, so the tail needs
        // no case of its own.
        out.push_back(path.substr(0, cut));
        if (cut == std::string_view::npos) {
            return out;
        }
        path.remove_prefix(cut + 2);
    }
}

// Wraps a bare predicate as an outer attribute: the tokens of `unix` become `#[cfg(unix)]`. The
// predicate must come without its own `cfg(...)`.
Tokens cfg_attribute(Tokens const& predicate) {
    Tokens out{rs::punct("#"), rs::open('['), rs::ident("cfg"), rs::open('(')};
    rs::append_tokens(out, predicate);
    out.push_back(rs::close(')'));
    out.push_back(rs::close(']'));
    return out;
}

}  // namespace

// The root is chosen by `crate`, and the first segment of `module_path` is skipped without being
// compared with it. The reference stays valid while more nodes are added, because std::map does
// not move its elements on insertion.
MirrorModule& node_at_module_path(MirrorTree& tree, std::string_view module_path, std::string const& crate) {
    MirrorModule* node = &tree[crate];
    auto segments = module_path_segments(module_path);
    for (std::size_t i = 1; i < segments.size(); ++i) {
        // operator[] makes a missing node, so asking for `a::b::c` also leaves an empty node for
        // `b`. Such a node is still written out as a module later.
        node = &node->children[std::string(segments[i])];
    }
    return *node;
}

// The client crate takes the patched name itself, so it has no suffix. For others the prefix is
// stripped as often as it repeats: `varneth_varneth_x` becomes `x` and gives `varneth_patched_x`,
// while a bare `varneth_` leaves an empty suffix and gives `varneth_patched_`.
std::string mirror_crate_name(std::string_view patched, std::string_view crate) {
    if (crate == "varneth_client") {
        return std::string(patched);
    }
    while (crate.starts_with("varneth_")) {
        // 8 is the length of `varneth_`; the two must change together.
        crate.remove_prefix(8);
    }
    return fmt::format("{}_{}", patched, crate);
}

// Writes a node's own items before those of its children, and the children in name order, since
// they sit in a std::map. No `mod` wrappers are written, so the result suits looking through the
// tokens rather than compiling them.
Tokens flatten_mirror_module(MirrorModule const& node) {
    Tokens out;
    for (auto const& item : node.items) {
        rs::append_tokens(out, item);
    }
    for (auto const& [name, child] : node.children) {
        rs::append_tokens(out, flatten_mirror_module(child));
    }
    return out;
}

void collect_identifiers(Tokens const& tokens, std::set<std::string>& names) {
    for (auto const& token : tokens) {
        // The lexer gives keywords the same kind as names, so `fn` is collected too, as are names
        // inside macro arguments. The set is added to, not cleared, which lets a caller gather
        // over several token lists.
        if (token.kind == rs::TokenKind::Ident) {
            names.insert(token.text);
        }
    }
}

// The result may be empty or begin with a digit, since `2nd` stays `2nd`. A caller that needs a
// valid Rust name has to put a prefix before it.
std::string sanitize_identifier(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character. For `é`, bytes C3 A9, the first
        // becomes `_` and the second is skipped here.
        if ((c & 0xC0) == 0x80) {
            continue;  // the rest of a character already written as one `_`
        }
        // `c` is unsigned because std::isalnum is undefined for negative values other than EOF.
        // The test against 0x80 keeps out bytes that some locales count as letters.
        out += std::isalnum(c) && c < 0x80 ? static_cast<char>(c) : '_';
    }
    return out;
}

Tokens fixed_tokens(std::string const& text) {
    auto tokens = rs::lex(text);
    if (!tokens) {
        std::abort();
    }
    return std::move(*tokens);
}

// The leading `::` makes Rust look the first name up among the external crates, so a module of the
// mirror with the same name cannot capture the path. A crate absent from `crate_paths` is written
// under its own name.
Tokens source_path_of(GeneratorContext const& context, std::string_view module_path) {
    auto segments = module_path_segments(module_path);
    std::string crate(segments.front());
    auto library = context.crate_paths.find(crate);
    Tokens out{rs::punct("::"), rs::ident(library != context.crate_paths.end() ? library->second : crate)};
    for (std::size_t i = 1; i < segments.size(); ++i) {
        out.push_back(rs::punct("::"));
        out.push_back(rs::ident(segments[i]));
    }
    return out;
}

// --- cfg variants -----------------------------------------------------------------------

std::optional<Tokens> module_file_cfg(GeneratorContext& context, fs::path const& file) {
    // An unreadable file counts as having no condition; the error is not passed on, and the file's
    // name is not looked at either.
    auto text = read_game_source(context, file);
    if (!text) {
        return std::nullopt;
    }
    constexpr std::string_view marker = "// game-module-cfg: ";
    std::string_view rest = *text;
    while (!rest.empty()) {
        auto end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // `rest` is moved past the line before the line is examined, so the `continue` below
        // cannot loop on the same text. A last line without a newline empties `rest` and ends the
        // loop.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // With CRLF line ends the carriage return would otherwise become part of the predicate,
        // and `always\r` would not equal `always`.
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        // The marker has to start in the first column; an indented one is passed over. The first
        // marker found decides, and later ones are not read.
        if (!line.starts_with(marker)) {
            continue;
        }
        std::string_view predicate = line.substr(marker.size());
        // Returning here skips the name rule below, so a file called `b_tests.rs` can be declared
        // unconditional by its marker.
        if (predicate == "always") {
            return std::nullopt;
        }
        auto tokens = rs::lex(predicate);
        if (!tokens || tokens->empty()) {
            return std::nullopt;
        }
        return *tokens;
    }
    // A `mod.rs` is named by its folder, so `net_tests/mod.rs` is judged as `net_tests` and gets
    // the condition `test`, just like `net_tests.rs`.
    std::string name = file.filename() == "mod.rs" ? file.parent_path().filename().string() : file.stem().string();
    if (name.ends_with("_tests")) {
        return Tokens{rs::ident("test")};
    }
    return std::nullopt;
}

namespace {


// Finds the module's own files that its items pull in by `include!("...")`. A call counts when its
// argument is a single string literal; a path put together by another macro is passed over, as is
// a file outside `module_files`.
std::vector<fs::path> included_source_files(std::vector<rs::Item> const& items, fs::path const& folder,
                                            std::vector<fs::path> const& module_files) {
    std::vector<fs::path> out;
    for (auto const& item : items) {
        if (!item.node.is("macro_invocation")) {
            continue;
        }
        Node macro = item.node.field("macro");
        if (!macro || !macro.is("identifier") || macro.text() != "include") {
            continue;
        }
        for (Node child : item.node.named_children()) {
            if (!child.is("token_tree")) {
                continue;
            }
            auto inside = child.named_children();
            if (inside.size() != 1) {
                continue;
            }
            auto value = rs::string_value(inside[0]);
            if (!value) {
                continue;
            }
            // The path in an `include!` is relative to the file that holds it, hence `folder`.
            // Both sides are normalized so that spellings such as `../x.rs` still match.
            fs::path wanted = normalize_path(folder / *value);
            for (auto const& file : module_files) {
                if (normalize_path(file) == wanted) {
                    // The listed spelling is returned, not `wanted`, because the grouping later
                    // compares these paths with the module's file list directly.
                    out.push_back(file);
                    break;
                }
            }
        }
    }
    return out;
}

// No predicates means no condition, a single one is used as it is, and more are joined: `unix` and
// `windows` give `any(unix, windows)`. Callers must return earlier when one of the sources is
// unconditional, since that fact cannot be expressed in this list.
std::optional<Tokens> merged_condition(std::vector<Tokens> const& predicates) {
    if (predicates.empty()) {
        return std::nullopt;
    }
    if (predicates.size() == 1) {
        return predicates.front();
    }
    Tokens out{rs::ident("any"), rs::open('(')};
    for (std::size_t i = 0; i < predicates.size(); ++i) {
        if (i > 0) {
            out.push_back(rs::punct(","));
        }
        rs::append_tokens(out, predicates[i]);
    }
    out.push_back(rs::close(')'));
    return out;
}

// Finds the condition under which a group's first file is the module's source. An empty result
// means that no condition was found, which makes the caller give up splitting the module by files.
std::optional<Tokens> group_predicate(GeneratorContext& context, std::vector<ModDeclaration> const& declarations,
                                      fs::path const& first) {
    if (declarations.empty()) {
        return module_file_cfg(context, first);
    }
    for (auto const& declaration : declarations) {
        if (declaration.path && path_ends_with(first, *declaration.path)) {
            // A declaration that names this file without a condition settles nothing; the search
            // goes on, and it ends without a result unless a later declaration fits.
            if (declaration.condition) {
                return declaration.condition;
            }
            continue;
        }
        for (auto const& [condition, path] : declaration.cfg_attr_paths) {
            if (!path_ends_with(first, path)) {
                continue;
            }
            if (!declaration.condition) {
                return condition;
            }
            // The file is in use when the declaration is active and its `cfg_attr` applies too.
            // `#[cfg(unix)]` with `cfg_attr(feature = "a", path = ...)` therefore gives `all(unix,
            // feature = "a")`.
            Tokens both{rs::ident("all"), rs::open('(')};
            rs::append_tokens(both, *declaration.condition);
            both.push_back(rs::punct(","));
            rs::append_tokens(both, condition);
            both.push_back(rs::close(')'));
            return both;
        }
    }
    return std::nullopt;
}

}  // namespace

// The result is never empty. A variant without `files` means the module's items taken as a whole,
// and one without `condition` means no `cfg` gate. Several variants come back when different files
// make up the module under different conditions; otherwise there is one.
std::vector<ModuleVariant> module_cfg_variants(GeneratorContext& context, std::string const& module) {
    auto cut = module.rfind("::");
    // A crate root has no parent that could declare it under a condition.
    if (cut == std::string::npos) {
        return {ModuleVariant{}};
    }
    std::string parent = module.substr(0, cut);
    std::string name = module.substr(cut + 2);
    std::vector<ModDeclaration> declarations;
    // When the parent cannot be read the declarations stay empty, and the files' own markers
    // decide instead.
    if (auto items = module_items(context, parent)) {
        for (auto const& item : (*items)->items) {
            if (auto facts = mod_declaration_facts(item, name)) {
                declarations.push_back(std::move(*facts));
            }
        }
    }
    std::vector<fs::path> files;
    if (auto listed = context.module_files.find(module); listed != context.module_files.end()) {
        files = listed->second;
    }
    std::map<fs::path, std::vector<fs::path>> includes;
    for (auto const& file : files) {
        if (!file.has_parent_path()) {
            continue;
        }
        // A file that does not parse counts as including nothing. It still takes part in the
        // grouping below.
        auto parsed = parsed_game_source(context, file);
        if (!parsed) {
            continue;
        }
        includes[file] = included_source_files(rs::items_of((*parsed)->root()), file.parent_path(), files);
    }
    // An included file is part of the file that names it, not an alternative to it, so it must not
    // start a group of its own.
    std::set<fs::path> included;
    for (auto const& [file, named] : includes) {
        included.insert(named.begin(), named.end());
    }
    std::vector<std::vector<fs::path>> groups;
    for (auto const& file : files) {
        if (included.contains(file)) {
            continue;
        }
        std::vector<fs::path> group{file};
        // The group grows while it is walked, so the loop goes by index; push_back may invalidate
        // iterators. This follows includes of includes, and the duplicate check ends it when files
        // include one another.
        for (std::size_t i = 0; i < group.size(); ++i) {
            if (auto entry = includes.find(group[i]); entry != includes.end()) {
                for (auto const& more : entry->second) {
                    if (std::find(group.begin(), group.end(), more) == group.end()) {
                        group.push_back(more);
                    }
                }
            }
        }
        groups.push_back(std::move(group));
    }
    // Files that include each other in a circle leave nobody to start a group. They are then taken
    // together as one.
    if (!files.empty() && groups.empty()) {
        groups.push_back(files);
    }
    // Two or more groups are rival sources of the same module, so they become separate copies with
    // their own predicates.
    if (groups.size() >= 2) {
        std::vector<ModuleVariant> variants;
        for (auto const& group : groups) {
            auto predicate = group_predicate(context, declarations, group.front());
            if (!predicate) {
                // The split is all or nothing: an ungated copy next to a gated one would define
                // the module twice wherever the gate holds. Clearing the list leads on to the
                // single variant below.
                variants.clear();
                break;
            }
            variants.push_back({group, std::move(predicate)});
        }
        if (!variants.empty()) {
            return variants;
        }
    }
    std::vector<Tokens> predicates;
    if (!declarations.empty()) {
        for (auto const& declaration : declarations) {
            // One unconditional declaration makes the module present everywhere, whatever its
            // siblings say: `#[cfg(unix)] mod imp; mod imp;` gives no condition.
            if (!declaration.condition) {
                return {ModuleVariant{}};
            }
            predicates.push_back(*declaration.condition);
        }
    } else {
        for (auto const& group : groups) {
            auto predicate = module_file_cfg(context, group.front());
            if (!predicate) {
                return {ModuleVariant{}};
            }
            predicates.push_back(std::move(*predicate));
        }
    }
    // With neither declarations nor files the list is empty, and the module comes out
    // unconditional.
    return {ModuleVariant{std::nullopt, merged_condition(predicates)}};
}

// --- emission ------------------------------------------------------------------------------

namespace {

// Decides which leaves of a `use` item may stay in the mirror's copy of a module. It holds
// references only, so it must not outlive the emission of that module.
struct Pruning {
    GeneratorContext& context;
    std::string const& module;
    MirrorModule const& node;

    // A name the mirror defines itself, or one its child module takes, is not imported.
    bool keep(std::string const& local, std::vector<std::string> const& segments) const {
        if (node.defined_names.contains(local)) {
            return false;
        }
        // A child's name blocks the import only if the path names a game module. A function may
        // share a module's name in Rust, so importing one called `chunk` beside a child `chunk` is
        // no clash.
        return !(node.children.contains(local) && names_game_module(context, module, segments));
    }

    std::optional<UseTree> keep_use_leaf(UseTree const& leaf, std::string const& local,
                                         std::vector<std::string> const& segments) const {
        return keep(local, segments) ? std::optional<UseTree>(leaf) : std::nullopt;
    }

    // `stack` holds the path segments above `tree` and is the same again on return. An empty
    // result means nothing is left: with `b` defined by the mirror, `use a::{b, c}` becomes `use
    // a::{c}`, and `use a::{b as b}` disappears.
    std::optional<UseTree> prune_use_tree(UseTree const& tree, std::vector<std::string>& stack) const {
        switch (tree.kind) {
            case UseTree::Kind::Path: {
                stack.push_back(tree.ident);
                auto rest = prune_use_tree(tree.items.front(), stack);
                // The pop comes before the early return, or the next member of an enclosing group
                // would be checked under a wrong prefix.
                stack.pop_back();
                if (!rest) {
                    return std::nullopt;
                }
                UseTree out = tree;
                out.items = {std::move(*rest)};
                return out;
            }
            case UseTree::Kind::Name: {
                // In `use a::b::{self}` the bound name is `b`, the last segment, and the path is
                // the stack itself without `self`.
                if (tree.ident == "self") {
                    std::string local = stack.empty() ? std::string() : stack.back();
                    return keep_use_leaf(tree, local, stack);
                }
                auto segments = stack;
                segments.push_back(tree.ident);
                return keep_use_leaf(tree, tree.ident, segments);
            }
            case UseTree::Kind::Rename: {
                auto segments = stack;
                segments.push_back(tree.ident);
                // The alias is what the module binds, so it is checked for clashes, while the path
                // keeps the original name.
                return keep_use_leaf(tree, tree.alias, segments);
            }
            // Globs stay whole: a name defined explicitly shadows one from a glob, so they cannot
            // clash with the mirror's own items.
            case UseTree::Kind::Glob: return tree;
            case UseTree::Kind::Group: {
                UseTree out = tree;
                out.items.clear();
                for (auto const& inner : tree.items) {
                    if (auto kept = prune_use_tree(inner, stack)) {
                        out.items.push_back(std::move(*kept));
                    }
                }
                if (out.items.empty()) {
                    return std::nullopt;
                }
                return out;
            }
        }
        return std::nullopt;
    }
};

std::set<std::string> function_item_names(std::vector<rs::Item> const& items) {
    std::set<std::string> out;
    for (auto const& item : items) {
        if (item.node.is("function_item")) {
            out.emplace(item.node.field("name").text());
        }
    }
    return out;
}

// The node's generated items that belong in this copy of the module: all of them for
// the module's own items; for a variant's files, a generated function only when those
// files define it (another variant holds the rest), any other item always.
std::vector<Tokens const*> variant_generated_items(std::vector<Tokens> const& items,
                                                   std::optional<std::vector<fs::path>> const& files,
                                                   std::set<std::string> const& function_names) {
    std::vector<Tokens const*> out;
    for (auto const& item : items) {
        if (files) {
            // Items are stored as tokens, so they are printed and parsed again to learn their
            // kind. One that does not parse is kept.
            auto parsed = rs::parse_item(rs::print(item));
            if (parsed && parsed->node.is("function_item") &&
                !function_names.contains(std::string(parsed->node.field("name").text()))) {
                continue;
            }
        }
        // These pointers refer into `items`, so the node must not change while they are in use.
        out.push_back(&item);
    }
    return out;
}

// Rebuilds the item around the pruned tree. Its attributes come along, so a `use` under
// `#[cfg(...)]` stays gated. The leading `::` is held outside the tree and has to be passed in
// separately.
Tokens use_item_tokens(rs::Item const& item, UseTree const& tree, bool leading_colon) {
    Tokens out;
    for (auto const& attribute : item.attributes) {
        rs::append_tokens(out, rs::tokens_of(attribute.item));
    }
    for (Node child : item.node.children()) {
        if (child.is("visibility_modifier")) {
            rs::append_tokens(out, rs::tokens_of(child));
        }
    }
    out.push_back(rs::ident("use"));
    if (leading_colon) {
        out.push_back(rs::punct("::"));
    }
    rs::append_tokens(out, use_tree_tokens(tree));
    out.push_back(rs::punct(";"));
    return out;
}

}  // namespace

Result<Tokens> emit_mirror_module(GeneratorContext& context, std::string const& module, MirrorModule const& node,
                                  bool bridges, UseKeeping keeping, std::optional<std::vector<fs::path>> const& files) {
    // 1. The game module's items, from the cache or from this variant's files.
    std::vector<rs::SharedFile> held;
    std::vector<rs::Item> items;
    if (!files) {
        auto cached = TRY(module_items(context, module));
        items = cached->items;
        // The items' nodes belong to parsed files. `held` shares ownership of those files until
        // the function returns, past the end of `cached` here and `parsed` below.
        held = cached->files;
    } else {
        for (auto const& file : *files) {
            auto parsed = TRY(parsed_game_source(context, file));
            auto more = rs::items_of(parsed->root());
            items.insert(items.end(), more.begin(), more.end());
            held.push_back(std::move(parsed));
        }
    }
    Tokens source = source_path_of(context, module);
    // 3, 4. The names the mirror defines, the public ones, and the re-export rule.
    std::set<std::string> mirror_names = node.defined_names;
    // A child is written as `pub mod`, so re-exporting the game's module of that name as well
    // would define it twice.
    for (auto const& [name, child] : node.children) {
        mirror_names.insert(name);
    }
    std::set<std::string> public_names;
    for (auto const& item : items) {
        if (auto name = public_item_name(item)) {
            public_names.insert(*name);
        }
    }
    bool crate_root = module.find("::") == std::string::npos;
    // Besides crate roots, modules of other crates that received no generated items are
    // restricted: `varneth_core::math` with an empty node is, `varneth_client::game` is not.
    bool restrict = crate_root || (module.substr(0, module.find("::")) != "varneth_client" && node.items.empty());

    Tokens body;
    // 11.1 Macros called at item level may define anything: the whole module comes in.
    bool unnamed_macro = std::any_of(items.begin(), items.end(),
                                     [](rs::Item const& item) { return item.node.is("macro_invocation"); });
    // The glob cannot disturb the names written out below, since explicit names shadow it.
    if (unnamed_macro) {
        body.push_back(rs::ident("pub"));
        body.push_back(rs::ident("use"));
        rs::append_tokens(body, source);
        rs::append_tokens(body, {rs::punct("::"), rs::punct("*"), rs::punct(";")});
    }
    // Rust modules do not inherit imports from their parent, so the flag is handed down and the
    // line is repeated in the children.
    if (bridges) {
        rs::append_tokens(body, TRY(rs::lex("use crate::__fnr_bridges::*;")));
    }
    // `macro_rules` definitions apply from where they stand onwards, nested modules included, so
    // they must precede the children and the generated items.
    for (auto const& definition : module_macro_definitions(context, module)) {
        rs::append_tokens(body, rs::tokens_of(definition));
    }
    for (auto const& named : list_named_items(items)) {
        if (mirror_names.contains(named.name) ||
            !keep_listed_name(restrict, public_names, node.reexported_names, named.name)) {
            continue;
        }
        // The gates go with the name: two functions `twin` under `cfg(unix)` and `cfg(windows)`
        // give two re-exports, of which one is active at a time.
        for (auto const& attribute : named.cfg) {
            auto gate = rs::tokens_of(attribute.item);
            // A module gated from inside its body (`#![cfg(...)]`) has its re-export
            // gated from outside, as an outer attribute.
            if (attribute.inner && gate.size() > 1 && gate[1].text == "!") gate.erase(gate.begin() + 1);
            rs::append_tokens(body, gate);
        }
        body.push_back(rs::ident("pub"));
        body.push_back(rs::ident("use"));
        rs::append_tokens(body, source);
        rs::append_tokens(body, {rs::punct("::"), rs::ident(named.name), rs::punct(";")});
    }
    Pruning pruning{context, module, node};
    for (auto const& item : items) {
        if (!item.node.is("use_declaration")) {
            continue;
        }
        auto use = rs::use_item_of(item.node);
        std::vector<std::string> stack;
        auto pruned = pruning.prune_use_tree(use.tree, stack);
        if (!pruned) {
            continue;
        }
        // Without a `needed` set no import is filtered by use. With one, a single wanted name
        // keeps the whole item, including leaves nobody asked for.
        if (keeping.needed != nullptr) {
            auto bound = use_tree_bound_names(*pruned);
            // An item that binds no listed name, such as `use d::*`, is kept, because its text
            // does not tell what it brings in.
            bool wanted = bound.empty() || std::any_of(bound.begin(), bound.end(), [&](std::string const& name) {
                              return (crate_root && keeping.crate_root != nullptr && keeping.crate_root->contains(name)) ||
                                     keeping.needed->contains(name);
                          });
            if (!wanted) {
                continue;
            }
        }
        rs::append_tokens(body, use_item_tokens(item, *pruned, use.leading_colon));
    }
    for (auto const& [name, child] : node.children) {
        std::string child_path = fmt::format("{}::{}", module, name);
        // The same child node is written once per variant, and the gates keep the copies apart.
        // `variant.files` reaches just this child; deeper modules work out their own variants.
        for (auto const& variant : module_cfg_variants(context, child_path)) {
            Tokens child_body = TRY(emit_mirror_module(context, child_path, child, bridges, keeping, variant.files));
            if (variant.condition) {
                rs::append_tokens(body, cfg_attribute(*variant.condition));
            }
            rs::append_tokens(body, {rs::ident("pub"), rs::ident("mod"), rs::ident(name), rs::open('{')});
            rs::append_tokens(body, child_body);
            body.push_back(rs::close('}'));
        }
    }
    // The names matter only for a variant; without `files` the filter does not consult them.
    std::set<std::string> functions = files ? function_item_names(items) : std::set<std::string>{};
    for (Tokens const* item : variant_generated_items(node.items, files, functions)) {
        rs::append_tokens(body, *item);
    }
    return body;
}

// Walks the node's modules and adds to `names` what their relevant `use` items take from the crate
// root: `use crate::net::Packet;` adds `net` if `Packet` is needed. Trees are read unpruned, so a
// leaf that the emission drops may still contribute. With `needed` empty, only items that bind no
// listed name count.
Result<void> collect_crate_root_uses(GeneratorContext& context, std::string const& module, MirrorModule const& node,
                                     std::set<std::string> const& needed, std::set<std::string>& names) {
    auto items = TRY(module_items(context, module));
    std::vector<rs::Item> own = items->items;
    for (auto const& item : own) {
        if (!item.node.is("use_declaration")) {
            continue;
        }
        auto use = rs::use_item_of(item.node);
        auto bound = use_tree_bound_names(use.tree);
        if (bound.empty()) {
            crate_use_names(use.tree, false, names);
        } else if (!needed.empty() &&
                   std::any_of(bound.begin(), bound.end(), [&](std::string const& name) { return needed.contains(name); })) {
            crate_use_names(use.tree, false, names);
        }
    }
    for (auto const& [name, child] : node.children) {
        TRY(collect_crate_root_uses(context, fmt::format("{}::{}", module, name), child, needed, names));
    }
    return {};
}

}  // namespace varneth::mod_api_gen
