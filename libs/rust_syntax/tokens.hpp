// Source tokens of syntax nodes and the one token printer every generated text goes
// through: the hashes of printed game signatures are compared with the game build's,
// so the printing below is a byte-exact contract.
//
// Printing, as the syntax library prints a token stream: tokens in order with one
// space between two, except after a joint mark; "(" and "[" take no space after them,
// ")" and "]" none before them; braces print as "{ ... }" and "{ }". A lifetime is one
// token (`'a`); literals and raw identifiers print as written. Comments are dropped; a
// doc comment prints as the attribute it stands for (`# [doc = " text"]`, inner ones
// `# ! [doc = "..."]`).
// Where a mark is joint depends on where the tokens came from:
//   - parsed syntax: a multi-character operator (`::`, `->`, `..=`, `&&`) is one token
//     and every other mark stands alone, so `fn f<'x>(v: &'x u8)` prints
//     `fn f < 'x > (v : & 'x u8)`, `Vec::<u8>` prints `Vec :: < u8 >`, `&&T` as a type
//     `& & T`, and `#![a]` `# ! [a]`. Empty generic parameters and an empty `where`
//     print as nothing, empty generic arguments as `< >`.
//   - the tokens of a macro's input, a `macro_rules!` or macro item's rules and an
//     attribute's arguments or value: a mark directly followed in the source by another
//     punctuation character (a quote included, a comment's `/` not) is joint, so `&&&x`
//     prints `&&& x` and `<'a>` prints `<'a >`; a repetition keeps its separator
//     (`$(...),*` prints `$ (...) ,*`). So are the tokens of an associated type
//     binding with generic arguments of its own, which the library keeps unparsed:
//     `Lending<Item<'x> = &'x [u8]>` prints `Lending < Item <'x > = &'x [u8] >`.
// Generated tokens print as the same code parsed would.
//
// Rewriting: a copy of a node is its token sequence; a Rewrites table replaces chosen
// nodes (by id) with other tokens while the sequence is made. A copy that needs a tree
// again is printed and parsed anew.
//
// Thread rule: plain values.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "rust_syntax/syntax.hpp"

namespace varneth::rust_syntax {

enum class TokenKind { Ident, Punct, Literal, Lifetime, Open, Close };

struct Token {
    TokenKind kind = TokenKind::Ident;
    std::string text;
    // Printed without a space before the next token.
    bool joint = false;

    bool operator==(Token const&) const = default;
};

using Tokens = std::vector<Token>;

Token ident(std::string_view text);
Token punct(std::string_view text);
Token lifetime(std::string_view text);  // with its quote: "'a"
Token open(char delimiter);             // '(', '[' or '{'
Token close(char delimiter);            // ')', ']' or '}'
Token literal(std::string_view text);

// Nodes replaced while tokens are made: node id to the tokens that stand in its place.
class Rewrites {
public:
    void replace(Node node, Tokens tokens) { m_table[node.id()] = std::move(tokens); }
    Tokens const* find(Node node) const;
    bool empty() const { return m_table.empty(); }

private:
    std::map<std::uintptr_t, Tokens> m_table;
};

// The tokens of a node, rewrites applied.
Tokens tokens_of(Node node, Rewrites const& rewrites = {});
// The tokens of an item, its attributes and doc comments first.
Tokens tokens_of(Item const& item, Rewrites const& rewrites = {});
// The tokens of consecutive siblings, first to last.
Tokens tokens_of_range(Node first, Node last, Rewrites const& rewrites = {});
void append_tokens(Tokens& out, Node node, Rewrites const& rewrites = {});
inline void append_tokens(Tokens& out, Tokens const& more) { out.insert(out.end(), more.begin(), more.end()); }

// The tokens of a piece of Rust source text (fixed pieces of generated code), spaced as
// the same code parsed prints; a lifetime written directly before a quote (`'a'b`)
// fails, as the syntax library's lexer refuses it.
Result<Tokens> lex(std::string_view text);

std::string print(Tokens const& tokens);
std::string print(Node node);
std::string print(Item const& item);
// The tokens laid out for reading: an item or statement a line, indented four spaces
// per brace; reads back as the same tokens.
std::string pretty_print(Tokens const& tokens);

// The text with every U+0020 removed.
std::string without_spaces(std::string_view text);

}  // namespace varneth::rust_syntax
