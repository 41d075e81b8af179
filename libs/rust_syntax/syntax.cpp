#include "rust_syntax/syntax.hpp"

#include <tree_sitter/api.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "base/text.hpp"

extern "C" TSLanguage const* tree_sitter_rust(void);

namespace varneth::rust_syntax {

static_assert(sizeof(TSNode) <= 32, "Node keeps a TSNode in place");

struct NodeAccess {
    static TSNode raw(Node const& node) {
        TSNode out;
        std::memcpy(&out, node.m_raw, sizeof(TSNode));
        return out;
    }
    static Node make(SourceFile const* file, TSNode raw) {
        Node node;
        if (ts_node_is_null(raw)) {
            return node;
        }
        node.m_file = file;
        std::memcpy(node.m_raw, &raw, sizeof(TSNode));
        return node;
    }
};

namespace {

TSNode raw(Node const& node) { return NodeAccess::raw(node); }

std::uint32_t utf8_characters(std::string_view bytes) {
    std::uint32_t count = 0;
    for (unsigned char c : bytes) {
        if ((c & 0xC0) != 0x80) {
            ++count;
        }
    }
    return count;
}

}  // namespace

std::string_view Node::kind() const { return ts_node_type(raw(*this)); }
bool Node::is_named() const { return ts_node_is_named(raw(*this)); }
std::uintptr_t Node::id() const { return reinterpret_cast<std::uintptr_t>(raw(*this).id); }
std::uint32_t Node::start_byte() const { return ts_node_start_byte(raw(*this)); }
std::uint32_t Node::end_byte() const { return ts_node_end_byte(raw(*this)); }
Position Node::start() const { return m_file->position_of(start_byte()); }
Position Node::end() const { return m_file->position_of(end_byte()); }

std::string_view Node::text() const {
    return std::string_view(m_file->text()).substr(start_byte(), end_byte() - start_byte());
}

Node Node::parent() const { return NodeAccess::make(m_file, ts_node_parent(raw(*this))); }

Node Node::field(std::string_view name) const {
    return NodeAccess::make(m_file, ts_node_child_by_field_name(raw(*this), name.data(),
                                                                static_cast<std::uint32_t>(name.size())));
}

std::vector<Node> Node::children() const {
    std::vector<Node> out;
    TSNode self = raw(*this);
    std::uint32_t count = ts_node_child_count(self);
    out.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        out.push_back(NodeAccess::make(m_file, ts_node_child(self, i)));
    }
    return out;
}

namespace {

// Cursors kept for reuse on this thread: a new cursor allocates its stack, and child
// loops run for nearly every node of every walk. Loops nest, so each takes its own.
class CursorLease {
public:
    explicit CursorLease(TSNode node) {
        auto& pool = spare();
        if (pool.cursors.empty()) {
            m_cursor = ts_tree_cursor_new(node);
        } else {
            m_cursor = pool.cursors.back();
            pool.cursors.pop_back();
            ts_tree_cursor_reset(&m_cursor, node);
        }
    }
    ~CursorLease() {
        try {
            spare().cursors.push_back(m_cursor);
        } catch (...) {
            ts_tree_cursor_delete(&m_cursor);
        }
    }
    CursorLease(CursorLease const&) = delete;
    CursorLease& operator=(CursorLease const&) = delete;
    TSTreeCursor* get() { return &m_cursor; }

private:
    struct Pool {
        std::vector<TSTreeCursor> cursors;
        ~Pool() {
            for (auto& cursor : cursors) {
                ts_tree_cursor_delete(&cursor);
            }
        }
    };
    static Pool& spare() {
        thread_local Pool pool;
        return pool;
    }
    TSTreeCursor m_cursor;
};

}  // namespace

void Node::for_each_child(ChildVisit visit) const {
    CursorLease lease(raw(*this));
    TSTreeCursor* cursor = lease.get();
    if (ts_tree_cursor_goto_first_child(cursor)) {
        do {
            char const* field = ts_tree_cursor_current_field_name(cursor);
            visit(NodeAccess::make(m_file, ts_tree_cursor_current_node(cursor)),
                  field != nullptr ? std::string_view(field) : std::string_view());
        } while (ts_tree_cursor_goto_next_sibling(cursor));
    }
}

std::vector<Node> Node::named_children() const {
    std::vector<Node> out;
    TSNode self = raw(*this);
    std::uint32_t count = ts_node_named_child_count(self);
    for (std::uint32_t i = 0; i < count; ++i) {
        out.push_back(NodeAccess::make(m_file, ts_node_named_child(self, i)));
    }
    return out;
}

// Field names are read through a cursor: the library's per-child lookup
// (`ts_node_field_name_for_child`) shifts names onto the wrong children where a field
// repeats, as the types of a tuple struct do.

std::string_view Node::field_name() const {
    Node up = parent();
    if (!up) {
        return {};
    }
    std::string_view found;
    TSNode self = raw(*this);
    up.for_each_child([&](Node child, std::string_view field) {
        if (ts_node_eq(raw(child), self)) {
            found = field;
        }
    });
    return found;
}

Node Node::next_sibling() const { return NodeAccess::make(m_file, ts_node_next_sibling(raw(*this))); }
Node Node::previous_sibling() const { return NodeAccess::make(m_file, ts_node_prev_sibling(raw(*this))); }

SourceFile::~SourceFile() {
    if (m_tree != nullptr) {
        ts_tree_delete(static_cast<TSTree*>(m_tree));
    }
}

Node SourceFile::root() const { return NodeAccess::make(this, ts_tree_root_node(static_cast<TSTree*>(m_tree))); }

Position SourceFile::position_of(std::uint32_t byte) const {
    auto after = std::upper_bound(m_line_starts.begin(), m_line_starts.end(), byte);
    auto line_index = static_cast<std::uint32_t>(after - m_line_starts.begin() - 1);
    std::uint32_t start = m_line_starts[line_index];
    return Position{line_index + 1, utf8_characters(std::string_view(m_text).substr(start, byte - start))};
}

namespace {

struct ParserDeleter {
    void operator()(TSParser* parser) const { ts_parser_delete(parser); }
};

// A parser for the Rust grammar, or null when the grammar does not fit the library.
std::unique_ptr<TSParser, ParserDeleter> new_parser() {
    std::unique_ptr<TSParser, ParserDeleter> parser(ts_parser_new());
    if (!ts_parser_set_language(parser.get(), tree_sitter_rust())) {
        parser.reset();
    }
    return parser;
}

}  // namespace

// The grammar knows no auto traits: it reads `auto` as a stray word before the trait, at
// item level beside the trait's node (after attributes, as a statement lacking its `;`),
// or inside it after a visibility or `unsafe`.
bool is_auto_mark(Node node) {
    if (!(node.is("ERROR") || node.is("expression_statement")) || node.text() != "auto") {
        return false;
    }
    Node next = node.next_sibling();
    if (next.is("trait")) {
        return true;
    }
    if (!next.is("trait_item")) {
        return false;
    }
    Node first = next.children().empty() ? Node() : next.children().front();
    return first && first.is("trait");
}

namespace {

std::string token_for_message(Node node) {
    std::string_view text = node.text();
    if (text.empty()) {
        return "end of input";
    }
    std::size_t cut = std::min<std::size_t>(text.find('\n'), 40);
    return fmt::format("`{}`", text.substr(0, cut));
}

// Empty generics (`f::<>()`, `Vec<>`, `fn f<>()`) are Rust; the grammar reads them with
// a missing type name in between.
bool is_empty_generic_list(Node list) {
    if (!list.is("type_arguments") && !list.is("type_parameters")) {
        return false;
    }
    std::string marks;
    for (char c : list.text()) {
        if (!std::isspace(static_cast<unsigned char>(c))) {
            marks += c;
        }
    }
    return marks == "<>";
}

Node first_error_node(Node node) {
    TSNode self = raw(node);
    if (!ts_node_has_error(self)) {
        return {};
    }
    if (is_auto_mark(node)) {
        return {};
    }
    if (std::string_view(ts_node_type(self)) == "ERROR" || ts_node_is_missing(self)) {
        return node;
    }
    if (is_empty_generic_list(node)) {
        return {};
    }
    for (Node child : node.children()) {
        if (Node found = first_error_node(child)) {
            return found;
        }
    }
    return {};
}

}  // namespace

namespace {

// Precise capture lists (`impl Trait + use<'a>`) came after the syntax version the
// game's pins read; the grammar accepts them, so they are refused here as that version
// refuses them.
Node first_capture_list(Node node) {
    // Walking a whole tree costs as much as parsing it: look only where the text can
    // hold a capture list.
    std::string_view text = node.text();
    bool possible = false;
    for (auto at = text.find("use"); at != std::string_view::npos && !possible; at = text.find("use", at + 3)) {
        auto next = text.find_first_not_of(" \t\r\n", at + 3);
        possible = next != std::string_view::npos && text[next] == '<';
    }
    if (!possible) {
        return {};
    }
    Node found;
    walk(node, [&](Node at) {
        if (!found && at.is("use_bounds")) {
            found = at;
        }
        return found ? Descend::No : Descend::Yes;
    });
    return found;
}

bool is_identifier_byte(unsigned char c) { return c == '_' || std::isalnum(c) || c >= 0x80; }

// The offset of a quote written directly after a lifetime (`'static'a`, `'ab'`), which
// the syntax library's lexer refuses while the grammar reads on; nothing when there is none.
std::optional<std::uint32_t> quote_after_lifetime(Node node) {
    std::string_view text = node.file().text();
    std::size_t end = node.end_byte();
    for (std::size_t at = text.find('\'', node.start_byte()); at != std::string_view::npos && at < end;
         at = text.find('\'', at + 1)) {
        std::size_t next = at + 1;
        if (next >= end || std::isdigit(static_cast<unsigned char>(text[next])) ||
            !is_identifier_byte(static_cast<unsigned char>(text[next]))) {
            continue;
        }
        std::size_t characters = 0;
        while (next < end && is_identifier_byte(static_cast<unsigned char>(text[next]))) {
            characters += (static_cast<unsigned char>(text[next]) & 0xC0) != 0x80 ? 1 : 0;
            ++next;
        }
        // One character between quotes is a character literal.
        if (characters < 2 || next >= end || text[next] != '\'') {
            continue;
        }
        // A quote inside a literal or a comment is text.
        TSNode leaf = ts_node_descendant_for_byte_range(raw(node), static_cast<std::uint32_t>(at),
                                                         static_cast<std::uint32_t>(at + 1));
        if (std::string_view(ts_node_type(leaf)) == "'") {
            return static_cast<std::uint32_t>(next);
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> first_error(Node node) {
    Node bad = first_error_node(node);
    if (!bad) {
        if (auto quote = quote_after_lifetime(node)) {
            SourceFile const& file = node.file();
            Position at = file.position_of(*quote);
            std::uint32_t line = at.line > file.line_shift() ? at.line - file.line_shift() : 1;
            return fmt::format("line {}, column {}: unexpected `'`", line, at.column);
        }
        Node capture = first_capture_list(node);
        if (!capture) {
            return std::nullopt;
        }
        Position at = capture.start();
        std::uint32_t line = at.line > capture.file().line_shift() ? at.line - capture.file().line_shift() : 1;
        return fmt::format("line {}, column {}: unexpected `use`", line, at.column);
    }
    SourceFile const& file = bad.file();
    Position at = bad.start();
    std::uint32_t line = at.line > file.line_shift() ? at.line - file.line_shift() : 1;
    if (ts_node_is_missing(raw(bad))) {
        return fmt::format("line {}, column {}: expected `{}`", line, at.column, bad.kind());
    }
    // The token that made the parser give up: the first leaf inside the ERROR node, or
    // what follows it when the node is empty (the end of the input).
    Node leaf = bad;
    while (!leaf.children().empty()) {
        leaf = leaf.children().front();
    }
    if (bad.start_byte() == bad.end_byte() || leaf.text().empty()) {
        return fmt::format("line {}, column {}: unexpected end of input", line, at.column);
    }
    return fmt::format("line {}, column {}: unexpected {}", line, at.column, token_for_message(leaf));
}

namespace {

// The leaves of the tree in source order, and for each whether it lies in unparsed
// tokens (a macro call's or a `macro_rules!`'s token tree, an attribute's arguments).
void collect_leaves(TSNode root, std::vector<TSNode>& out, std::vector<bool>& in_tokens) {
    constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
    TSTreeCursor cursor = ts_tree_cursor_new(root);
    std::size_t depth = 0;
    std::size_t tokens_at = none;  // the depth of the outermost token tree the cursor is in
    while (true) {
        TSNode node = ts_tree_cursor_current_node(&cursor);
        std::string_view kind = ts_node_type(node);
        if (tokens_at == none && (kind == "token_tree" || kind == "token_tree_pattern" || kind == "macro_definition")) {
            tokens_at = depth;
        }
        if (ts_tree_cursor_goto_first_child(&cursor)) {
            ++depth;
            continue;
        }
        if (ts_node_start_byte(node) != ts_node_end_byte(node)) {
            out.push_back(node);  // zero-width nodes the parser adds hold no text
            in_tokens.push_back(tokens_at < depth);
        }
        // On to the next node in order, out of the token tree when it is left.
        while (!ts_tree_cursor_goto_next_sibling(&cursor)) {
            if (depth == 0 || !ts_tree_cursor_goto_parent(&cursor)) {
                ts_tree_cursor_delete(&cursor);
                return;
            }
            --depth;
        }
        if (tokens_at != none && tokens_at >= depth) {
            tokens_at = none;
        }
    }
}

// The index of the leaf closing the group that `open` opens, or the end.
std::size_t group_end(std::vector<TSNode> const& leaves, std::string_view text, std::size_t open) {
    int depth = 0;
    for (std::size_t i = open; i < leaves.size(); ++i) {
        std::uint32_t at = ts_node_start_byte(leaves[i]);
        if (ts_node_end_byte(leaves[i]) - at != 1) {
            continue;
        }
        char c = text[at];
        depth += (c == '(' || c == '[' || c == '{') ? 1 : (c == ')' || c == ']' || c == '}') ? -1 : 0;
        if (depth == 0) {
            return i;
        }
    }
    return leaves.size();
}

std::string_view leaf_text(std::string_view text, TSNode leaf) {
    return text.substr(ts_node_start_byte(leaf), ts_node_end_byte(leaf) - ts_node_start_byte(leaf));
}

// Declarative macro items (`pub macro m($x:expr) { $x }`, `macro m { arms }`) rewritten,
// byte for byte, into calls the grammar reads: `z!{` over the visibility and `macro`, and
// the body's `{` blanked, so `z!{       m($x:expr)   $x }`. Gives the masked text and
// the items' start bytes, or nothing when the text has none.
std::optional<std::pair<std::string, std::vector<std::uint32_t>>> mask_macro_items(std::string const& text,
                                                                                   TSNode root) {
    std::vector<TSNode> leaves;
    std::vector<bool> in_tokens;
    collect_leaves(root, leaves, in_tokens);
    std::string masked = text;
    std::vector<std::uint32_t> starts;
    auto text_at = [&](std::size_t i) { return i < leaves.size() ? leaf_text(text, leaves[i]) : std::string_view(); };
    for (std::size_t i = 0; i + 2 < leaves.size(); ++i) {
        // `macro` among a token tree's tokens is one more token, which the grammar read.
        if (text_at(i) != "macro" || in_tokens[i] || std::string_view(ts_node_type(leaves[i])) != "identifier" ||
            !std::string_view(ts_node_type(leaves[i + 1])).ends_with("identifier")) {
            continue;
        }
        std::size_t body = i + 2;
        if (text_at(body) == "(") {
            body = group_end(leaves, text, body) + 1;
        }
        if (text_at(body) != "{") {
            continue;
        }
        std::size_t end = group_end(leaves, text, body);
        if (end == leaves.size()) {
            continue;
        }
        // A visibility before it, `pub` or `pub(...)`, belongs to the item.
        std::size_t first = i;
        if (i > 0 && text_at(i - 1) == "pub") {
            first = i - 1;
        } else if (i > 0 && text_at(i - 1) == ")") {
            int depth = 0;
            for (std::size_t j = i - 1; j-- > 0;) {
                std::string_view at = text_at(j);
                depth += at == ")" ? 1 : 0;
                if (at == "(" && depth-- == 0) {
                    first = j > 0 && text_at(j - 1) == "pub" ? j - 1 : i;
                    break;
                }
            }
        }
        std::uint32_t start = ts_node_start_byte(leaves[first]);
        for (std::uint32_t b = start; b < ts_node_end_byte(leaves[i]); ++b) {
            masked[b] = masked[b] == '\n' ? '\n' : ' ';
        }
        masked.replace(start, 3, "z!{");
        masked[ts_node_start_byte(leaves[body])] = ' ';
        starts.push_back(start);
        i = end;
    }
    if (starts.empty()) {
        return std::nullopt;
    }
    return std::pair{std::move(masked), std::move(starts)};
}

}  // namespace

bool SourceFile::is_macro_item(Node const& node) const {
    return node.is("macro_invocation") &&
           std::binary_search(m_macro_items.begin(), m_macro_items.end(), node.start_byte());
}

std::shared_ptr<SourceFile const> SourceFile::macro_item_lexed(
    Node const& item, std::function<std::shared_ptr<SourceFile const>()> const& make) const {
    std::uint32_t const start = item.start_byte();
    {
        std::lock_guard lock(m_lexed_lock);
        if (auto kept = m_lexed.find(start); kept != m_lexed.end()) {
            return kept->second;
        }
    }
    // Made outside the lock: two threads that print the same file at once may both
    // parse the item, and the first one's parse is kept.
    auto made = make();
    std::lock_guard lock(m_lexed_lock);
    return m_lexed.emplace(start, std::move(made)).first->second;
}

Result<std::shared_ptr<SourceFile>> parse_text(std::string name, std::string text, std::uint32_t line_shift) {
    // A parser of its own for every parse, ended with it. A parser kept from parse to
    // parse keeps pools of stack nodes and subtrees that its parses fill a little more
    // each time, and the buffers of its error recovery, which its next parse
    // reallocates: each parse then leaves the heap larger than it found it, which the
    // fuzzer takes for a leak and checks with a second run and a scan of the whole
    // heap. A new parser costs under a microsecond, a small part of even a type's parse.
    auto parser = new_parser();
    if (!parser) {
        return fail("{}: the Rust grammar does not fit this tree-sitter library", name);
    }
    std::shared_ptr<SourceFile> file(new SourceFile());
    file->m_text = std::move(text);
    file->m_name = std::move(name);
    file->m_line_shift = line_shift;
    file->m_line_starts.push_back(0);
    for (std::uint32_t i = 0; i < file->m_text.size(); ++i) {
        if (file->m_text[i] == '\n') {
            file->m_line_starts.push_back(i + 1);
        }
    }
    file->m_tree = ts_parser_parse_string(parser.get(), nullptr, file->m_text.data(),
                                          static_cast<std::uint32_t>(file->m_text.size()));
    if (file->m_tree == nullptr) {
        return fail("{}: the parser gave up", file->m_name);
    }
    TSNode root = ts_tree_root_node(static_cast<TSTree*>(file->m_tree));
    if (ts_node_has_error(root) && file->m_text.find("macro") != std::string::npos) {
        if (auto masked = mask_macro_items(file->m_text, root)) {
            // The tree keeps only offsets, so the masked text may go once it is parsed.
            TSTree* again = ts_parser_parse_string(parser.get(), nullptr, masked->first.data(),
                                                   static_cast<std::uint32_t>(masked->first.size()));
            if (again == nullptr) {
                return fail("{}: the parser gave up", file->m_name);
            }
            ts_tree_delete(static_cast<TSTree*>(file->m_tree));
            file->m_tree = again;
            file->m_macro_items = std::move(masked->second);
        }
    }
    return file;
}

namespace {
thread_local ParseMemo* s_memo = nullptr;
}  // namespace

ParseMemo::ParseMemo() : m_previous(s_memo) {
    s_memo = this;
}

ParseMemo::~ParseMemo() {
    s_memo = m_previous;
}

ParseMemo* ParseMemo::current() {
    return s_memo;
}

SharedFile ParseMemo::find(std::string_view name, std::string_view text) const {
    auto found = m_files.find(std::string(name));
    if (found == m_files.end() || found->second->text() != text) {
        return nullptr;
    }
    return found->second;
}

void ParseMemo::keep(SharedFile const& file) {
    m_files[file->name()] = file;
}

Result<SharedFile> parse_file(std::string_view name, std::string text) {
    auto* memo = ParseMemo::current();
    if (memo) {
        if (auto kept = memo->find(name, text)) {
            return kept;
        }
    }
    auto file = TRY(parse_text(std::string(name), std::move(text), 0));
    if (auto message = first_error(file->root())) {
        return fail("{}: {}", name, *message);
    }
    SharedFile shared(std::move(file));
    if (memo) {
        memo->keep(shared);
    }
    return shared;
}

SharedFile parse_file_with_errors(std::string_view name, std::string text) {
    auto file = parse_text(std::string(name), std::move(text), 0);
    // Only a grammar that does not fit the library fails here, which the tests rule out.
    return file ? SharedFile(std::move(*file)) : SharedFile();
}

namespace {

// Parses `prefix` + text + `suffix` (the prefix ends with a line feed, so positions in
// the piece keep their columns) and finds the piece's node through `pick`.
Result<Piece> parse_piece(std::string_view what, std::string_view prefix, std::string_view text,
                          std::string_view suffix, std::function<Node(Node)> const& pick) {
    std::string whole = fmt::format("{}{}{}", prefix, text, suffix);
    auto line_shift = static_cast<std::uint32_t>(std::count(prefix.begin(), prefix.end(), '\n'));
    auto file = TRY(parse_text(std::string(what), std::move(whole), line_shift));
    if (auto message = first_error(file->root())) {
        return fail("{}", *message);
    }
    Node node = pick(file->root());
    if (!node) {
        return fail("`{}` is not a {}", text, what);
    }
    auto start = static_cast<std::uint32_t>(prefix.size());
    auto end = static_cast<std::uint32_t>(prefix.size() + text.size());
    std::string_view trimmed = text;
    while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\n' || trimmed.front() == '\t')) {
        trimmed.remove_prefix(1);
        ++start;
    }
    while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\n' || trimmed.back() == '\t')) {
        trimmed.remove_suffix(1);
        --end;
    }
    if (node.start_byte() != start || node.end_byte() != end) {
        return fail("`{}` is not a {}", text, what);
    }
    return Piece{SharedFile(std::move(file)), node};
}

Node first_named(Node node) {
    if (!node) {
        return {};
    }
    for (Node child : node.named_children()) {
        return child;
    }
    return {};
}

}  // namespace

Result<Piece> parse_type(std::string_view text) {
    return parse_piece("type", "type __T =\n", text, "\n;", [](Node root) {
        Node alias = first_named(root);
        return alias ? alias.field("type") : Node();
    });
}

Result<Piece> parse_path(std::string_view text) {
    // A path in expression position takes both forms: `a::b`, `Vec::<u8>::new`, `<T as X>::y`.
    return parse_piece("path", "const _: () =\n", text, "\n;", [](Node root) {
        Node item = first_named(root);
        Node value = item ? item.field("value") : Node();
        return value && is_path_kind(value.kind()) ? value : Node();
    });
}

bool is_keyword(std::string_view text) {
    static constexpr std::string_view keywords[] = {
        "_",       "abstract", "as",     "async",  "await", "become", "box",    "break",   "const",  "continue",
        "crate",   "do",       "dyn",    "else",   "enum",  "extern", "false",  "final",   "fn",     "for",
        "if",      "impl",     "in",     "let",    "loop",  "macro",  "match",  "mod",     "move",   "mut",
        "override", "priv",    "pub",    "ref",    "return", "Self",  "self",   "static",  "struct", "super",
        "trait",   "true",     "try",    "type",   "typeof", "unsafe", "unsized", "use",   "virtual", "where",
        "while",   "yield"};
    return std::find(std::begin(keywords), std::end(keywords), text) != std::end(keywords);
}

Result<Piece> parse_identifier(std::string_view text) {
    // The grammar reads keywords in a name's place without complaint.
    std::string_view trimmed = text;
    while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.front()))) {
        trimmed.remove_prefix(1);
    }
    while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.back()))) {
        trimmed.remove_suffix(1);
    }
    if (is_keyword(trimmed)) {
        return fail("`{}` is a keyword, not an identifier", trimmed);
    }
    return parse_piece("identifier", "fn\n", text, "\n() {}", [](Node root) {
        Node item = first_named(root);
        return item ? item.field("name") : Node();
    });
}

Result<Piece> parse_item(std::string_view text) {
    auto file = TRY(parse_file("item", std::string(text)));
    std::vector<Item> items = items_of(file->root());
    if (items.size() != 1) {
        return fail("`{}` is not one item", text);
    }
    return Piece{file, items.front().node};
}

Result<Piece> parse_meta(std::string_view text) {
    return parse_piece("meta item", "#[\n", text, "\n] struct X;", [](Node root) {
        Node item = first_named(root);
        return item ? first_named(item) : Node();
    });
}

Result<std::pair<SharedFile, std::vector<Node>>> parse_meta_list(std::string_view text) {
    // Each entry becomes an attribute of its own, so entries keep their full forms.
    std::string whole;
    std::size_t depth = 0;
    std::string current;
    std::vector<std::string> entries;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (in_string) {
            current += c;
            if (c == '\\' && i + 1 < text.size()) {
                current += text[++i];
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '(' || c == '[' || c == '{') {
            ++depth;
        } else if ((c == ')' || c == ']' || c == '}') && depth > 0) {
            --depth;
        } else if (c == ',' && depth == 0) {
            entries.push_back(std::move(current));
            current.clear();
            continue;
        }
        current += c;
    }
    if (current.find_first_not_of(" \t\r\n") != std::string::npos) {
        entries.push_back(std::move(current));
    }
    for (auto const& entry : entries) {
        whole += fmt::format("#[{}]\n", entry);
    }
    whole += "struct X;";
    auto file = TRY(parse_text("meta list", std::move(whole), 0));
    if (auto message = first_error(file->root())) {
        return fail("{}", *message);
    }
    std::vector<Node> out;
    for (Node child : file->root().named_children()) {
        if (child.is("attribute_item")) {
            out.push_back(first_named(child));
        }
    }
    return std::pair{SharedFile(std::move(file)), std::move(out)};
}

bool is_unparsed_tokens(Node node) {
    std::string_view kind = node.kind();
    return kind == "token_tree" || kind == "macro_definition" || kind == "token_tree_pattern" ||
           node.file().is_macro_item(node);
}

namespace {

// Whether the walk enters the node: comments are not visited, and the hook and the
// unparsed token trees decide for the rest.
bool visit_for_walk(SourceFile const& file, TSNode raw_node, std::function<Descend(Node)> const& hook) {
    char const* kind = ts_node_type(raw_node);
    if (std::strcmp(kind, "line_comment") == 0 || std::strcmp(kind, "block_comment") == 0) {
        return false;
    }
    Node node = NodeAccess::make(&file, raw_node);
    return hook(node) == Descend::Yes && !is_unparsed_tokens(node);
}

}  // namespace

void walk(Node root, std::function<Descend(Node)> const& hook) {
    if (!root || !visit_for_walk(root.file(), raw(root), hook)) {
        return;
    }
    // One cursor for the whole walk, in the order a recursive walk visits: each node,
    // then its children in order.
    CursorLease lease(raw(root));
    TSTreeCursor* cursor = lease.get();
    std::size_t depth = 0;
    bool down = true;
    while (true) {
        if (down && ts_tree_cursor_goto_first_child(cursor)) {
            ++depth;
        } else {
            while (depth > 0 && !ts_tree_cursor_goto_next_sibling(cursor)) {
                ts_tree_cursor_goto_parent(cursor);
                --depth;
            }
            if (depth == 0) {
                break;
            }
        }
        down = visit_for_walk(root.file(), ts_tree_cursor_current_node(cursor), hook);
    }
}

AttributeForm Attribute::form() const {
    if (is_doc_comment() || value()) {
        return AttributeForm::NameValue;
    }
    return arguments() ? AttributeForm::List : AttributeForm::Bare;
}

Node Attribute::path() const {
    if (!attribute) {
        return {};
    }
    Node found;
    attribute.for_each_child([&](Node child, std::string_view field) {
        if (!found && child.is_named() && field.empty()) {
            found = child;
        }
    });
    return found;
}

Node Attribute::arguments() const { return attribute ? attribute.field("arguments") : Node(); }
Node Attribute::value() const { return attribute ? attribute.field("value") : Node(); }

std::string_view Attribute::single_identifier() const {
    Node p = path();
    if (p && p.is("identifier")) {
        return p.text();
    }
    return {};
}

bool is_doc_comment(Node node) {
    if (!node.is("line_comment") && !node.is("block_comment")) {
        return false;
    }
    return static_cast<bool>(node.field("doc"));
}

std::string doc_comment_text(Node node) {
    Node doc = node.field("doc");
    if (!doc) {
        return {};
    }
    std::string text(doc.text());
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    if (!text.empty() && text.back() == '\r') {
        text.pop_back();
    }
    return text;
}

namespace {

std::optional<Attribute> attribute_of(Node node) {
    if (node.is("attribute_item") || node.is("inner_attribute_item")) {
        return Attribute{node, first_named(node), node.is("inner_attribute_item")};
    }
    if (is_doc_comment(node)) {
        return Attribute{node, Node(), static_cast<bool>(node.field("inner"))};
    }
    return std::nullopt;
}

}  // namespace

bool is_item_kind(std::string_view kind) {
    static constexpr std::string_view kinds[] = {
        "const_item", "macro_invocation", "macro_definition", "empty_statement", "attribute_item",
        "inner_attribute_item", "mod_item", "foreign_mod_item", "struct_item", "union_item",
        "enum_item", "type_item", "function_item", "function_signature_item", "impl_item",
        "trait_item", "associated_type", "let_declaration", "use_declaration",
        "extern_crate_declaration", "static_item"};
    for (auto k : kinds) {
        if (k == kind && k != "attribute_item" && k != "inner_attribute_item" && k != "empty_statement") {
            return true;
        }
    }
    return false;
}

namespace {

// A module's attributes go on inside its braces: the `#![...]` and `//!` at the top of
// its body follow the ones written before it, as the syntax library reads a module.
void add_body_attributes(Item& item) {
    if (!item.node.is("mod_item")) {
        return;
    }
    if (Node body = item.node.field("body")) {
        auto inner = inner_attributes(body);
        item.attributes.insert(item.attributes.end(), inner.begin(), inner.end());
    }
}

}  // namespace

Item item_of(Node node) {
    Item item{node, {}, node};
    for (Node before = node.previous_sibling(); before; before = before.previous_sibling()) {
        std::string_view kind = before.kind();
        if (is_auto_mark(before) && item.first == node) {
            item.first = before;
            continue;
        }
        if (kind == "line_comment" || kind == "block_comment") {
            auto attribute = attribute_of(before);
            if (attribute && !attribute->inner) {
                item.attributes.insert(item.attributes.begin(), *attribute);
                item.first = before;
            }
            continue;  // plain comments between attributes are passed over
        }
        if (kind != "attribute_item") {
            break;
        }
        item.attributes.insert(item.attributes.begin(), *attribute_of(before));
        item.first = before;
    }
    add_body_attributes(item);
    return item;
}

std::vector<Item> items_of(Node container) {
    Node body = container;
    if (!container.is("source_file") && !container.is("declaration_list") && !container.is("block")) {
        if (Node inner = container.field("body")) {
            body = inner;
        }
    }
    // One pass: attributes and doc comments gather until the item they stand before.
    std::vector<Item> out;
    std::vector<Attribute> pending;
    Node first;
    bool auto_start = false;
    body.for_each_child([&](Node child, std::string_view) {
        std::string_view kind = child.kind();
        if (kind == "line_comment" || kind == "block_comment") {
            auto attribute = attribute_of(child);
            if (attribute && !attribute->inner) {
                first = pending.empty() ? child : first;
                pending.push_back(*attribute);
            }
            return;
        }
        if (kind == "attribute_item") {
            first = pending.empty() ? child : first;
            pending.push_back(*attribute_of(child));
            return;
        }
        if (is_auto_mark(child)) {
            // The trait's span starts at its `auto`, after any attributes.
            first = pending.empty() && !first ? child : first;
            auto_start = true;
            return;
        }
        if (kind == "expression_statement") {
            // A macro call at item level with its `;` reads as a statement here.
            Node inner = child.named_children().empty() ? Node() : child.named_children().front();
            if (inner && inner.is("macro_invocation")) {
                Node start = pending.empty() ? inner : first;
                out.push_back(Item{inner, std::move(pending), start});
            }
            pending.clear();
            first = Node();
            return;
        }
        if (is_item_kind(kind)) {
            Node start = pending.empty() && !auto_start ? child : first;
            out.push_back(Item{child, std::move(pending), start});
            add_body_attributes(out.back());
        }
        pending.clear();
        first = Node();
        auto_start = false;
    });
    return out;
}

std::vector<Attribute> inner_attributes(Node container) {
    std::vector<Attribute> out;
    for (Node child : container.named_children()) {
        auto attribute = attribute_of(child);
        if (attribute && attribute->inner) {
            out.push_back(*attribute);
        }
    }
    return out;
}

std::optional<std::string> string_value(Node literal) {
    std::string_view text = literal.text();
    if (literal.is("raw_string_literal")) {
        if (!text.starts_with("r")) {
            return std::nullopt;
        }
        auto open_quote = text.find('"');
        auto hashes = open_quote - 1;
        return std::string(text.substr(open_quote + 1, text.size() - open_quote - 2 - hashes));
    }
    if (!literal.is("string_literal") || !text.starts_with('"')) {
        return std::nullopt;
    }
    std::string out;
    std::string_view body = text.substr(1, text.size() - 2);
    for (std::size_t i = 0; i < body.size(); ++i) {
        char c = body[i];
        if (c != '\\' || i + 1 >= body.size()) {
            out += c;
            continue;
        }
        char e = body[++i];
        switch (e) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case '0': out += '\0'; break;
            case '\\': out += '\\'; break;
            case '"': out += '"'; break;
            case '\'': out += '\''; break;
            case 'x':
            {
                unsigned value = 0;
                auto digits = body.substr(i + 1, 2);
                auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
                if (error != std::errc() || end != digits.data() + 2) {
                    return std::nullopt;
                }
                out += static_cast<char>(value);
                i += 2;
                break;
            }
            case 'u': {
                auto close_brace = body.find('}', i);
                if (close_brace == std::string_view::npos) {
                    return std::nullopt;
                }
                std::uint32_t code = 0;
                auto digits = body.substr(i + 2, close_brace - i - 2);
                auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), code, 16);
                if (error != std::errc() || end != digits.data() + digits.size() || code > 0x10FFFF ||
                    (code >= 0xD800 && code <= 0xDFFF)) {
                    return std::nullopt;
                }
                base::append_utf8(out, static_cast<char32_t>(code));
                i = close_brace;
                break;
            }
            case '\n':
                // A line continuation drops the line feed and the white space after it.
                while (i + 1 < body.size() && (body[i + 1] == ' ' || body[i + 1] == '\n' || body[i + 1] == '\t' ||
                                               body[i + 1] == '\r')) {
                    ++i;
                }
                break;
            default: out += e;
        }
    }
    return out;
}

bool is_path_kind(std::string_view kind) {
    return kind == "identifier" || kind == "type_identifier" || kind == "scoped_identifier" ||
           kind == "scoped_type_identifier" || kind == "generic_type" || kind == "generic_function" ||
           kind == "self" || kind == "super" || kind == "crate" || kind == "metavariable" ||
           kind == "primitive_type" || kind == "generic_type_with_turbofish" || kind == "field_identifier";
}

namespace {

// Steps one segment to the left: the path part of a scoped form, the named part of a
// generic form. Null at the leftmost segment.
Node path_left(Node path) {
    std::string_view kind = path.kind();
    if (kind == "generic_type" || kind == "generic_type_with_turbofish") {
        return path.field("type");
    }
    if (kind == "generic_function") {
        return path.field("function");
    }
    return {};
}

}  // namespace

Node path_first_segment(Node path) {
    Node at = path;
    while (at) {
        if (Node inner = path_left(at)) {
            at = inner;
            continue;
        }
        if (at.is("scoped_identifier") || at.is("scoped_type_identifier")) {
            Node left = at.field("path");
            if (!left) {
                return at.field("name");  // a leading `::`
            }
            if (left.is("bracketed_type")) {
                return {};
            }
            at = left;
            continue;
        }
        return at;
    }
    return {};
}

std::size_t path_segment_count(Node path) {
    if (!path || !is_path_kind(path.kind())) {
        return 0;
    }
    std::size_t count = 1;
    Node at = path;
    while (at) {
        if (Node inner = path_left(at)) {
            at = inner;
            continue;
        }
        if (at.is("scoped_identifier") || at.is("scoped_type_identifier")) {
            Node left = at.field("path");
            if (!left || left.is("bracketed_type")) {
                return count;
            }
            ++count;
            at = left;
            continue;
        }
        return count;
    }
    return count;
}

namespace {

// The segments of a use path, leftmost first; sets `leading_colon` for `::a::b`.
void use_path_segments(Node path, std::vector<std::string>& out, bool& leading_colon) {
    if (path.is("scoped_identifier")) {
        if (Node left = path.field("path")) {
            use_path_segments(left, out, leading_colon);
        } else {
            leading_colon = true;
        }
        out.emplace_back(path.field("name").text());
        return;
    }
    out.emplace_back(path.text());
}

UseTree wrap_in_path(std::vector<std::string> const& segments, UseTree leaf) {
    for (auto segment = segments.rbegin(); segment != segments.rend(); ++segment) {
        UseTree path;
        path.kind = UseTree::Kind::Path;
        path.ident = *segment;
        path.items.push_back(std::move(leaf));
        leaf = std::move(path);
    }
    return leaf;
}

UseTree use_tree(Node node, bool& leading_colon) {
    std::string_view kind = node.kind();
    std::vector<std::string> segments;
    if (kind == "use_as_clause") {
        use_path_segments(node.field("path"), segments, leading_colon);
        UseTree rename{UseTree::Kind::Rename, segments.back(), std::string(node.field("alias").text()), {}};
        segments.pop_back();
        return wrap_in_path(segments, std::move(rename));
    }
    if (kind == "use_wildcard") {
        for (Node child : node.named_children()) {
            use_path_segments(child, segments, leading_colon);
        }
        if (segments.empty() && node.children().size() > 1 && node.children().front().is("::")) {
            leading_colon = true;
        }
        return wrap_in_path(segments, UseTree{UseTree::Kind::Glob, {}, {}, {}});
    }
    if (kind == "scoped_use_list" || kind == "use_list") {
        Node list = kind == "use_list" ? node : node.field("list");
        if (kind == "scoped_use_list") {
            if (Node path = node.field("path")) {
                use_path_segments(path, segments, leading_colon);
            } else {
                leading_colon = true;
            }
        }
        UseTree group{UseTree::Kind::Group, {}, {}, {}};
        for (Node member : list.named_children()) {
            if (member.is("line_comment") || member.is("block_comment")) {
                continue;
            }
            bool inner_colon = false;
            group.items.push_back(use_tree(member, inner_colon));
        }
        return wrap_in_path(segments, std::move(group));
    }
    use_path_segments(node, segments, leading_colon);
    UseTree name{UseTree::Kind::Name, segments.back(), {}, {}};
    segments.pop_back();
    return wrap_in_path(segments, std::move(name));
}

}  // namespace

UseItem use_item_of(Node use_declaration) {
    UseItem item;
    item.tree = use_tree(use_declaration.field("argument"), item.leading_colon);
    return item;
}

}  // namespace varneth::rust_syntax
