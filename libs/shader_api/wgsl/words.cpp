/*
 * Answers whether a word belongs to one of two fixed WGSL lists. Both query functions keep a
 * `WordSet` of their own, filled from the list on the first call and only read after that. The
 * slots are string views onto literals, so no text is copied and nothing can dangle. The two sets
 * are separate, so a "no" from one query says nothing about the other.
 */
#include "shader_api/wgsl/words.hpp"

#include <algorithm>
#include <iterator>

namespace varneth::shader_api::wgsl {

namespace {

// Both lists are kept sorted by their bytes, for readers.
constexpr std::string_view k_keywords[] = {
    "alias", "break", "case", "const", "const_assert", "continue", "continuing", "default", "diagnostic",
    "discard", "else", "enable", "false", "fn", "for", "if", "let", "loop", "override", "requires", "return",
    "struct", "switch", "true", "var", "while",
};

// Lookup does not depend on the order, since `WordSet` hashes the words. Sorting by bytes puts
// capitals first, so "NULL" and "Self" stand before "abstract".
constexpr std::string_view k_reserved_words[] = {
    "NULL", "Self", "abstract", "active", "alignas", "alignof", "as", "asm", "asm_fragment", "async",
    "attribute", "auto", "await", "become", "cast", "catch", "class", "co_await", "co_return", "co_yield",
    "coherent", "column_major", "common", "compile", "compile_fragment", "concept", "const_cast",
    "consteval", "constexpr", "constinit", "crate", "debugger", "decltype", "delete", "demote",
    "demote_to_helper", "do", "dynamic_cast", "enum", "explicit", "export", "extends", "extern", "external",
    "fallthrough", "filter", "final", "finally", "friend", "from", "fxgroup", "get", "goto", "groupshared",
    "highp", "impl", "implements", "import", "inline", "instanceof", "interface", "layout", "lowp", "macro",
    "macro_rules", "match", "mediump", "meta", "mod", "module", "move", "mut", "mutable", "namespace", "new",
    "nil", "noexcept", "noinline", "nointerpolation", "non_coherent", "noncoherent", "noperspective", "null",
    "nullptr", "of", "operator", "package", "packoffset", "partition", "pass", "patch", "pixelfragment",
    "precise", "precision", "premerge", "priv", "protected", "pub", "public", "readonly", "ref",
    "regardless", "register", "reinterpret_cast", "require", "resource", "restrict", "self", "set", "shared",
    "sizeof", "smooth", "snorm", "static", "static_assert", "static_cast", "std", "subroutine", "super",
    "target", "template", "this", "thread_local", "throw", "trait", "try", "type", "typedef", "typeid",
    "typename", "typeof", "union", "unless", "unorm", "unsafe", "unsized", "use", "using", "varying",
    "virtual", "volatile", "wgsl", "where", "with", "writeonly", "yield",
};

// A word added or dropped stops the build until the count here is changed too; the header gives
// the same two numbers in its text.
static_assert(std::size(k_keywords) == 26);
static_assert(std::size(k_reserved_words) == 146);

}  // namespace

bool is_keyword(std::string_view word) {
    // A function-local static is initialised once, even when several threads make the first call
    // together. 26 words ask for at least 104 slots, so this table gets 128.
    static WordSet const words(k_keywords);
    return words.contains(word);
}

bool is_reserved_word(std::string_view word) {
    // 146 words ask for at least 584 slots, which the doubling brings to 1024.
    static WordSet const words(k_reserved_words);
    return words.contains(word);
}

}  // namespace varneth::shader_api::wgsl
