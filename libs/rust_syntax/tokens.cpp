#include "rust_syntax/tokens.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "base/text.hpp"

namespace varneth::rust_syntax {

Token ident(std::string_view text) { return Token{TokenKind::Ident, std::string(text), false}; }
Token punct(std::string_view text) { return Token{TokenKind::Punct, std::string(text), false}; }
Token lifetime(std::string_view text) { return Token{TokenKind::Lifetime, std::string(text), false}; }
Token open(char delimiter) { return Token{TokenKind::Open, std::string(1, delimiter), false}; }
Token close(char delimiter) { return Token{TokenKind::Close, std::string(1, delimiter), false}; }
Token literal(std::string_view text) { return Token{TokenKind::Literal, std::string(text), false}; }

Tokens const* Rewrites::find(Node node) const {
    auto found = m_table.find(node.id());
    return found == m_table.end() ? nullptr : &found->second;
}

namespace {

// How the marks of lexed text are spaced: as in the source (a macro item's rules), or as
// the library prints the same code parsed (fixed pieces of generated code).
enum class Spacing { Source, Parsed };
Result<Tokens> lex_source(std::string_view text, Spacing spacing);
Result<SharedFile> parse_as_tokens(std::string_view text);
Result<Tokens> tokens_of_lexed(SharedFile const& file, std::string_view text, Spacing spacing);

bool is_literal_kind(std::string_view kind) {
    return kind == "string_literal" || kind == "raw_string_literal" || kind == "char_literal" ||
           kind == "integer_literal" || kind == "float_literal";
}

bool is_word(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    unsigned char c = static_cast<unsigned char>(text.front());
    return c == '_' || std::isalnum(c) || c >= 0x80;
}

bool inside_token_tree(Node node) {
    // Inside a token tree the grammar makes only leaves, literals and nested trees; any
    // other node is parsed syntax, and asking for parents costs a walk from the root.
    std::string_view kind = node.kind();
    bool could_be_in_tree = kind == "token_tree" || kind == "token_tree_pattern" || !node.is_named() ||
                            kind == "identifier" || kind == "metavariable" || kind == "lifetime" ||
                            kind.ends_with("_literal") || kind == "primitive_type" || kind == "self" ||
                            kind == "crate" || kind == "super" || kind == "mutable_specifier";
    if (!could_be_in_tree) {
        return false;
    }
    for (Node up = node.parent(); up; up = up.parent()) {
        if (is_unparsed_tokens(up)) {
            return true;
        }
    }
    return false;
}

// Whether a mark ending at `end` is joint as the syntax library's lexer reads source:
// the next character is punctuation too, a lifetime's or a character's quote included,
// but not the `/` that opens a comment.
bool joint_in_source(std::string_view source, std::size_t end) {
    if (end >= source.size()) {
        return false;
    }
    char next = source[end];
    if (next == '/' && end + 1 < source.size() && (source[end + 1] == '/' || source[end + 1] == '*')) {
        return false;
    }
    return std::string_view("~!@#$%^&*-=+|;:,<.>/?'").find(next) != std::string_view::npos;
}

// The separator of a macro repetition (`$(...),*`) is a token the grammar hides: it is
// the text between the group's `)` and the repetition operator.
void append_repetition_separator(Node previous, Node next, Tokens& out) {
    std::string_view source = previous.file().text();
    std::string_view between = source.substr(previous.end_byte(), next.start_byte() - previous.end_byte());
    std::size_t start = between.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) {
        return;
    }
    std::size_t end = between.find_last_not_of(" \t\r\n");
    Token separator = punct(between.substr(start, end - start + 1));
    separator.joint = joint_in_source(source, previous.end_byte() + end + 1);
    out.push_back(std::move(separator));
}

// A generic parameter list `<>` or a `where` without predicates, which the syntax
// library prints as nothing.
bool is_empty_list(Node node) {
    bool empty = true;
    node.for_each_child([&](Node child, std::string_view) {
        std::string_view kind = child.kind();
        empty = empty && (kind == "<" || kind == ">" || kind == "where" || kind == "line_comment" ||
                          kind == "block_comment" || child.start_byte() == child.end_byte());
    });
    return empty;
}

struct Maker {
    Rewrites const& rewrites;
    Tokens& out;
    std::uint32_t m_merged_equals = std::numeric_limits<std::uint32_t>::max();

    void doc(Node comment) {
        bool inner = static_cast<bool>(comment.field("inner"));
        out.push_back(punct("#"));
        if (inner) {
            out.push_back(punct("!"));
        }
        out.push_back(open('['));
        out.push_back(ident("doc"));
        out.push_back(punct("="));
        out.push_back(literal(base::quoted_text(doc_comment_text(comment))));
        out.push_back(close(']'));
    }

    void leaf(Node node, std::string_view text, bool in_tree) {
        if (text.empty()) {
            return;  // zero-width nodes the grammar adds
        }
        if (text == "macro_rules!") {
            // One token to the grammar, a path and a `!` to the language.
            out.push_back(ident("macro_rules"));
            out.push_back(punct("!"));
        } else if (text.size() == 1 && (text[0] == '(' || text[0] == '[' || text[0] == '{')) {
            out.push_back(open(text[0]));
        } else if (text.size() == 1 && (text[0] == ')' || text[0] == ']' || text[0] == '}')) {
            out.push_back(close(text[0]));
        } else if (is_word(text)) {
            out.push_back(ident(text));
        } else if (!in_tree && text == "=" && node.start_byte() == m_merged_equals) {
            return;  // already printed as the end of `..=`
        } else {
            Token mark = punct(text);
            std::string_view source = node.file().text();
            if (in_tree) {
                // A macro's input and an attribute's arguments keep the spacing of the source.
                mark.joint = text == "'" || joint_in_source(source, node.end_byte());
            } else if (text == ".." && node.end_byte() < source.size() && source[node.end_byte()] == '=') {
                // `..=9` as an expression: the grammar reads `..` and an assignment, the
                // language one `..=` and its end.
                mark.text = "..=";
                m_merged_equals = node.end_byte();
            }
            out.push_back(std::move(mark));
        }
    }

    void node(Node at, bool in_tree) {
        if (auto const* replacement = rewrites.find(at)) {
            out.insert(out.end(), replacement->begin(), replacement->end());
            return;
        }
        std::string_view kind = at.kind();
        if (kind == "line_comment" || kind == "block_comment") {
            if (is_doc_comment(at)) {
                doc(at);
            }
            return;
        }
        if (is_literal_kind(kind)) {
            out.push_back(literal(at.text()));
            return;
        }
        if (kind == "lifetime" || kind == "label") {
            out.push_back(lifetime(without_spaces(at.text())));
            return;
        }
        if (kind == "metavariable") {
            out.push_back(punct("$"));
            out.push_back(ident(at.text().substr(1)));
            return;
        }
        if (kind == "shebang") {
            return;
        }
        if (at.file().is_macro_item(at)) {
            // The tree under it is of the masked text; the item's own tokens are read
            // from its text, which is balanced since the parser matched its groups, and
            // keep its spacing, as the library keeps a macro item's rules unparsed.
            SharedFile lexed = at.file().macro_item_lexed(at, [&] {
                auto parsed = parse_as_tokens(at.text());
                return parsed ? *parsed : SharedFile();
            });
            if (auto tokens = tokens_of_lexed(lexed, at.text(), Spacing::Source)) {
                out.insert(out.end(), tokens->begin(), tokens->end());
            }
            return;
        }
        if (!in_tree && (kind == "type_parameters" || kind == "where_clause") && is_empty_list(at)) {
            return;
        }
        // An associated type binding with generic arguments of its own (`Item<'a> = &'a T`)
        // the library keeps as the tokens of the source, so its marks are spaced as there.
        bool child_in_tree = in_tree || is_unparsed_tokens(at) || (kind == "type_binding" && at.field("type_arguments"));
        // An attribute's path is parsed; what follows it (`(...)`, `= value`) the library
        // keeps as the tokens of the source.
        bool attribute = !in_tree && kind == "attribute";
        bool has_children = false;
        bool repetition = kind == "token_repetition" || kind == "token_repetition_pattern";
        Node previous;
        at.for_each_child([&](Node child, std::string_view) {
            has_children = true;
            if (repetition && previous && previous.is(")")) {
                append_repetition_separator(previous, child, out);
            }
            node(child, child_in_tree || (attribute && previous));
            previous = child;
        });
        if (!has_children) {
            leaf(at, at.text(), in_tree);
        }
    }
};

}  // namespace

void append_tokens(Tokens& out, Node node, Rewrites const& rewrites) {
    Maker maker{rewrites, out};
    maker.node(node, inside_token_tree(node));
}

Tokens tokens_of(Node node, Rewrites const& rewrites) {
    Tokens out;
    append_tokens(out, node, rewrites);
    return out;
}

Tokens tokens_of_range(Node first, Node last, Rewrites const& rewrites) {
    Tokens out;
    for (Node at = first; at; at = at.next_sibling()) {
        append_tokens(out, at, rewrites);
        if (at == last) {
            break;
        }
    }
    return out;
}

Tokens tokens_of(Item const& item, Rewrites const& rewrites) {
    // A macro call at item level ends with a `;` of its own that the grammar places
    // beside the call.
    Node last = item.node;
    Node after = item.node.next_sibling();
    if (item.node.is("macro_invocation") && after && (after.is(";") || (after.is("empty_statement") && after.text() == ";"))) {
        last = after;
    }
    return tokens_of_range(item.first, last, rewrites);
}

namespace {

// The text as the input of a macro call, whose token tree reads any balanced tokens.
Result<SharedFile> parse_as_tokens(std::string_view text) {
    return parse_file("tokens", fmt::format("m!{{\n{}\n}}", text));
}

Result<Tokens> lex_source(std::string_view text, Spacing spacing) {
    auto file = TRY(parse_as_tokens(text));
    return tokens_of_lexed(file, text, spacing);
}

// The tokens of `text` from its parse as a macro call's input (parse_as_tokens).
Result<Tokens> tokens_of_lexed(SharedFile const& file, std::string_view text, Spacing spacing) {
    if (!file) {
        return fail("`{}` is not a token sequence", text);
    }
    Node call = file->root().named_children().front();
    Node tree;
    for (Node child : call.named_children()) {
        if (child.is("token_tree")) {
            tree = child;
        }
    }
    if (!tree) {
        return fail("`{}` is not a token sequence", text);
    }
    Tokens all = tokens_of(tree);
    if (all.size() < 2) {
        return fail("`{}` is not a token sequence", text);
    }
    Tokens inner(all.begin() + 1, all.end() - 1);
    if (spacing == Spacing::Parsed) {
        for (auto& token : inner) {
            token.joint = token.joint && token.text == "'";
        }
    }
    return inner;
}

}  // namespace

Result<Tokens> lex(std::string_view text) { return lex_source(text, Spacing::Parsed); }

namespace {

// Whether two neighbouring tokens print without a space, as the syntax library prints a
// token stream: after a joint mark, after "(" or "[", and before ")" or "]".
bool tight(Token const& before, Token const& now) {
    return before.joint || (before.kind == TokenKind::Open && before.text != "{") ||
           (now.kind == TokenKind::Close && now.text != "}");
}

}  // namespace

std::string print(Tokens const& tokens) {
    std::string out;
    std::size_t length = tokens.size();
    for (auto const& token : tokens) {
        length += token.text.size();
    }
    out.reserve(length);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (i > 0 && !tight(tokens[i - 1], tokens[i])) {
            out += ' ';
        }
        out += tokens[i].text;
    }
    return out;
}

std::string pretty_print(Tokens const& tokens) {
    std::string out;
    int braces = 0;
    int groups = 0;  // parentheses and brackets: no line breaks inside
    bool line_start = true;
    int inner_attribute = -1;  // the group depth of an open `#![...]`, which ends its line
    auto new_line = [&] {
        if (!line_start) {
            out += '\n';
            line_start = true;
        }
    };
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        Token const& token = tokens[i];
        bool closes_brace = token.kind == TokenKind::Close && token.text == "}";
        if (closes_brace && groups == 0) {
            --braces;
            new_line();
        }
        if (line_start) {
            out.append(static_cast<std::size_t>(std::max(braces, 0)) * 4, ' ');
        } else if (!tight(tokens[i - 1], token)) {
            out += ' ';
        }
        out += token.text;
        line_start = false;
        if (token.kind == TokenKind::Open) {
            if (token.text == "{" && groups == 0) {
                ++braces;
                new_line();
            } else if (token.text != "{") {
                if (token.text == "[" && groups == 0 && i >= 2 && tokens[i - 1].text == "!" && tokens[i - 2].text == "#") {
                    inner_attribute = groups;
                }
                ++groups;
            }
        } else if (token.kind == TokenKind::Close && token.text != "}") {
            --groups;
            if (groups == inner_attribute) {
                inner_attribute = -1;
                new_line();
            }
        } else if (groups == 0 && (closes_brace || token.text == ";")) {
            bool continues = i + 1 < tokens.size() && (tokens[i + 1].text == ";" || tokens[i + 1].text == "," ||
                                                       tokens[i + 1].text == "else" || tokens[i + 1].text == ")");
            if (!continues) {
                new_line();
            }
        }
    }
    if (!line_start) {
        out += '\n';
    }
    return out;
}

std::string print(Node node) { return print(tokens_of(node)); }
std::string print(Item const& item) { return print(tokens_of(item)); }

std::string without_spaces(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != ' ') {
            out += c;
        }
    }
    return out;
}

}  // namespace varneth::rust_syntax
