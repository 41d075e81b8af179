// Rust source as syntax trees: parses a file (or a small piece of Rust such as a type,
// a path or an attribute's contents) with the tree-sitter Rust grammar, and gives
// read-only views of the tree: nodes with their kind, fields, text and position, items
// with the attributes and doc comments written before them, and a full traversal that
// stops at chosen node kinds and never enters unparsed token trees.
//
// Positions count lines from 1 and columns in characters from 0.
// Tree-sitter accepts any text; a parse here fails at the first ERROR or MISSING node,
// naming its line, column and token.
//
// Grammar gaps: valid Rust that this grammar still reads with an ERROR node, so that
// the parse fails. Each has a test in syntax_test.cpp (GrammarGaps):
//   - a cast to a function-pointer type with inferred parts, `x as fn(&_) -> _`;
//   - parenthesised sugar as an impl's trait, `impl Fn(u8) for T` (unstable Rust that
//     other Rust parsers read).
// Nightly-only syntax of the standard library (22 of its first 259 files) fails too.
//
// Thread rule: a SourceFile and its nodes are immutable after the parse; any number of
// threads may read them. Each parse has a parser of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "base/result.hpp"

namespace varneth::rust_syntax {

class SourceFile;
class ChildVisit;

struct Position {
    std::uint32_t line = 1;    // from 1
    std::uint32_t column = 0;  // characters from 0
    bool operator==(Position const&) const = default;
};

// A node of a parsed tree. A cheap value that points into its SourceFile, which must
// outlive it. A null node (`!node`) stands for an absent child.
class Node {
public:
    Node() = default;

    explicit operator bool() const { return m_file != nullptr; }
    SourceFile const& file() const { return *m_file; }

    // The grammar's kind ("function_item", "identifier", "&" for punctuation, ...).
    std::string_view kind() const;
    bool is_named() const;
    bool is(std::string_view kind_name) const { return m_file && kind() == kind_name; }
    // A stable identity within its file, for keying rewrites.
    std::uintptr_t id() const;

    std::uint32_t start_byte() const;
    std::uint32_t end_byte() const;
    Position start() const;
    Position end() const;
    // The source text the node covers.
    std::string_view text() const;

    Node parent() const;
    Node field(std::string_view name) const;
    std::vector<Node> children() const;        // punctuation and keywords included
    // Each child with the field name it is held under (empty when none), in order.
    void for_each_child(ChildVisit visit) const;
    std::vector<Node> named_children() const;  // comments included
    // The field name under which the parent holds this node, or empty.
    std::string_view field_name() const;
    Node next_sibling() const;
    Node previous_sibling() const;

    bool operator==(Node const& other) const { return m_file == other.m_file && id() == other.id(); }

private:
    friend class SourceFile;
    friend struct NodeAccess;
    SourceFile const* m_file = nullptr;
    alignas(8) unsigned char m_raw[32] = {};
};

// A callable borrowed for the length of one call, which it must not outlive. Unlike a
// std::function it never allocates: a child loop runs for nearly every node of every
// walk and print, and most of its visitors capture more than a std::function holds in
// place.
class ChildVisit {
public:
    template <typename Visit, typename = std::enable_if_t<!std::is_same_v<std::decay_t<Visit>, ChildVisit>>>
    ChildVisit(Visit&& visit)
        : m_visit(const_cast<void*>(static_cast<void const*>(std::addressof(visit)))),
          m_call([](void* held, Node child, std::string_view field) {
              (*static_cast<std::remove_reference_t<Visit>*>(held))(child, field);
          }) {}
    void operator()(Node child, std::string_view field) const { m_call(m_visit, child, field); }

private:
    void* m_visit;
    void (*m_call)(void*, Node, std::string_view);
};

// One parsed text. Owns the text and the tree; shared so that copies of views stay valid.
class SourceFile {
public:
    ~SourceFile();
    SourceFile(SourceFile const&) = delete;
    SourceFile& operator=(SourceFile const&) = delete;

    std::string const& text() const { return m_text; }
    std::string const& name() const { return m_name; }
    Node root() const;
    // Byte offset 0, then the offset after each line feed.
    std::vector<std::uint32_t> const& line_starts() const { return m_line_starts; }
    Position position_of(std::uint32_t byte) const;
    // Lines added before the text by a small parse's wrapper, taken off positions in messages.
    std::uint32_t line_shift() const { return m_line_shift; }
    // Whether `node` is a declarative macro item (`macro m(..) {..}`), which the grammar
    // does not know: its tree is that of a macro call over the item's tokens, and only
    // its text and its tokens (`tokens_of`) are the item's.
    bool is_macro_item(Node const& node) const;
    // The parse a macro item's tokens are read from (tokens.cpp), made by `make` (null
    // when its text lexes to no tokens) the first time it is asked for and kept with the
    // file: a file and each of its items are printed alike, and each print would
    // otherwise parse every macro item's text anew. Any thread may ask.
    std::shared_ptr<SourceFile const> macro_item_lexed(Node const& item,
                                                       std::function<std::shared_ptr<SourceFile const>()> const& make) const;

private:
    friend Result<std::shared_ptr<SourceFile>> parse_text(std::string, std::string, std::uint32_t);
    SourceFile() = default;
    std::string m_text;
    std::string m_name;
    std::vector<std::uint32_t> m_line_starts;
    std::uint32_t m_line_shift = 0;
    void* m_tree = nullptr;
    std::vector<std::uint32_t> m_macro_items;  // start bytes, ascending
    mutable std::mutex m_lexed_lock;
    mutable std::map<std::uint32_t, std::shared_ptr<SourceFile const>> m_lexed;  // by the item's start byte
};

using SharedFile = std::shared_ptr<SourceFile const>;

// Parses a whole Rust file. Fails with "{name}: {message}", the message naming the line,
// column and token of the first ERROR or MISSING node.
Result<SharedFile> parse_file(std::string_view name, std::string text);

// Whole-file parses kept for one long job on the calling thread: while a ParseMemo
// lives, `parse_file` hands back the tree it made before for the same name and the very
// same text instead of parsing again, so phases that each read a whole source tree
// share one parse per file. A file whose text changed is parsed anew (and replaces the
// kept tree); failed parses are not kept. Memos nest: the innermost one serves, and the
// previous one serves again once it ends.
// Thread rule: a memo belongs to the thread that made it and must end on it.
class ParseMemo {
public:
    ParseMemo();
    ~ParseMemo();
    ParseMemo(ParseMemo const&) = delete;
    ParseMemo& operator=(ParseMemo const&) = delete;

    // The memo serving this thread, or nothing.
    static ParseMemo* current();
    SharedFile find(std::string_view name, std::string_view text) const;
    void keep(SharedFile const& file);

private:
    ParseMemo* m_previous = nullptr;
    std::unordered_map<std::string, SharedFile> m_files;  // by name
};

// The tree of a file as the grammar reads it, ERROR and MISSING nodes included, for
// callers that survey text rather than rely on it (benchmarks, diagnostics).
SharedFile parse_file_with_errors(std::string_view name, std::string text);

// The message of the first ERROR or MISSING node under `node`, or nothing when clean.
std::optional<std::string> first_error(Node node);

// A small piece parsed inside a synthetic file; the result keeps that file alive.
// Messages name positions in the piece itself.
struct Piece {
    SharedFile file;
    Node node;
};
Result<Piece> parse_type(std::string_view text);
Result<Piece> parse_path(std::string_view text);        // a type or expression path
Result<Piece> parse_identifier(std::string_view text);  // one identifier, raw allowed, no keyword
bool is_keyword(std::string_view text);
Result<Piece> parse_item(std::string_view text);        // one item with its attributes
Result<Piece> parse_meta(std::string_view text);        // an attribute's contents: `cfg(test)`
// Comma-separated attribute contents, as inside `cfg_attr(...)` or `all(...)`:
// each entry is an "attribute" node.
Result<std::pair<SharedFile, std::vector<Node>>> parse_meta_list(std::string_view text);

// --- traversal ---------------------------------------------------------------------

// What a hook tells the walk.
enum class Descend { Yes, No };

// Visits `root` and every node below it in source order, calling `hook` at each. Never
// enters a macro's token tree (`m!(...)`, `macro_rules!` bodies) nor the arguments of
// an attribute in list form (`#[name(...)]`); the value of a name-value attribute is
// walked. Comments are not visited.
void walk(Node root, std::function<Descend(Node)> const& hook);

// True for a node whose inside the walk never enters.
bool is_unparsed_tokens(Node node);
// True for the `auto` of an auto trait, which the grammar leaves as a stray word.
bool is_auto_mark(Node node);

// --- items and attributes ----------------------------------------------------------

enum class AttributeForm { Bare, List, NameValue };

struct Attribute {
    Node item;       // attribute_item or inner_attribute_item; a doc comment node for `///`
    Node attribute;  // the "attribute" node inside; null for a doc comment
    bool inner = false;
    bool is_doc_comment() const { return !attribute; }
    AttributeForm form() const;
    Node path() const;       // the attribute's path; null for a doc comment
    Node arguments() const;  // the token tree of the list form, else null
    Node value() const;      // the expression of the name-value form, else null
    // The path as written when it is one bare identifier (no "::"), else empty.
    std::string_view single_identifier() const;
};

// An item with the outer attributes and doc comments written before it; a module with
// a body adds the inner ones at the top of its body after them.
struct Item {
    Node node;
    std::vector<Attribute> attributes;  // in source order
    Node first;                         // where the item's span starts
    Position start() const { return first.start(); }
};

bool is_item_kind(std::string_view kind);
// The attributes before `node` (contiguous `#[...]` and doc-comment siblings).
Item item_of(Node node);
// The items of a file, a module body or an impl/trait body, in order.
std::vector<Item> items_of(Node container);
// The inner attributes (`#![...]`, `//!`) at the start of a file or block.
std::vector<Attribute> inner_attributes(Node container);
// True for a doc comment (`///`, `//!`, `/** */`, `/*! */`).
bool is_doc_comment(Node node);
// The text of a doc comment as a doc attribute would hold it.
std::string doc_comment_text(Node node);

// The value of a string literal node (plain or raw) with its escapes resolved, or
// nothing for another node or a byte string.
std::optional<std::string> string_value(Node literal);

// --- paths ---------------------------------------------------------------------------

// The segment at the left end of a path node (through generic arguments and scoped
// forms), or null for a qualified path (`<T as Trait>::x`, `<T>::x`).
Node path_first_segment(Node path);
// The number of segments, the last included; 0 for a node that is not a path.
std::size_t path_segment_count(Node path);
bool is_path_kind(std::string_view kind);

// --- use trees -------------------------------------------------------------------------

// A `use` item's tree in the usual form: path segments leading to a name, a rename, a
// glob or a group. Texts are identifiers as they print (`r#` kept).
struct UseTree {
    enum class Kind { Path, Name, Rename, Glob, Group };
    Kind kind = Kind::Name;
    std::string ident;            // Path: the segment; Name, Rename: the name
    std::string alias;            // Rename: the new name
    std::vector<UseTree> items;   // Path: one entry, the rest of the tree; Group: members
};

struct UseItem {
    bool leading_colon = false;
    UseTree tree;
};

// The tree of a `use_declaration` node.
UseItem use_item_of(Node use_declaration);

}  // namespace varneth::rust_syntax
