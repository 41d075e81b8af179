// Splits WGSL source into tokens with their byte spans. Comments (block comments
// nest) and blank space are dropped; a text the grammar has no token for is an error.
// Internal to the front end: the parser is its one caller.
// Thread rule: pure functions.
#pragma once

#include <string_view>
#include <vector>

#include "shader_api/wgsl/error.hpp"

namespace varneth::shader_api::wgsl::detail {

enum class TokenKind { Word, Int, Float, Punct, End };

struct Token {
    TokenKind kind;
    std::string_view text;
    Span span;
};

// Every token of the source, ending with one `End` token.
// From byte `from` on (0: the whole source); spans count from the source's start.
Result<std::vector<Token>, Error> tokenize(std::string_view source, std::size_t from = 0);

}  // namespace varneth::shader_api::wgsl::detail
