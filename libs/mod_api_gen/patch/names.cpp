/*
 * Answers naming questions about parsed Rust source by walking attributes, items and `use` trees,
 * without changing what it reads. The item functions build on the kind and visibility tests and
 * hand back filtered lists or facts. The `use` functions recurse over one tree shape, each
 * collecting something different from it: bound names, names under the crate root, outermost
 * names, or tokens. The path functions turn relative segments into full module paths and ask the
 * caller's context whether each module entered by name exists.
 */
#include "mod_api_gen/patch/names.hpp"

#include <fmt/core.h>

#include "mod_source/modules.hpp"

namespace varneth::mod_api_gen {

namespace rs = rust_syntax;
using rs::Node;

namespace {

// Yields what stands between the outer parentheses: `cfg(unix)` gives `unix`. An attribute with no
// arguments, or with arguments in another form, gives an empty list, which the caller reads as no
// predicate.
Tokens list_arguments(rs::Attribute const& attribute) {
    Node arguments = attribute.arguments();
    if (!arguments || !arguments.text().starts_with('(')) {
        return {};
    }
    Tokens all = rs::tokens_of(arguments);
    return all.size() >= 2 ? Tokens(all.begin() + 1, all.end() - 1) : Tokens{};
}

// Joins predicates that must hold together: `a` and `b` become `all(a, b)`, while a single one
// stays bare. An empty list would print `all()`, so the caller tests for that first.
Tokens all_of(std::vector<Tokens> const& predicates) {
    if (predicates.size() == 1) {
        return predicates.front();
    }
    Tokens out{rs::ident("all"), rs::open('(')};
    for (std::size_t i = 0; i < predicates.size(); ++i) {
        if (i > 0) {
            out.push_back(rs::punct(","));
        }
        out.insert(out.end(), predicates[i].begin(), predicates[i].end());
    }
    out.push_back(rs::close(')'));
    return out;
}

}  // namespace

bool is_test_code(std::vector<rs::Attribute> const& attributes) {
    for (auto const& attribute : attributes) {
        std::string_view name = attribute.single_identifier();
        if (name == "test") {
            return true;
        }
        // The whole attribute is printed and searched, so a nested predicate such as
        // `cfg(any(test, unix))` counts as well.
        if (name == "cfg" && rs::print(rs::tokens_of(attribute.item)).find("test") != std::string::npos) {
            return true;
        }
    }
    return false;
}

bool is_listed_kind(Node node) {
    std::string_view kind = node.kind();
    return kind == "const_item" || kind == "enum_item" || kind == "function_item" || kind == "mod_item" ||
           kind == "static_item" || kind == "struct_item" || kind == "trait_item" || kind == "type_item" ||
           kind == "union_item";
}

// Keeps source order and drops repeats by name and joined `cfg` text. Two functions `f` under
// `cfg(unix)` and `cfg(windows)` both stay, while a struct and a function sharing a name and a
// `cfg` text leave one entry, whose attributes come from the first.
std::vector<NamedItem> list_named_items(std::vector<rs::Item> const& items) {
    std::vector<NamedItem> out;
    std::set<std::pair<std::string, std::string>> seen;
    for (auto const& item : items) {
        if (!is_listed_kind(item.node) || is_test_code(item.attributes)) {
            continue;
        }
        std::string name(item.node.field("name").text());
        // A `const _` has no name that could be referred to, and an empty name means the node has
        // no `name` field to list.
        if ((item.node.is("const_item") && name == "_") || name == "tests" || name.empty()) {
            continue;
        }
        NamedItem named{name, {}};
        Tokens cfg_tokens;
        for (auto const& attribute : item.attributes) {
            if (attribute.single_identifier() == "cfg") {
                named.cfg.push_back(attribute);
                Tokens tokens = rs::tokens_of(attribute.item);
                cfg_tokens.insert(cfg_tokens.end(), tokens.begin(), tokens.end());
            }
        }
        // The printed tokens serve as the key, so spacing differences in the source do not make
        // two equal `cfg` attributes look distinct.
        if (seen.insert({name, rs::print(cfg_tokens)}).second) {
            out.push_back(std::move(named));
        }
    }
    return out;
}

// Returns nothing unless the item is a `mod` of exactly this name, so a caller can try it on item
// after item. Found attributes are sorted into plain conditions, one fixed path and conditional
// paths.
std::optional<ModDeclaration> mod_declaration_facts(rs::Item const& item, std::string_view name) {
    if (!item.node.is("mod_item") || item.node.field("name").text() != name) {
        return std::nullopt;
    }
    ModDeclaration facts;
    std::vector<Tokens> predicates;
    for (auto const& attribute : item.attributes) {
        if (attribute.single_identifier() == "cfg") {
            Tokens predicate = list_arguments(attribute);
            if (!predicate.empty()) {
                predicates.push_back(std::move(predicate));
            }
        } else if (attribute.single_identifier() == "path" && !facts.path && attribute.value()) {
            // The first `path` attribute with a value wins; later ones are passed over by the test
            // on `facts.path`.
            facts.path = rs::string_value(attribute.value());
        } else if (attribute.single_identifier() == "cfg_attr") {
            if (auto pair = mod_source::cfg_attr_path(attribute)) {
                auto condition = rs::lex(pair->first);
                // A condition that cannot be lexed drops its path too, because a path stored
                // without its condition would look unconditional.
                if (condition) {
                    facts.cfg_attr_paths.emplace_back(std::move(*condition), pair->second);
                }
            }
        }
    }
    // Left unset when there is no predicate, so that an ungated module differs from one gated by
    // an empty `all()`.
    if (!predicates.empty()) {
        facts.condition = all_of(predicates);
    }
    return facts;
}

// The first visibility modifier decides by its exact text, so `pub(crate)` and `pub(super)` are
// not plain, and an item without a modifier is private.
bool is_plain_pub(Node node) {
    for (Node child : node.children()) {
        if (child.is("visibility_modifier")) {
            return child.text() == "pub";
        }
    }
    return false;
}

std::optional<std::string> public_item_name(rs::Item const& item) {
    if (!is_listed_kind(item.node) || !is_plain_pub(item.node)) {
        return std::nullopt;
    }
    return std::string(item.node.field("name").text());
}

// Without `restrict` each name passes; with it, a name must be public in the module or be
// re-exported.
bool keep_listed_name(bool restrict, std::set<std::string> const& public_names, std::set<std::string> const& reexported,
                      std::string const& name) {
    return !restrict || public_names.contains(name) || reexported.contains(name);
}

// A row whose entry path cannot be parsed counts as not targeted.
bool loop_row_is_targeted(std::set<std::string> const& targets, PublishedLoop const& loop) {
    auto path = parse_loop_entry_path(loop);
    return path && targets.contains(*path);
}

// Collects the names that become usable where the `use` stands. For `a::{b, c as d, *}` that is
// `b` and `d`: path prefixes bind nothing themselves, a rename binds its alias, and a glob's names
// are not known from the tree.
std::vector<std::string> use_tree_bound_names(UseTree const& tree) {
    std::vector<std::string> out;
    switch (tree.kind) {
        case UseTree::Kind::Path:
            for (auto const& inner : tree.items) {
                auto names = use_tree_bound_names(inner);
                out.insert(out.end(), names.begin(), names.end());
            }
            break;
        case UseTree::Kind::Name: out.push_back(tree.ident); break;
        case UseTree::Kind::Rename: out.push_back(tree.alias); break;
        case UseTree::Kind::Glob: break;
        case UseTree::Kind::Group:
            for (auto const& inner : tree.items) {
                auto names = use_tree_bound_names(inner);
                out.insert(out.end(), names.begin(), names.end());
            }
            break;
    }
    return out;
}

// Collects the first segment after `crate`, going no deeper: `crate::a::b` adds `a`. A rename adds
// the original name, not the alias, since that is what the crate root must provide. While
// `under_crate` is false, only a `crate` path or a group leads further.
void crate_use_names(UseTree const& tree, bool under_crate, std::set<std::string>& names) {
    switch (tree.kind) {
        case UseTree::Kind::Path:
            if (under_crate) {
                names.insert(tree.ident);
            } else if (tree.ident == "crate") {
                for (auto const& inner : tree.items) {
                    crate_use_names(inner, true, names);
                }
            }
            break;
        case UseTree::Kind::Name:
        case UseTree::Kind::Rename:
            if (under_crate) {
                names.insert(tree.ident);
            }
            break;
        case UseTree::Kind::Glob: break;
        case UseTree::Kind::Group:
            for (auto const& inner : tree.items) {
                crate_use_names(inner, under_crate, names);
            }
            break;
    }
}

// Collects the outermost names a tree depends on: `std::fmt` adds `std`, and `crate::{a::b, c as
// d}` adds `a` and `c`. Paths starting at `self` or `super` add nothing, as they are relative to a
// module and not to the root.
void use_tree_root_names(UseTree const& tree, std::set<std::string>& names) {
    switch (tree.kind) {
        case UseTree::Kind::Name:
        case UseTree::Kind::Rename:
            if (tree.ident != "self") {
                names.insert(tree.ident);
            }
            break;
        case UseTree::Kind::Path:
            if (tree.ident == "crate") {
                for (auto const& inner : tree.items) {
                    crate_use_names(inner, true, names);
                }
            } else if (tree.ident != "self" && tree.ident != "super") {
                names.insert(tree.ident);
            }
            break;
        case UseTree::Kind::Glob: break;
        case UseTree::Kind::Group:
            for (auto const& inner : tree.items) {
                use_tree_root_names(inner, names);
            }
            break;
    }
}

// Rebuilds the tokens of the tree alone, recursing in source order, so `a::{b as c, *}` comes back
// in the same shape. Group commas go between entries, with none after the last.
Tokens use_tree_tokens(UseTree const& tree) {
    Tokens out;
    switch (tree.kind) {
        case UseTree::Kind::Path:
            out.push_back(rs::ident(tree.ident));
            out.push_back(rs::punct("::"));
            for (auto const& inner : tree.items) {
                Tokens more = use_tree_tokens(inner);
                out.insert(out.end(), more.begin(), more.end());
            }
            break;
        case UseTree::Kind::Name: out.push_back(rs::ident(tree.ident)); break;
        case UseTree::Kind::Rename:
            out.insert(out.end(), {rs::ident(tree.ident), rs::ident("as"), rs::ident(tree.alias)});
            break;
        case UseTree::Kind::Glob: out.push_back(rs::punct("*")); break;
        case UseTree::Kind::Group:
            out.push_back(rs::open('{'));
            for (std::size_t i = 0; i < tree.items.size(); ++i) {
                if (i > 0) {
                    out.push_back(rs::punct(","));
                }
                Tokens more = use_tree_tokens(tree.items[i]);
                out.insert(out.end(), more.begin(), more.end());
            }
            out.push_back(rs::close('}'));
            break;
    }
    return out;
}

// Resolves segments against `current`. From `game::ui`, `super::net` first gives `game` and then
// `game::net`, which is returned only if that module exists. No segments means `current` itself,
// and climbing above the root gives nothing.
std::optional<std::string> resolve_module_path(GeneratorContext& context, std::string const& current,
                                               std::vector<std::string> const& segments) {
    if (segments.empty()) {
        return current;
    }
    std::string module;
    auto const& first = segments.front();
    if (first == "self") {
        module = current;
    } else if (first == "crate") {
        module = current.substr(0, current.find("::"));
    } else if (first == "super") {
        auto cut = current.rfind("::");
        if (cut == std::string::npos) {
            return std::nullopt;
        }
        module = current.substr(0, cut);
    } else {
        // A first segment that is no keyword can only be a child of the current module here;
        // imports are not followed.
        module = fmt::format("{}::{}", current, first);
        if (!game_module_exists(context, module)) {
            return std::nullopt;
        }
    }
    for (std::size_t i = 1; i < segments.size(); ++i) {
        // Handles chains such as `super::super`, where each further `super` cuts one more level.
        if (segments[i] == "super") {
            auto cut = module.rfind("::");
            if (cut == std::string::npos) {
                return std::nullopt;
            }
            module.resize(cut);
            continue;
        }
        module = fmt::format("{}::{}", module, segments[i]);
        if (!game_module_exists(context, module)) {
            return std::nullopt;
        }
    }
    return module;
}

// Tries the segments relative to `current` first, then joined as a full path, so `game::ui` is
// also recognised from inside another module. An empty list already succeeds in the first test.
bool names_game_module(GeneratorContext& context, std::string const& current, std::vector<std::string> const& segments) {
    if (resolve_module_path(context, current, segments)) {
        return true;
    }
    std::string joined;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        joined += (i > 0 ? "::" : "") + segments[i];
    }
    return !joined.empty() && game_module_exists(context, joined);
}

std::optional<std::string> child_module_path(GeneratorContext& context, std::string const& module,
                                             std::string const& name) {
    std::string child = fmt::format("{}::{}", module, name);
    if (!game_module_exists(context, child)) {
        return std::nullopt;
    }
    return child;
}

}  // namespace varneth::mod_api_gen
