// The words of the WGSL language: its 26 keywords and 146 reserved words. A reserved
// word can never name anything in a module; the shader checks also keep packs from
// giving these names to their outputs and options.
// Thread rule: pure functions.
#pragma once

#include <iterator>
#include <span>
#include <string_view>
#include <unordered_set>

namespace varneth::shader_api::wgsl {

// A fixed list of words, for membership tests in constant time.
class WordSet {
public:
    template <std::size_t N>
    explicit WordSet(std::string_view const (&words)[N]) : m_words(std::begin(words), std::end(words)) {}
    bool contains(std::string_view word) const { return m_words.contains(word); }

private:
    std::unordered_set<std::string_view> m_words;
};

// Compared exactly: letter case counts.
bool is_keyword(std::string_view word);
bool is_reserved_word(std::string_view word);
inline bool is_wgsl_word(std::string_view word) {
    return is_keyword(word) || is_reserved_word(word);
}

}  // namespace varneth::shader_api::wgsl
