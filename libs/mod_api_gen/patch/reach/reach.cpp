/*
 * Grows the mirror's module tree with the game modules that its code reaches by way of private
 * imports. Each round collects paths from the source `use` items, mirror items and macro
 * definitions of modules not yet handled, and follows each path through modules and imports.
 * Modules found to be needed wait in a pending set and become tree nodes when the round ends.
 * Since a new node can reach further modules, rounds repeat until the tree holds none that is
 * unhandled.
 */
#include "mod_api_gen/patch/reach/reach.hpp"

#include <map>
#include <set>

#include <fmt/core.h>

#include "mod_api_gen/patch/names.hpp"
#include "rust_syntax/syntax.hpp"

namespace varneth::mod_api_gen {

namespace rs = rust_syntax;
using rs::Node;
using rs::Token;
using rs::TokenKind;

namespace {

// Bounds how many imports one path may be followed through. Without it, two `pub use` items naming
// each other would recurse without end.
constexpr int k_max_depth = 16;

using LocalNames = std::map<std::string, std::optional<std::vector<std::string>>>;

// Walks the tree with `prefix` as a shared stack, which each path level pushes and pops, so
// siblings see the same prefix. `a::{self, b as c, d::*}` yields `a` bound as `a`, `a::b` bound as
// `c`, and `a::d` with no local name, which marks a glob.
void flatten_into(UseTree const& tree, std::vector<std::string>& prefix, std::vector<UseLeaf>& out) {
    switch (tree.kind) {
        case UseTree::Kind::Path:
            prefix.push_back(tree.ident);
            for (auto const& inner : tree.items) {
                flatten_into(inner, prefix, out);
            }
            prefix.pop_back();
            break;
        case UseTree::Kind::Name:
            // `self` stands for the prefix and binds its last segment. With an empty prefix the
            // leaf has no segments, and scan() skips it.
            if (tree.ident == "self") {
                out.push_back({prefix, prefix.empty() ? std::nullopt : std::optional<std::string>(prefix.back())});
            } else {
                auto segments = prefix;
                segments.push_back(tree.ident);
                out.push_back({std::move(segments), tree.ident});
            }
            break;
        case UseTree::Kind::Rename: {
            auto segments = prefix;
            // `a::{self as b}` names `a` itself, so `self` must not become a segment.
            if (tree.ident != "self") {
                segments.push_back(tree.ident);
            }
            out.push_back({std::move(segments), tree.alias});
            break;
        }
        case UseTree::Kind::Glob: out.push_back({prefix, std::nullopt}); break;
        case UseTree::Kind::Group:
            for (auto const& inner : tree.items) {
                flatten_into(inner, prefix, out);
            }
            break;
    }
}

// The index after the group opened at `open`.
std::size_t after_group(Tokens const& tokens, std::size_t open, std::size_t end) {
    // One counter serves all bracket kinds, which is enough for balanced tokens. A group that is
    // not closed before `end` runs up to `end`.
    int depth = 0;
    for (std::size_t i = open; i < end; ++i) {
        if (tokens[i].kind == TokenKind::Open) {
            ++depth;
        } else if (tokens[i].kind == TokenKind::Close && --depth == 0) {
            return i + 1;
        }
    }
    return end;
}

// An empty `text` accepts any identifier, and an index at or past `end` is simply no match, so
// callers may look ahead without a check of their own.
bool is_ident(Tokens const& tokens, std::size_t i, std::size_t end, std::string_view text = {}) {
    return i < end && tokens[i].kind == TokenKind::Ident && (text.empty() || tokens[i].text == text);
}

// The length of a `::` at i: one token, or two joined `:`, or 0.
std::size_t path_separator(Tokens const& tokens, std::size_t i, std::size_t end) {
    if (i < end && tokens[i].kind == TokenKind::Punct && tokens[i].text == "::") {
        return 1;
    }
    // The first colon must be marked joint, so two colons written apart are not taken for a
    // separator.
    if (i + 1 < end && tokens[i].text == ":" && tokens[i].joint && tokens[i + 1].text == ":") {
        return 2;
    }
    return 0;
}

// Looks backwards to tell whether token i continues an earlier path. Nothing before `begin` is
// looked at, because that belongs to another level.
bool after_separator(Tokens const& tokens, std::size_t begin, std::size_t i) {
    if (i > begin && tokens[i - 1].text == "::") {
        return true;
    }
    return i >= begin + 2 && tokens[i - 1].text == ":" && tokens[i - 2].text == ":" && tokens[i - 2].joint;
}

// Where a `cfg`-gated item starting at i ends, or nothing when none starts there.
std::optional<std::size_t> skip_cfg_gated(Tokens const& tokens, std::size_t i, std::size_t end) {
    if (!(i + 1 < end && tokens[i].text == "#" && tokens[i + 1].kind == TokenKind::Open && tokens[i + 1].text == "[" &&
          is_ident(tokens, i + 2, end, "cfg"))) {
        return std::nullopt;
    }
    // Steps over this attribute and those that follow it, so that the search for the item's end
    // starts at the item and not inside an attribute.
    std::size_t at = after_group(tokens, i + 1, end);
    while (at + 1 < end && tokens[at].text == "#" && tokens[at + 1].kind == TokenKind::Open && tokens[at + 1].text == "[") {
        at = after_group(tokens, at + 1, end);
    }
    while (at < end) {
        if (tokens[at].text == "," || tokens[at].text == ";") {
            return at + 1;
        }
        // Parentheses and square brackets are stepped over, so the comma in `fn f(a: u8, b: u8)
        // {}` does not end the item; the first brace group does.
        if (tokens[at].kind == TokenKind::Open) {
            std::size_t past = after_group(tokens, at, end);
            if (tokens[at].text == "{") {
                return past;
            }
            at = past;
            continue;
        }
        ++at;
    }
    return end;
}

// Rewrites a path as seen from the module where the scan began, `depth` being the number of inline
// modules around it. At depth 1, `super::a` becomes `self::a` and `super::super::a` becomes
// `super::a`. Nothing is returned for a path that stays within the inline modules. The segments
// must not be empty.
std::optional<std::vector<std::string>> resolve_reached_path(LocalNames const& names,
                                                             std::vector<std::string> const& segments, int depth) {
    // A local binding replaces the first segment: after `use crate::a as x;`, `x::T` becomes
    // `crate::a::T`. A name bound to nothing stands for an import that could not be resolved, so
    // paths through it are dropped.
    if (auto bound = names.find(segments.front()); bound != names.end()) {
        if (!bound->second) {
            return std::nullopt;
        }
        auto out = *bound->second;
        out.insert(out.end(), segments.begin() + 1, segments.end());
        return out;
    }
    if (depth == 0 || segments.front() == "crate") {
        return segments;
    }
    int supers = 0;
    while (supers < static_cast<int>(segments.size()) && segments[supers] == "super") {
        ++supers;
    }
    if (supers == depth) {
        if (supers >= static_cast<int>(segments.size())) {
            return std::nullopt;
        }
        std::vector<std::string> out{"self"};
        out.insert(out.end(), segments.begin() + supers, segments.end());
        return out;
    }
    if (supers > depth) {
        return std::vector<std::string>(segments.begin() + depth, segments.end());
    }
    return std::nullopt;
}

// Gives the index after the closing `;`. Groups are skipped whole, and the minus one offsets the
// loop's own increment.
std::size_t statement_end(Tokens const& tokens, std::size_t from, std::size_t end) {
    for (std::size_t i = from; i < end; ++i) {
        if (tokens[i].kind == TokenKind::Open) {
            i = after_group(tokens, i, end) - 1;
            continue;
        }
        if (tokens[i].text == ";") {
            return i + 1;
        }
    }
    return end;
}

// Handles one bracket level in two passes, because a `use` may stand below the code that relies on
// it. `names` is taken by value: nested groups inherit the bindings made so far, while their own
// do not leak back out.
void scan(Tokens const& tokens, std::size_t begin, std::size_t end, int depth, LocalNames names,
          std::vector<ReachedPath>& out) {
    // Pass one: `use` statements bind names for the rest of this level.
    for (std::size_t i = begin; i < end;) {
        if (auto past = skip_cfg_gated(tokens, i, end)) {
            i = *past;
            continue;
        }
        // Nested groups are left to the recursive call in pass two, which runs both passes on
        // them.
        if (tokens[i].kind == TokenKind::Open) {
            i = after_group(tokens, i, end);
            continue;
        }
        if (!is_ident(tokens, i, end, "use") || after_separator(tokens, begin, i)) {
            ++i;
            continue;
        }
        std::size_t stop = statement_end(tokens, i, end);
        Tokens statement;
        for (std::size_t k = i; k < stop; ++k) {
            // Drops the `$` of `$crate` so that the statement parses as an ordinary `crate` path.
            if (tokens[k].text == "$" && is_ident(tokens, k + 1, stop, "crate")) {
                continue;
            }
            statement.push_back(tokens[k]);
        }
        i = stop;
        // The statement is printed and parsed anew to get a `use` tree. Tokens that do not form
        // one, such as a macro's placeholders, are passed over.
        auto parsed = rs::parse_item(rs::print(statement));
        if (!parsed || !parsed->node.is("use_declaration")) {
            continue;
        }
        auto use = rs::use_item_of(parsed->node);
        if (use.leading_colon) {
            continue;
        }
        for (auto const& leaf : flatten_use_tree(use.tree)) {
            if (leaf.segments.empty()) {
                continue;
            }
            auto resolved = resolve_reached_path(names, leaf.segments, depth);
            // The name is bound even when its path did not resolve; otherwise a later path
            // starting with it would be taken for a module path.
            if (leaf.local_name) {
                names[*leaf.local_name] = resolved;
            }
            if (resolved) {
                out.push_back({std::move(*resolved), !leaf.local_name});
            }
        }
    }
    // Pass two: every other path.
    for (std::size_t i = begin; i < end;) {
        if (auto past = skip_cfg_gated(tokens, i, end)) {
            i = *past;
            continue;
        }
        Token const& token = tokens[i];
        if (is_ident(tokens, i, end, "use") && !after_separator(tokens, begin, i)) {
            std::size_t stop = statement_end(tokens, i, end);
            if (stop == end && (stop == i || tokens[stop - 1].text != ";")) {
                return;
            }
            i = stop;
            continue;
        }
        if (token.kind == TokenKind::Open) {
            std::size_t past = after_group(tokens, i, end);
            scan(tokens, i + 1, past - 1, depth, names, out);
            i = past;
            continue;
        }
        if (is_ident(tokens, i, end, "mod") && is_ident(tokens, i + 1, end) && i + 2 < end &&
            tokens[i + 2].kind == TokenKind::Open && tokens[i + 2].text == "{") {
            std::size_t past = after_group(tokens, i + 2, end);
            // An inline module starts with no bindings, as Rust does not pass a parent's imports
            // down to it, and its `super` count grows by one. Its body begins after `mod`, the
            // name and the brace, hence i + 3.
            scan(tokens, i + 3, past - 1, depth + 1, {}, out);
            i = past;
            continue;
        }
        if (token.kind != TokenKind::Ident) {
            ++i;
            continue;
        }
        std::vector<std::string> segments{token.text};
        std::size_t at = i + 1;
        // Gathers segments while a separator is followed by an identifier, so `a::b::<T>` stops at
        // `a::b`.
        while (true) {
            std::size_t separator = path_separator(tokens, at, end);
            if (separator == 0 || !is_ident(tokens, at + separator, end)) {
                break;
            }
            segments.push_back(tokens[at + separator].text);
            at += separator + 1;
        }
        // A single identifier names no module. A path right after `::` is the tail of another, as
        // in `<T as X>::a::b`, or starts outside the crate. One after `$` begins with a macro
        // variable, unless it is `$crate`.
        bool kept = segments.size() >= 2 && !after_separator(tokens, begin, i) &&
                    !(i > begin && tokens[i - 1].text == "$" && segments.front() != "crate");
        if (kept) {
            if (auto resolved = resolve_reached_path(names, segments, depth)) {
                out.push_back({std::move(*resolved), false});
            }
        }
        i = at;
    }
}

bool is_test_gated(std::vector<rs::Attribute> const& attributes) {
    for (auto const& attribute : attributes) {
        if (attribute.single_identifier() == "test") {
            return true;
        }
        if (attribute.single_identifier() == "cfg" && attribute.arguments() &&
            attribute.arguments().text().find("test") != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

// An import as written, with segments relative to the module that holds it. `pub(crate)` and the
// like leave `is_pub` false.
struct Import {
    std::vector<std::string> segments;
    bool is_pub = false;
};

// The `use` items a lookup may follow: no leading `::`, not test code.
template <class Visit>
void for_each_use_leaf(std::vector<rs::Item> const& items, Visit visit) {
    for (auto const& item : items) {
        if (!item.node.is("use_declaration") || is_test_gated(item.attributes)) {
            continue;
        }
        auto use = rs::use_item_of(item.node);
        if (use.leading_colon) {
            continue;
        }
        bool is_pub = is_plain_pub(item.node);
        for (auto const& leaf : flatten_use_tree(use.tree)) {
            // A visitor returns true to end the whole walk, not just the current item.
            if (visit(leaf, is_pub)) {
                return;
            }
        }
    }
}

// Takes the first leaf that binds `name`, under its alias if it has one. Globs have no local name
// and so cannot match; callers deal with them separately.
std::optional<Import> find_use_import(std::vector<rs::Item> const& items, std::string const& name) {
    std::optional<Import> found;
    for_each_use_leaf(items, [&](UseLeaf const& leaf, bool is_pub) {
        if (leaf.local_name == name) {
            found = Import{leaf.segments, is_pub};
            return true;
        }
        return false;
    });
    return found;
}

// A glob of a `use` item that is not test code and not plain `pub`; unlike a lookup, a
// glob of another crate (`use ::other::*;`) counts too, since it may bring in the name.
bool has_private_glob_import(std::vector<rs::Item> const& items) {
    return std::any_of(items.begin(), items.end(), [](rs::Item const& item) {
        if (!item.node.is("use_declaration") || is_test_gated(item.attributes) || is_plain_pub(item.node)) {
            return false;
        }
        auto leaves = flatten_use_tree(rs::use_item_of(item.node).tree);
        return std::any_of(leaves.begin(), leaves.end(), [](UseLeaf const& leaf) { return !leaf.local_name; });
    });
}

// Matches by kind and name only; visibility and attributes play no part.
bool names_listed_item(std::vector<rs::Item> const& items, std::string const& name) {
    return std::any_of(items.begin(), items.end(), [&](rs::Item const& item) {
        return is_listed_kind(item.node) && item.node.field("name").text() == name;
    });
}

// The state of one round. `present` is a snapshot of the modules in the tree, `pending` gathers
// those to add, and known() asks both so that a module is not queued on account of being absent
// twice.
struct ReachState {
    GeneratorContext& context;
    std::set<std::string> present;
    std::set<std::string> pending;

    bool known(std::string const& module) const { return present.contains(module) || pending.contains(module); }

    std::optional<std::vector<rs::Item>> items_of(std::string const& module) {
        auto items = module_items(context, module);
        if (!items) {
            return std::nullopt;
        }
        return (*items)->items;
    }

    // Follows one path from `module` and tells whether it needs a mirrored module; what must be
    // added goes into `pending`. It finds the starting module, descends through child modules,
    // then decides by the name that is left. Import hops call it again with `depth` raised.
    bool mark_reached_module(std::string const& module, std::vector<std::string> const& segments, bool glob, int depth) {
        if (segments.empty() || depth > k_max_depth) {
            return false;
        }
        std::string base;
        std::size_t rest = 0;
        std::string const& first = segments.front();
        if (first == "self") {
            base = module;
            rest = 1;
        } else if (first == "crate") {
            // The root is the text before the first `::`, or the whole string when `module` is
            // itself the root.
            base = module.substr(0, module.find("::"));
            rest = 1;
        } else if (first == "super") {
            base = module;
            while (rest < segments.size() && segments[rest] == "super") {
                auto cut = base.rfind("::");
                if (cut == std::string::npos) {
                    return false;
                }
                base.resize(cut);
                ++rest;
            }
        } else if (auto child = child_module_path(context, module, first)) {
            base = *child;
            rest = 1;
        } else {
            // The first segment is neither a keyword nor a child module, so a `use` must bring it
            // in. A named import is tried before globs. With `use crate::net;`, the path
            // `net::Peer` is followed as `crate::net::Peer`.
            auto items = items_of(module);
            if (!items) {
                return false;
            }
            std::optional<std::vector<std::string>> through;
            if (auto import = find_use_import(*items, first)) {
                through = import->segments;
            } else {
                for_each_use_leaf(*items, [&](UseLeaf const& leaf, bool) {
                    if (leaf.local_name) {
                        return false;
                    }
                    auto opened = resolve_module_path(context, module, leaf.segments);
                    if (!opened) {
                        return false;
                    }
                    // A glob supplies the name if the opened module has it as a child module, a
                    // listed item or an import of its own.
                    bool passes = child_module_path(context, *opened, first).has_value();
                    if (!passes) {
                        if (auto inner = items_of(*opened)) {
                            passes = names_listed_item(*inner, first) || find_use_import(*inner, first).has_value();
                        }
                    }
                    if (passes) {
                        through = leaf.segments;
                        through->push_back(first);
                    }
                    return passes;
                });
            }
            if (!through) {
                return false;
            }
            // The remaining segments are put behind the import's path, and the result is followed
            // from the same module, since the import was written there.
            through->insert(through->end(), segments.begin() + 1, segments.end());
            return mark_reached_module(module, *through, glob, depth + 1);
        }
        // Descends as long as the segments name game modules: `crate::a::b::T` stops at `a::b`
        // with `T` left over.
        while (rest < segments.size() && game_module_exists(context, fmt::format("{}::{}", base, segments[rest]))) {
            base = fmt::format("{}::{}", base, segments[rest]);
            ++rest;
        }
        auto items = items_of(base);
        if (!items) {
            return false;
        }
        if (rest == segments.size()) {
            // A path that ends at a module uses no name inside it. A glob does open it, so it
            // matters whether the module holds private imports.
            if (!glob) {
                return false;
            }
            bool private_use = std::any_of(items->begin(), items->end(), [](rs::Item const& item) {
                return item.node.is("use_declaration") && !is_test_gated(item.attributes) && !is_plain_pub(item.node);
            });
            if (private_use && !known(base)) {
                pending.insert(base);
            }
            return private_use;
        }
        std::string const& name = segments[rest];
        // An item defined here under that name settles the path, with no import involved.
        if (names_listed_item(*items, name)) {
            return false;
        }
        bool was_known = known(base);
        auto import = find_use_import(*items, name);
        if (!import) {
            // No import explains the name. A module already known still counts as reached;
            // otherwise only a private glob could be the source, and then the module is needed.
            if (was_known) {
                return true;
            }
            if (has_private_glob_import(*items)) {
                pending.insert(base);
                return true;
            }
            return false;
        }
        std::vector<std::string> next = import->segments;
        next.insert(next.end(), segments.begin() + static_cast<std::ptrdiff_t>(rest) + 1, segments.end());
        if (was_known) {
            // The module is already covered, so the import is followed only for further modules it
            // may lead to, and the result does not matter.
            mark_reached_module(base, next, glob, depth + 1);
            return true;
        }
        if (import->is_pub) {
            // A public re-export does not by itself call for this module. It is queued only if the
            // rest of the chain reaches a needed one.
            bool reached = mark_reached_module(base, next, glob, depth + 1);
            if (reached) {
                pending.insert(base);
            }
            return reached;
        }
        // The name comes from a private import, so the module itself is needed. Its own imports
        // are followed in the next round, once it is a node.
        pending.insert(base);
        return true;
    }
};

void collect_mirror_module_paths(MirrorModule const& node, std::string const& path, std::set<std::string>& out) {
    out.insert(path);
    for (auto const& [name, child] : node.children) {
        collect_mirror_module_paths(child, fmt::format("{}::{}", path, name), out);
    }
}

// Finds the node for a full module path, or null when it lies outside the root or is not in the
// tree. Testing for the root path plus `::` keeps `game2` from passing as a child of `game`.
MirrorModule const* find_node(MirrorModule const& root, std::string const& root_path, std::string const& module) {
    if (module != root_path && !module.starts_with(root_path + "::")) {
        return nullptr;
    }
    MirrorModule const* node = &root;
    std::string_view rest = std::string_view(module).substr(root_path.size());
    while (!rest.empty()) {
        if (rest.starts_with("::")) {
            rest.remove_prefix(2);
            continue;
        }
        auto cut = rest.find("::");
        std::string name(rest.substr(0, cut));
        // The rest keeps its leading `::`, which the top of the loop strips on the next turn.
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut);
        auto child = node->children.find(name);
        if (child == node->children.end()) {
            return nullptr;
        }
        node = &child->second;
    }
    return node;
}

}  // namespace

std::vector<UseLeaf> flatten_use_tree(UseTree const& tree) {
    std::vector<UseLeaf> out;
    std::vector<std::string> prefix;
    flatten_into(tree, prefix, out);
    return out;
}

std::vector<ReachedPath> scan_reached_paths(Tokens const& tokens) {
    std::vector<ReachedPath> out;
    scan(tokens, 0, tokens.size(), 0, {}, out);
    return out;
}

// Changes `root` in place and repeats until no module is new. `finished` outlives the rounds, so
// each module is examined at most once, and an unreadable one is not tried again.
void reach_mirror_modules(GeneratorContext& context, std::string const& root_path, MirrorModule& root) {
    std::set<std::string> finished;
    while (true) {
        ReachState state{context, {}, {}};
        collect_mirror_module_paths(root, root_path, state.present);
        std::vector<std::string> fresh;
        for (auto const& path : state.present) {
            if (!finished.contains(path)) {
                fresh.push_back(path);
            }
        }
        if (fresh.empty()) {
            return;
        }
        for (auto const& module : fresh) {
            finished.insert(module);
            auto items = state.items_of(module);
            if (!items) {
                continue;
            }
            std::vector<ReachedPath> reached;
            for (auto const& item : *items) {
                if (!item.node.is("use_declaration")) {
                    continue;
                }
                // Imports under a `cfg` are left out, in line with the token scan, which skips
                // gated items as well.
                bool gated = std::any_of(item.attributes.begin(), item.attributes.end(),
                                         [](rs::Attribute const& a) { return a.single_identifier() == "cfg"; });
                auto use = rs::use_item_of(item.node);
                if (gated || use.leading_colon) {
                    continue;
                }
                for (auto const& leaf : flatten_use_tree(use.tree)) {
                    reached.push_back({leaf.segments, !leaf.local_name});
                }
            }
            Tokens scanned;
            if (MirrorModule const* node = find_node(root, root_path, module)) {
                // The mirror's items and macro definitions go into one token list, so that a `use`
                // in one of them also binds names for paths in the others.
                for (auto const& item : node->items) {
                    scanned.insert(scanned.end(), item.begin(), item.end());
                }
            }
            for (auto const& definition : module_macro_definitions(context, module)) {
                Tokens tokens = rs::tokens_of(definition);
                scanned.insert(scanned.end(), tokens.begin(), tokens.end());
            }
            auto found = scan_reached_paths(scanned);
            reached.insert(reached.end(), found.begin(), found.end());
            for (auto const& path : reached) {
                // The return value is not needed here; the effect lies in `state.pending`.
                state.mark_reached_module(module, path.segments, path.glob, 0);
            }
        }
        // Nodes are added only after all fresh modules were read, so the tree stays unchanged
        // during a round. The first segment stands for `root` itself and is not looked up:
        // `game::a::b` creates `a` and then `b` below it. This relies on the root path being a
        // single segment.
        for (auto const& path : state.pending) {
            auto segments = std::string_view(path);
            MirrorModule* node = &root;
            bool first = true;
            while (true) {
                auto cut = segments.find("::");
                if (!first) {
                    // Indexing creates a missing node, including parents that were not pending
                    // themselves. The next round finds them as new modules too.
                    node = &node->children[std::string(segments.substr(0, cut))];
                }
                first = false;
                if (cut == std::string_view::npos) {
                    break;
                }
                segments.remove_prefix(cut + 2);
            }
        }
    }
}

}  // namespace varneth::mod_api_gen
