/*
 * Turns entries of an internals index into the text of a Rust module made of `pub use` lines. A
 * chosen entry goes through reexport_path to get a path that can be named, insert_internals_path
 * files it in an InternalsModuleTree and notes its crate, and render writes the finished tree out
 * as text. declared_internals_source takes its entries from the manifest, internals_declarations
 * from the index itself. The first failure ends either of them, so a caller gets a whole module or
 * one error.
 */
#include "content/native_prebuilt/internals_module.hpp"

#include <cctype>

#include "rust_syntax/syntax.hpp"

namespace varneth::native_prebuilt {

namespace {

using native_mods::InternalsError;
using mod_package::manifest::InternalFailure;
using mod_package::manifest::InternalFailureKind;

constexpr std::string_view k_header = "//! This mod's declared game internals, generated from its pinned build.\n";

// There is no default case, so a kind added to InternalFailureKind needs its own case here, or
// error.kind keeps its initial value.
InternalsError internals_error_of(InternalFailure const& failure) {
    InternalsError error;
    switch (failure.kind) {
        case InternalFailureKind::Missing:
            error.kind = InternalsError::Kind::Missing;
            break;
        case InternalFailureKind::Changed:
            error.kind = InternalsError::Kind::Changed;
            break;
        case InternalFailureKind::Gated:
            error.kind = InternalsError::Kind::Gated;
            break;
        case InternalFailureKind::Ambiguous:
            error.kind = InternalsError::Kind::Ambiguous;
            break;
    }
    error.mod = failure.mod;
    error.path = failure.path;
    error.signature = failure.signature;
    error.kinds = failure.kinds;
    return error;
}

tl::unexpected<InternalsError> path_refusal(std::string const& path) {
    return tl::unexpected(InternalsError{InternalsError::Kind::Path, {}, path, {}, {}});
}

// True when the last path segment can't follow `pub use` and an owning type must stand in for it.
// The signature test catches impl items of other kinds, such as a `fn` entry signed `impl Trait
// for World`.
bool is_owned_member(ListedInternal const& entry) {
    return entry.kind == "method" || entry.kind == "field" || entry.signature.starts_with("impl ");
}

// Generic arguments (nesting counted) and white space taken out.
std::string normalised(std::string_view text) {
    // Depth makes nested arguments go as one: `A<B<C>>::d` becomes `A::d`, because copying resumes
    // only after the second `>` brings depth back to 0.
    std::string out;
    int depth = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        char c = text[at];
        if (c == '<') {
            ++depth;
            continue;
        }
        if (c == '>' && depth > 0) {
            --depth;
            continue;
        }
        // std::isspace is undefined for negative values, and UTF-8 bytes above 0x7F are negative
        // where char is signed, hence the cast.
        if (depth > 0 || std::isspace(static_cast<unsigned char>(c))) {
            continue;
        }
        // Unicode white space: U+0085, U+00A0, U+1680, the U+2000 block's spaces, U+205F
        // and U+3000.
        auto byte = static_cast<unsigned char>(c);
        // This test and the ones below check the length before reading ahead. They skip just the
        // trailing bytes, as the loop's own ++at passes the lead byte.
        if (byte == 0xC2 && at + 1 < text.size() &&
            (static_cast<unsigned char>(text[at + 1]) == 0x85 || static_cast<unsigned char>(text[at + 1]) == 0xA0)) {
            ++at;
            continue;
        }
        if (byte == 0xE1 && at + 2 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x9A &&
            static_cast<unsigned char>(text[at + 2]) == 0x80) {
            at += 2;
            continue;
        }
        if (byte == 0xE2 && at + 2 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x80) {
            auto third = static_cast<unsigned char>(text[at + 2]);
            if (third <= 0x8A || third == 0xA8 || third == 0xA9 || third == 0xAF) {
                at += 2;
                continue;
            }
        }
        if (byte == 0xE2 && at + 2 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x81 &&
            static_cast<unsigned char>(text[at + 2]) == 0x9F) {
            at += 2;
            continue;
        }
        if (byte == 0xE3 && at + 2 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x80 &&
            static_cast<unsigned char>(text[at + 2]) == 0x80) {
            at += 2;
            continue;
        }
        out += c;
    }
    return out;
}

// Compares with the stored path byte for byte. A path may be listed more than once with different
// kinds, so a match of the wrong kind doesn't end the search.
bool names_type(ListedInternals const& index, std::string_view path, std::initializer_list<std::string_view> kinds) {
    for (auto const& entry : index) {
        if (entry.path == path && !entry.shape_only && std::ranges::find(kinds, entry.kind) != kinds.end()) {
            return true;
        }
    }
    return false;
}

InternalsResult render(std::string prefix, InternalsModuleTree const& tree, std::set<std::string> crates) {
    InternalsSource source{std::move(prefix), std::move(crates)};
    render_internals_tree(tree, source.text, 0);
    return source;
}

}  // namespace

Result<ListedInternals> read_mod_internals(std::filesystem::path const& folder) {
    return mod_package::manifest::load_internals(folder / "internals.json");
}

tl::expected<std::string, InternalsError> reexport_path(ListedInternals const& index, ListedInternal const& entry) {
    if (entry.kind == "mod") {
        return path_refusal(entry.path);
    }
    bool member = is_owned_member(entry);
    std::string kept = entry.path;
    if (member) {
        // The member's name is cut off the raw path first: `varneth_client::Thing<T>::make` leaves
        // `varneth_client::Thing<T>`, which then normalises to `varneth_client::Thing`.
        auto cut = kept.rfind("::");
        if (cut == std::string::npos) {
            return path_refusal(entry.path);
        }
        kept = kept.substr(0, cut);
    }
    auto path = normalised(kept);
    // Only a path can follow `pub use`: a reference, slice or tuple type parses as a type
    // but would make the generated module fail to compile.
    if (path.empty()) {
        return path_refusal(entry.path);
    }
    auto parsed = rust_syntax::parse_type(path);
    if (!parsed || !rust_syntax::is_path_kind(parsed->node.kind())) {
        return path_refusal(entry.path);
    }
    if (!member) {
        return path;
    }
    // An owner of one segment has no scope to search: `varneth_client::Trait for World` is cut to
    // `varneth_client` and refused here.
    auto last = path.rfind("::");
    if (last == std::string::npos) {
        return path_refusal(entry.path);
    }
    auto owner = path.substr(last + 2);
    auto scope = path.substr(0, last);
    // Looks for the owner in its own scope, then in the enclosing ones: owner `T` in scope `a::b`
    // is tried as `a::b::T`, then `a::T`, then refused. Scope loses a segment per round, so the
    // loop ends.
    while (true) {
        // For a variant's field the owner is the variant and the scope is the enum:
        // `world::Shape::Cube::side` gives `Cube` and `world::Shape`. The enum is returned, since
        // a variant's field has no struct to name.
        if (entry.kind == "field" && names_type(index, scope, {"enum"})) {
            return scope;
        }
        auto candidate = scope + "::" + owner;
        if (names_type(index, candidate, {"enum", "type", "trait", "struct"})) {
            return candidate;
        }
        auto cut = scope.rfind("::");
        if (cut == std::string::npos) {
            return path_refusal(entry.path);
        }
        scope = scope.substr(0, cut);
    }
}

void insert_internals_path(InternalsModuleTree& tree, std::string_view path, std::set<std::string>& crates) {
    std::vector<std::string> segments;
    for (std::size_t start = 0;;) {
        auto cut = path.find("::", start);
        segments.emplace_back(path.substr(start, cut == std::string_view::npos ? std::string_view::npos : cut - start));
        if (cut == std::string_view::npos) {
            break;
        }
        start = cut + 2;
    }
    crates.insert(segments.front());
    // `varneth_client` gets no module of its own: `varneth_client::world::Block` lands in `world`,
    // but `other::world::Block` in `other::world`.
    auto begin = segments.front() == "varneth_client" ? 1u : 0u;
    auto* node = &tree;
    for (std::size_t at = begin; at + 1 < segments.size(); ++at) {
        node = &node->children[segments[at]];
    }
    // The set drops repeats, as when a struct and its method lead to the same line; Rust rejects
    // the same name imported twice in one module.
    node->items.insert("pub use " + std::string(path) + ";");
}

void render_internals_tree(InternalsModuleTree const& tree, std::string& text, std::size_t depth) {
    std::string indent(4 * depth, ' ');
    for (auto const& item : tree.items) {
        text += indent + item + "\n";
    }
    for (auto const& [name, child] : tree.children) {
        text += indent + "pub mod " + name + " {\n";
        render_internals_tree(child, text, depth + 1);
        text += indent + "}\n";
    }
}

InternalsResult declared_internals_source(ListedInternals const& index,
                                          mod_package::manifest::Manifest const& manifest) {
    // Runs even without a native table, so a bad declaration is still reported. It also ranks the
    // errors: a later declaration that fails to resolve is reported ahead of an earlier one's path
    // refusal.
    for (auto const& declared : manifest.internals) {
        auto checked = mod_package::manifest::resolve_listed_internal(index, manifest.id, declared);
        if (!checked) {
            return tl::unexpected(internals_error_of(checked.error()));
        }
    }
    std::set<std::string> crates{"varneth_client"};
    InternalsModuleTree tree;
    if (!manifest.internals.empty() && manifest.native) {
        for (auto const& declared : manifest.internals) {
            auto entry = mod_package::manifest::resolve_listed_internal(index, manifest.id, declared);
            if (!entry) {
                return tl::unexpected(internals_error_of(entry.error()));
            }
            auto path = reexport_path(index, **entry);
            if (!path) {
                return tl::unexpected(path.error());
            }
            insert_internals_path(tree, *path, crates);
        }
    }
    return render(std::string(k_header), tree, std::move(crates));
}

InternalsResult internals_declarations(ListedInternals const& index, mod_package::manifest::Manifest const& manifest) {
    // With the declarations cleared on a copy, the call below yields just the header and the
    // starting crate set, and no declaration can cause a refusal.
    auto bare = manifest;
    bare.internals.clear();
    auto header = declared_internals_source(index, bare);
    if (!header) {
        return header;
    }
    auto crates = std::move(header->crates);
    InternalsModuleTree tree;
    for (auto const& entry : index) {
        // Modules are skipped here because reexport_path refuses them, and a single refusal would
        // fail the whole result.
        if (entry.shape_only || !entry.cfg.empty() || entry.kind == "method" || entry.kind == "field" ||
            entry.kind == "mod" || entry.signature.starts_with("impl ")) {
            continue;
        }
        auto path = reexport_path(index, entry);
        if (!path) {
            return tl::unexpected(path.error());
        }
        insert_internals_path(tree, *path, crates);
    }
    return render("#![allow(deprecated)]\n" + header->text, tree, std::move(crates));
}

mod_package::manifest::Manifest fill_internal_hashes(ListedInternals const& index,
                                                     mod_package::manifest::Manifest manifest) {
    for (auto& declared : manifest.internals) {
        // A hash already present is kept, because overwriting it would hide that the internal has
        // changed. A declaration that doesn't resolve stays without one, and its error is dropped
        // here; declared_internals_source reports it.
        if (declared.hash) {
            continue;
        }
        if (auto entry = mod_package::manifest::resolve_listed_internal(index, manifest.id, declared)) {
            declared.hash = (*entry)->hash;
        }
    }
    return manifest;
}

}  // namespace varneth::native_prebuilt
