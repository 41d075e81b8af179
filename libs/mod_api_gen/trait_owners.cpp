/*
 * Decides whether a trait implementation can get a replacement installer, and gathers the two name
 * sets which that decision needs. The classifier takes the implementation's syntax node, resolves
 * its owner type through the crate index and returns the first reason that stands in the way; the
 * refusal function turns that reason into a sentence. The trait names come from a text scan of the
 * workspace's crates and the outside names from a module's `use` items, so both sets must be built
 * before a classification.
 */
#include "mod_api_gen/trait_owners.hpp"

#include <fmt/format.h>

#include <system_error>

#include "base/files.hpp"
#include "base/unicode.hpp"
#include "mod_api_gen/walkers.hpp"
#include "rust_syntax/tokens.hpp"

namespace varneth::mod_api_gen {

namespace rs = rust_syntax;
using rs::Node;
using rs::UseTree;

namespace {

// Written forms that can name a type by a path. `&Foo` and `(Foo, Foo)` have other kinds and fail
// here, while `u32` passes and is left to the owner lookup.
bool is_type_path(Node type) {
    std::string_view kind = type.kind();
    return kind == "type_identifier" || kind == "scoped_type_identifier" || kind == "generic_type" ||
           kind == "primitive_type";
}

// Looks only at what stands before the trait, so a token further on, in the owner or the body,
// does not count. In `unsafe impl !Tick for Foo` both `unsafe` and `!` come before `Tick` and are
// found.
bool has_leading(Node impl_block, std::string_view token) {
    for (Node child : impl_block.children()) {
        if (child.field_name() == "trait") {
            return false;
        }
        if (child.kind() == token) {
            return true;
        }
    }
    return false;
}

}  // namespace

// The order of the checks decides which reason is told when several hold. The owner's written form
// comes first, then the block's own marks, the trait, and last the class found for the owner. With
// `Display` not in `trait_names`, `impl Display for crate::m::Foo` is a path-written owner, while
// `impl Display for u32` is a foreign trait. The reasons are string literals, so the returned
// views stay valid.
std::optional<std::string_view> classify_trait_impl(std::string const& module_path, Node impl_block,
                                                    std::set<std::string> const& trait_names, CrateIndex const& index,
                                                    std::set<std::string> const& outside_names) {
    Node trait = impl_block.field("trait");
    if (!trait) {
        return std::nullopt;
    }
    auto [trait_name, trait_arguments] = trait_last_segment(trait);
    Node type = impl_block.field("type");
    if (!is_type_path(type)) {
        return "non-path trait owner";
    }
    Node owner = type.is("generic_type") ? type.field("type") : type;
    // An owner such as `<T as Trait>::Foo` has a bracketed part as its path and is refused for
    // that, whatever its segment count. `::Foo` has one segment and passes.
    bool qualified = owner.is("scoped_type_identifier") && owner.field("path") && owner.field("path").is("bracketed_type");
    if (qualified || rs::path_segment_count(owner) != 1) {
        return "path-written trait owner";
    }
    std::string owner_name(owner.is("scoped_type_identifier") ? owner.field("name").text() : owner.text());

    // Held back and not returned at once: the block's marks and the trait are checked first, and
    // their reasons take the lead.
    std::optional<std::string_view> owner_class;
    std::set<std::pair<std::string, std::string>> visited;
    OwnerResolution resolution = resolve_type_owner(index, module_path, owner_name, visited);
    switch (resolution.kind) {
        case OwnerResolution::Kind::DeclaredIn: break;
        case OwnerResolution::Kind::Outside:
        case OwnerResolution::Kind::ImportedUnresolved: owner_class = "imported trait owner"; break;
        case OwnerResolution::Kind::Ambiguous: owner_class = "ambiguous trait owner"; break;
        case OwnerResolution::Kind::Unresolved: {
            // The module itself does not lead to the type, so the index's declarations of that
            // name decide: none makes the owner foreign, two or more make it ambiguous, and
            // exactly one is accepted.
            auto declared = index.types.find(owner_name);
            if (declared == index.types.end()) {
                owner_class = "foreign trait owner";
            } else if (declared->second.size() >= 2) {
                owner_class = "ambiguous trait owner";
            }
            break;
        }
    }

    if (has_leading(impl_block, "!")) {
        return "negative trait impl";
    }
    if (has_leading(impl_block, "unsafe")) {
        return "unsafe trait impl";
    }
    if (trait_arguments) {
        return "trait generic arguments";
    }
    if (!trait_names.contains(std::string(trait_name.text()))) {
        return "foreign trait";
    }
    if (owner_class) {
        return owner_class;
    }
    // Reached only when no owner class was set. A name that the module also imports from outside,
    // as with `use std::fmt::Foo;` beside `struct Foo`, still counts as imported.
    if (outside_names.contains(owner_name)) {
        return "imported trait owner";
    }
    return std::nullopt;
}

std::optional<std::string> trait_impl_refusal(std::string const& module_path, Node impl_block,
                                              std::set<std::string> const& trait_names, CrateIndex const& index,
                                              std::set<std::string> const& outside_names) {
    auto reason = classify_trait_impl(module_path, impl_block, trait_names, index, outside_names);
    if (!reason) {
        return std::nullopt;
    }
    // This reason gets a sentence of its own, with the owner printed as the `impl` writes it; the
    // others are put in brackets after a common text.
    if (*reason == "ambiguous trait owner") {
        return fmt::format(
            "its trait implementation has no replacement installer: owner type name `{}` is ambiguous in the crate: "
            "more than one module declares it, and the `impl`'s module neither declares it nor imports it from one of "
            "them",
            rs::print(impl_block.field("type")));
    }
    return fmt::format("its trait implementation has no replacement installer ({})", *reason);
}

// Searches for `trait ` anywhere, then accepts a hit only if the part of its line before it,
// trimmed, is exactly one of the prefixes. So `/// trait Doc` and `pub(crate) unsafe trait No`
// give nothing, while an indented `trait` is found. Names are added to `names`, which is not
// cleared first.
void scan_trait_text(std::string_view text, std::set<std::string>& names) {
    static constexpr std::string_view prefixes[] = {"", "pub", "unsafe", "pub unsafe", "pub(crate)", "pub(super)"};
    for (auto at = text.find("trait "); at != std::string_view::npos; at = text.find("trait ", at + 1)) {
        // A hit at 0 has no character before it, and `at - 1` would wrap round. Otherwise the line
        // starts one past the last line break: with a break at 1 and the hit at 2, the start is 2
        // and `before` is empty.
        auto line_start = text.rfind('\n', at == 0 ? 0 : at - 1);
        line_start = (line_start == std::string_view::npos || at == 0) ? 0 : line_start + 1;
        std::string_view before = text.substr(line_start, at - line_start);
        while (!before.empty() && std::isspace(static_cast<unsigned char>(before.front()))) {
            before.remove_prefix(1);
        }
        while (!before.empty() && std::isspace(static_cast<unsigned char>(before.back()))) {
            before.remove_suffix(1);
        }
        bool declaration = false;
        for (auto prefix : prefixes) {
            declaration = declaration || before == prefix;
        }
        if (!declaration) {
            continue;
        }
        std::size_t end = at + 6;
        while (end < text.size()) {
            // Letters and digits of any script belong to the name; other marks end it.
            std::size_t next = end;
            // `next` moves past the character that was read, and `end` follows only if that
            // character belongs to the name. A negative value ends the name too.
            std::int32_t c = base::unicode::next_code_point(text, next);
            if (c == '_' || (c >= 0 && base::unicode::is_alphanumeric(c))) {
                end = next;
            } else {
                break;
            }
        }
        if (end > at + 6) {
            names.insert(std::string(text.substr(at + 6, end - at - 6)));
        }
    }
}

namespace {

// Walks a folder depth first and adds the names from its `.rs` files. `visited` is shared by the
// whole walk and holds real paths, so a link back to a parent folder ends at once and the
// recursion can't run for ever.
Result<void> scan_trait_declarations(fs::path const& folder, std::set<std::string>& names,
                                     std::set<fs::path>& visited) {
    std::error_code error;
    fs::path real = fs::canonical(folder, error);
    if (error) {
        // A crate without a `src` folder has no traits to give and is no failure; other errors
        // are.
        if (error == std::errc::no_such_file_or_directory) {
            return {};
        }
        return fail("{}: {}", folder.string(), error.message());
    }
    if (!visited.insert(real).second) {
        return {};  // a folder reached again through a link
    }
    // Stepped with an error code: a folder that fails half-way is a failure text, not
    // an exception out of the staging.
    fs::directory_iterator entries(folder, error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        auto const& entry = *entries;
        // This test follows links, so a linked folder is walked like a real one.
        bool is_folder = entry.is_directory(error);
        if (error) {
            return fail("{}: {}", entry.path().string(), error.message());
        }
        if (is_folder) {
            TRY(scan_trait_declarations(entry.path(), names, visited));
        } else if (entry.path().extension() == ".rs") {
            auto text = TRY(base::read_whole_file(entry.path()));
            scan_trait_text(text, names);
        }
    }
    if (error) {
        return fail("{}: {}", folder.string(), error.message());
    }
    return {};
}

}  // namespace

Result<std::set<std::string>> workspace_trait_names(fs::path const& root) {
    fs::path crates = root / "crates";
    std::error_code error;
    // Unlike a crate's missing `src`, a missing `crates` folder is a failure.
    fs::directory_iterator entries(crates, error);
    if (error) {
        return fail("{}: {}", crates.string(), error.message());
    }
    std::set<std::string> names;
    std::set<fs::path> visited;
    // A failed step turns the iterator into the end iterator, so the loop stops and the error is
    // looked at after it. One `visited` set serves the whole workspace, so a folder linked from
    // two crates is read once.
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        TRY(scan_trait_declarations(entries->path() / "src", names, visited));
    }
    if (error) {
        return fail("{}", error.message());
    }
    return names;
}

namespace {

// Collects the names by which the module knows its imports, not their paths: `x::{y as z, *}`
// gives `z` alone. A glob gives none, since its names can't be read from the `use` item.
void local_names(UseTree const& tree, std::set<std::string>& names) {
    switch (tree.kind) {
        case UseTree::Kind::Path: local_names(tree.items.front(), names); return;
        case UseTree::Kind::Name: names.insert(tree.ident); return;
        case UseTree::Kind::Rename: names.insert(tree.alias); return;
        case UseTree::Kind::Glob: return;
        case UseTree::Kind::Group:
            for (auto const& member : tree.items) {
                local_names(member, names);
            }
            return;
    }
}

}  // namespace

std::set<std::string> outside_import_names(std::vector<rs::Item> const& items) {
    std::set<std::string> names;
    for (auto const& item : items) {
        if (!item.node.is("use_declaration")) {
            continue;
        }
        rs::UseItem use = rs::use_item_of(item.node);
        // Only the first segment of the whole tree is looked at. A tree that starts with a group
        // has no such segment, so the names of its members are taken, those under `crate` too.
        if (use.tree.kind == UseTree::Kind::Path &&
            (use.tree.ident == "crate" || use.tree.ident == "self" || use.tree.ident == "super")) {
            continue;
        }
        local_names(use.tree, names);
    }
    return names;
}

}  // namespace varneth::mod_api_gen
