/*
 * Collects source edits for a file and applies them in one go. Widenings and replacements are kept
 * in two maps keyed by start byte, and their offsets refer to the unedited text, so nodes stay
 * valid while edits are gathered. widen_type_definitions queues widenings for type declarations
 * across a whole file, including those written inside macro rules. render_file_edits then merges
 * both maps into a new string.
 */
#include "mod_api_gen/internals/edits.hpp"

#include <algorithm>
#include <cctype>

#include <fmt/core.h>

#include "base/text.hpp"
#include "mod_source/modules.hpp"

namespace varneth::mod_api_gen {

namespace rs = rust_syntax;
using rs::Node;

namespace {

// Plain `pub` alone counts; `pub(crate)` and the like still need widening.
bool is_public(Node visibility) { return visibility && visibility.text() == "pub"; }

bool is_word(Node token) {
    // A metavariable is no word, so `struct $name` in a macro is left as written.
    if (!token || token.is("token_tree") || token.is("metavariable")) {
        return false;
    }
    std::string_view text = token.text();
    if (text.empty() || std::isdigit(static_cast<unsigned char>(text.front()))) {
        return false;
    }
    return std::all_of(text.begin(), text.end(), [](char c) {
        // Bytes from 0x80 up belong to non-ASCII identifiers. The casts matter because passing a
        // negative char to isalnum is undefined.
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || static_cast<unsigned char>(c) >= 0x80;
    });
}

// The tokens of a group without its delimiters.
std::vector<Node> group_tokens(Node group) {
    std::vector<Node> tokens;
    auto children = group.children();
    // The first and last children are the delimiters. Writing the bound as `i + 1 < size` keeps it
    // from wrapping on an empty group, and dropping comments makes neighbours in the result real
    // neighbours in the code.
    for (std::size_t i = 1; i + 1 < children.size(); ++i) {
        if (!children[i].is("line_comment") && !children[i].is("block_comment")) {
            tokens.push_back(children[i]);
        }
    }
    return tokens;
}

// `(crate)`, `(self)`, `(super)` or `(in path)`.
bool reads_as_restriction(Node group) {
    auto tokens = group_tokens(group);
    if (group.children().empty() || group.children().front().text() != "(" || tokens.empty()) {
        return false;
    }
    std::string_view first = tokens.front().text();
    if (first == "crate" || first == "self" || first == "super") {
        return tokens.size() == 1;
    }
    return first == "in" && tokens.size() >= 2;
}

// A macro body is a tree of loose tokens without item nodes, so a declaration is recognised by its
// keyword followed by a word. Nested groups are scanned by recursion.
Result<void> scan_macro_types(SourceFile& file, std::vector<Node> const& tokens) {
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        Node token = tokens[i];
        if (token.is("token_tree")) {
            TRY(scan_macro_types(file, group_tokens(token)));
            continue;
        }
        std::string_view text = token.text();
        bool keyword = text == "struct" || text == "enum" || text == "union" || text == "trait";
        if (!keyword || i + 1 >= tokens.size() || !is_word(tokens[i + 1])) {
            continue;
        }
        if (i > 0 && tokens[i - 1].text() == "pub" && is_word(tokens[i - 1])) {
            continue;  // already public
        }
        if (i >= 2 && tokens[i - 2].text() == "pub" && is_word(tokens[i - 2]) && tokens[i - 1].is("token_tree")) {
            // For `pub(crate) struct S` the edit covers `pub(crate)` as a whole. A group after
            // `pub` that isn't a known restriction ends the scan with an error instead of being
            // overwritten.
            if (!reads_as_restriction(tokens[i - 1])) {
                return fail("restricted macro visibility");
            }
            file.widenings.insert_or_assign(tokens[i - 2].start_byte(),
                                            std::pair<std::size_t, std::string>(tokens[i - 1].end_byte(), "macro type"));
            continue;
        }
        // Start and end are equal, which render_file_edits reads as an insertion.
        file.widenings.insert_or_assign(token.start_byte(),
                                        std::pair<std::size_t, std::string>(token.start_byte(), "macro type"));
    }
    return {};
}

// The item's keyword, or the qualifier in front of `trait`.
Node type_keyword(Node item) {
    for (Node child : item.children()) {
        std::string_view text = child.text();
        if (text == "struct" || text == "enum" || text == "union" || text == "trait" || text == "unsafe" ||
            text == "auto") {
            return child;
        }
    }
    return {};
}

}  // namespace

Node visibility_of(Node item) {
    for (Node child : item.named_children()) {
        if (child.is("visibility_modifier")) {
            return child;
        }
    }
    return {};
}

// An existing restriction is replaced over its full range; otherwise an empty range at the anchor
// asks for an insertion. Since the map is keyed by start byte, reaching the same item twice leaves
// one edit. With neither node given, nothing is queued.
void widen_visibility(SourceFile& file, Node visibility, Node anchor, std::string label) {
    if (is_public(visibility)) {
        return;
    }
    if (visibility) {
        file.widenings.insert_or_assign(visibility.start_byte(), std::pair(std::size_t(visibility.end_byte()), std::move(label)));
    } else if (anchor) {
        file.widenings.insert_or_assign(anchor.start_byte(), std::pair(std::size_t(anchor.start_byte()), std::move(label)));
    }
}

void add_deprecation_mark(SourceFile& file, std::vector<rs::Attribute> const& attributes, Node first,
                          std::string_view kind, std::string_view path) {
    std::string text = fmt::format("#[deprecated(note = {})]\n",
                                   base::quoted_text(fmt::format("varneth-internal:{}:{}", kind, path)));
    for (auto const& attribute : attributes) {
        // Rust rejects a second `deprecated` on the same item, so an existing one is replaced;
        // otherwise the mark is inserted before `first`.
        if (!attribute.is_doc_comment() && !attribute.inner && attribute.single_identifier() == "deprecated") {
            file.replacements.insert_or_assign(attribute.item.start_byte(),
                                               std::pair(std::size_t(attribute.item.end_byte()), std::move(text)));
            return;
        }
    }
    file.replacements.insert_or_assign(first.start_byte(), std::pair(std::size_t(first.start_byte()), std::move(text)));
}

Result<void> widen_type_definitions(SourceFile& file) {
    // Every node this walk acts on holds its keyword, so a node whose text holds none of
    // them is passed over whole: most function bodies.
    std::vector<std::size_t> keywords;
    std::string_view text = file.parsed->text();
    for (std::string_view word : {"struct", "enum", "union", "trait", "macro_rules"}) {
        for (auto at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
            keywords.push_back(at);
        }
    }
    // The hits were gathered word by word, and the binary search below needs them in order of
    // position.
    std::sort(keywords.begin(), keywords.end());
    auto holds_keyword = [&](Node node) {
        // Finds the first hit at or after the node's start. With hits at 5 and 52, a node spanning
        // 10 to 40 gets 52 and is skipped. A hit in a comment or a longer name merely costs an
        // extra visit.
        auto at = std::lower_bound(keywords.begin(), keywords.end(), std::size_t(node.start_byte()));
        return at != keywords.end() && *at < node.end_byte();
    };
    // The callback can return nothing but a Descend value, so an error is kept here and turns the
    // rest of the walk into a quick no.
    std::optional<std::string> failure;
    rs::walk(file.parsed->root(), [&](Node node) {
        if (failure || !holds_keyword(node)) {
            return rs::Descend::No;
        }
        std::string_view kind = node.kind();
        if (kind == "mod_item") {
            return mod_source::is_test_only(rs::item_of(node).attributes) ? rs::Descend::No : rs::Descend::Yes;
        }
        if (kind == "struct_item" || kind == "enum_item" || kind == "union_item" || kind == "trait_item") {
            if (!mod_source::is_test_only(rs::item_of(node).attributes)) {
                // Cuts the five characters of `_item`, so `struct_item` becomes `struct`.
                std::string label(kind.substr(0, kind.size() - 5));
                widen_visibility(file, visibility_of(node), type_keyword(node), std::move(label));
            }
            return rs::Descend::No;
        }
        if (kind == "macro_definition") {
            for (Node rule : node.named_children()) {
                // The right side of a rule is what the macro produces; the pattern on the left is
                // not scanned.
                Node transcriber = rule.is("macro_rule") ? rule.field("right") : Node();
                if (!transcriber) {
                    continue;
                }
                if (auto scanned = scan_macro_types(file, group_tokens(transcriber)); !scanned) {
                    failure = scanned.error();
                    break;
                }
            }
            return rs::Descend::No;
        }
        return rs::Descend::Yes;
    });
    if (failure) {
        // The message goes in as an argument, so braces inside it aren't read as format fields.
        return fail("{}", *failure);
    }
    return {};
}

std::string render_file_edits(SourceFile const& file) {
    struct Edit {
        std::size_t start, end;
        int rank;
        std::string text;
    };
    std::vector<Edit> edits;
    for (auto const& [start, edit] : file.widenings) {
        // An insertion needs its own space, while a replaced `pub(crate)` is already followed by
        // one.
        edits.push_back({start, edit.first, 1, start == edit.first ? "pub " : "pub"});
    }
    for (auto const& [start, edit] : file.replacements) {
        edits.push_back({start, edit.first, 0, edit.second});
    }
    // Edits are applied from the back, so earlier offsets stay right. At the same start the
    // widening, rank 1, goes in first and the mark is then put in front of it, giving
    // `#[deprecated(...)]` and then `pub`. Ranges must not overlap.
    std::stable_sort(edits.begin(), edits.end(),
                     [](Edit const& a, Edit const& b) { return std::tie(a.start, a.rank) < std::tie(b.start, b.rank); });
    // Works on a copy, so the file's own text still matches the stored offsets.
    std::string text = file.text;
    for (auto it = edits.rbegin(); it != edits.rend(); ++it) {
        text.replace(it->start, it->end - it->start, it->text);
    }
    return text;
}

}  // namespace varneth::mod_api_gen
