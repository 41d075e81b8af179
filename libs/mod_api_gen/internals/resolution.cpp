/*
 * Follows a written path such as `varneth_client::world::World::tick` from the crate's root file
 * down to what it names and hands that to the collection code. resolve_internal_path moves a
 * Position through the modules, opening files through open_source_file, and ends in a single item,
 * in collect_member or in index_module_items. The shared state is the InternalsBuilder: its file
 * list, the map from path to list position, the cfg stack and the entries. Modules are recorded as
 * they are passed, so a path that fails late still leaves the entries of its earlier modules.
 */
#include "mod_api_gen/internals/resolution.hpp"

#include <fmt/core.h>

#include "base/files.hpp"
#include "mod_api_gen/crate_paths.hpp"
#include "mod_api_gen/game_modules.hpp"
#include "mod_api_gen/internals/collection.hpp"
#include "mod_api_gen/internals/edits.hpp"
#include "mod_api_gen/replace.hpp"
#include "mod_api_gen/walkers.hpp"
#include "mod_source/modules.hpp"

namespace varneth::mod_api_gen {

namespace fs = std::filesystem;
namespace rs = rust_syntax;
using rs::Node;

namespace {

// Recurses into the left part first, so the names come out in reading order: `m::Outer<N>::Inner`
// gives m, Outer, Inner. A null node ends the recursion, and any node kind not listed adds
// nothing.
void path_segments(Node path, std::vector<std::string>& out) {
    if (!path) {
        return;
    }
    std::string_view kind = path.kind();
    if (kind == "scoped_identifier" || kind == "scoped_type_identifier") {
        path_segments(path.field("path"), out);
        path_segments(path.field("name"), out);
    } else if (kind == "generic_type" || kind == "generic_type_with_turbofish") {
        path_segments(path.field("type"), out);
    } else if (kind == "identifier" || kind == "type_identifier" || kind == "self" || kind == "super" ||
               kind == "crate" || kind == "primitive_type") {
        out.emplace_back(path.text());
    }
}

// The identifier of every segment of a path, in order; generic arguments dropped.
std::vector<std::string> path_segment_names(Node path) {
    std::vector<std::string> names;
    path_segments(path, names);
    return names;
}

std::string name_of(Node node) {
    Node name = node.field("name");
    return name ? std::string(name.text()) : std::string();
}

// The value of the first `#[path = "..."]`.
std::optional<std::string> path_attribute(std::vector<rs::Attribute> const& attributes) {
    for (auto const& attribute : attributes) {
        if (!attribute.is_doc_comment() && attribute.single_identifier() == "path" &&
            attribute.form() == rs::AttributeForm::NameValue) {
            // A `path` attribute whose value is no string literal is passed over and the search
            // goes on.
            if (auto value = rs::string_value(attribute.value())) {
                return value;
            }
        }
    }
    return std::nullopt;
}

// The last segment's identifier of a self type that is a path.
std::string_view self_type_name(Node type) {
    if (!type) {
        return {};
    }
    if (type.is("generic_type")) {
        return self_type_name(type.field("type"));
    }
    if (type.is("scoped_type_identifier")) {
        return type.field("name").text();
    }
    return type.is("type_identifier") ? type.text() : std::string_view();
}

// The one string literal an `include!(...)` holds, or none.
std::optional<std::string> include_argument(Node invocation) {
    Node macro = invocation.field("macro");
    if (!macro || !macro.is("identifier") || macro.text() != "include") {
        return std::nullopt;
    }
    for (Node child : invocation.named_children()) {
        if (!child.is("token_tree")) {
            continue;
        }
        auto inner = child.named_children();
        // The literal must stand alone: `include!(concat!("a", "b"))` has other nodes in its token
        // tree and so yields none.
        if (inner.size() == 1 && inner.front().is("string_literal")) {
            return rs::string_value(inner.front());
        }
    }
    return std::nullopt;
}

// Modules are missing from the list because resolve_internal_path looks for them first. Imports
// and macro definitions are missing too, so a path that ends in one is reported as not found.
bool is_collectable(Node node) {
    static constexpr std::string_view kinds[] = {"const_item", "enum_item",  "function_item", "static_item",
                                                 "struct_item", "trait_item", "type_item",     "union_item"};
    for (auto kind : kinds) {
        if (node.is(kind)) {
            return true;
        }
    }
    return false;
}

// Where the walk stands: the file by its position in the builder's list, the items of the current
// module, its full path, and the folder in which files of its child modules are looked for.
struct Position {
    std::size_t file;
    std::vector<rs::Item> items;
    std::string module;
    fs::path folder;
};

// Handles a path that ends in `Type::member`. Every inherent impl of the type in this module is
// searched, and all matches are recorded, so a member written once per cfg branch is taken from
// each of them.
Result<void> collect_member(InternalsBuilder& builder, Position const& at, std::string const& type_name,
                            std::string const& member_name) {
    bool recorded = false;
    for (auto const& item : at.items) {
        Node node = item.node;
        // Trait impls are left out: `World::clone` is not found when `clone` comes only from `impl
        // Clone for World`.
        if (!node.is("impl_item") || node.field("trait") || !node.field("body") ||
            mod_source::is_test_only(item.attributes) || self_type_name(node.field("type")) != type_name) {
            continue;
        }
        // The owner is built from the impl's own self type, not from the bare name asked for,
        // since impls of one generic type can differ in their arguments.
        std::string owner = fmt::format("{}::{}", at.module, erased_type_text(node.field("type")));
        for (auto const& member : rs::items_of(node.field("body"))) {
            bool kind = member.node.is("const_item") || member.node.is("function_item") || member.node.is("type_item");
            if (kind && name_of(member.node) == member_name && !mod_source::is_test_only(member.attributes)) {
                index_impl_member(builder, at.file, at.module, owner, node, member);
                recorded = true;
            }
        }
    }
    if (!recorded) {
        return fail("item not found");
    }
    // The type itself is recorded only once a member was found, so a failed lookup leaves no entry
    // for it.
    for (auto const& item : at.items) {
        if ((item.node.is("struct_item") || item.node.is("enum_item") || item.node.is("union_item")) &&
            name_of(item.node) == type_name) {
            index_item(builder, at.file, at.module, item, false);
        }
    }
    return {};
}

}  // namespace

Result<std::size_t> open_source_file(InternalsBuilder& builder, fs::path const& path) {
    // The key is the path exactly as passed. Callers get a position instead of a reference because
    // opening a further file appends to builder.files.
    if (auto opened = builder.file_positions.find(path); opened != builder.file_positions.end()) {
        return opened->second;
    }
    auto text = base::read_whole_file(path);
    if (!text) {
        return fail("{}", text.error());
    }
    std::string expanded = TRY(write_game_module_lists(path, *text));
    SourceFile file;
    file.path = path;
    file.parsed = TRY(rs::parse_file(path.string(), expanded));
    // Must come before the text is moved into the file. Both the tree and the line starts are made
    // from the expanded text, so that their offsets agree with the text stored.
    file.line_starts = line_starts(expanded);
    file.text = std::move(expanded);
    builder.files.push_back(std::move(file));
    builder.file_positions.emplace(path, builder.files.size() - 1);
    TRY(widen_type_definitions(builder.files.back()));
    return builder.files.size() - 1;
}

// Items of an included file are recorded under the including module's path, as `include!` opens no
// module of its own. The recursion also follows includes inside included files.
Result<void> index_module_items(InternalsBuilder& builder, std::size_t file, std::string const& module_path,
                                std::vector<rs::Item> const& items) {
    for (auto const& item : items) {
        index_item(builder, file, module_path, item, true);
    }
    for (auto const& item : items) {
        if (!item.node.is("macro_invocation")) {
            continue;
        }
        auto argument = include_argument(item.node);
        if (!argument) {
            continue;
        }
        // Relative to the folder of the file holding the `include!`: `parts/extra.rs` in
        // `src/world/chunk.rs` means `src/world/parts/extra.rs`. Normalizing gives one spelling,
        // and so one key for open_source_file.
        fs::path included = normalize_path(builder.files[file].path.parent_path() / *argument);
        std::size_t position = TRY(open_source_file(builder, included));
        auto included_items = rs::items_of(builder.files[position].parsed->root());
        TRY(index_module_items(builder, position, module_path, included_items));
    }
    return {};
}

Result<void> resolve_internal_path(InternalsBuilder& builder, fs::path const& root, std::string_view path_text,
                                   bool whole_module) {
    // Conditions left by the path resolved before this one must not carry over, since nothing pops
    // them at the end of a walk.
    builder.cfg_stack.clear();
    auto parsed = rs::parse_path(path_text);
    if (!parsed) {
        return fail("invalid path: {}", parsed.error());
    }
    std::vector<std::string> segments = path_segment_names(parsed->node);
    if (segments.empty()) {
        return fail("empty path");
    }
    auto crate = TRY(locate_game_crate(root, segments.front()));
    std::size_t root_file = TRY(open_source_file(builder, crate.library_file));
    Position at{root_file, rs::items_of(builder.files[root_file].parsed->root()), segments.front(),
                crate.library_file.parent_path()};

    // Segment 0 chose the crate, so the walk starts at 1. At the top of each round `at` describes
    // the module named by the segments before i.
    for (std::size_t i = 1; i < segments.size(); ++i) {
        std::string const& segment = segments[i];
        bool last = i + 1 == segments.size();
        rs::Item const* module = nullptr;
        for (auto const& item : at.items) {
            if (item.node.is("mod_item") && name_of(item.node) == segment &&
                !mod_source::is_test_only(item.attributes)) {
                module = &item;
                break;
            }
        }
        if (module == nullptr) {
            // Every segment has to be a module here, so an item of that name is no match.
            if (whole_module) {
                return fail("module not found");
            }
            if (last) {
                for (auto const& item : at.items) {
                    if (is_collectable(item.node) && name_of(item.node) == segment &&
                        !mod_source::is_test_only(item.attributes)) {
                        index_item(builder, at.file, at.module, item, false);
                        return {};
                    }
                }
                return fail("item not found");
            }
            // Exactly one segment follows a name that is no module, so the pair is read as type
            // and member. In `varneth_client::world::World::tick` this happens at i = 2 of 4
            // segments.
            if (i + 2 == segments.size()) {
                return collect_member(builder, at, segment, segments[i + 1]);
            }
            return fail("item not found");
        }
        rs::Item found = *module;  // the items are replaced below
        // Recorded before at.module and the cfg stack are extended, so both still describe the
        // enclosing module.
        index_item(builder, at.file, at.module, found, false);
        at.module += "::" + segment;
        // The path ends at a module whose content was not asked for: its own entry is enough and
        // its file stays unopened.
        if (!whole_module && last) {
            return {};
        }
        for (auto& text : mod_source::cfg_texts(found.attributes)) {
            builder.cfg_stack.push_back(std::move(text));
        }
        // An inline module stays in the same file, but files of its children are looked for one
        // folder deeper.
        if (Node body = found.node.field("body")) {
            at.items = rs::items_of(body);
            at.folder /= segment;
            continue;
        }
        fs::path file;
        if (auto written = path_attribute(found.attributes)) {
            // A written path counts from the folder of the declaring file, not from at.folder.
            file = builder.files[at.file].path.parent_path() / *written;
        } else if (base::is_regular_file_at(at.folder / (segment + ".rs"))) {
            file = at.folder / (segment + ".rs");
        } else {
            // Not checked for existence, so a module with no file at all surfaces as the read
            // error of this path.
            file = at.folder / segment / "mod.rs";
        }
        // Children of `src/world.rs` are looked for in `src/world`, while those of
        // `src/world/mod.rs` are looked for beside it.
        at.folder = file.filename() == "mod.rs" ? file.parent_path() : fs::path(file).replace_extension();
        at.file = TRY(open_source_file(builder, file));
        at.items = rs::items_of(builder.files[at.file].parsed->root());
    }
    if (whole_module) {
        return index_module_items(builder, at.file, at.module, at.items);
    }
    // Reached only by a path of one segment, as longer ones return from inside the loop.
    return fail("path names a crate, not an item");
}

}  // namespace varneth::mod_api_gen
