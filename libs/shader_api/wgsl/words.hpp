// The words of the WGSL language: its 26 keywords and 146 reserved words. A reserved
// word can never name anything in a module; the shader checks also keep packs from
// giving these names to their outputs and options.
// Thread rule: pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>
#include <vector>

namespace varneth::shader_api::wgsl {

// A fixed list of words, for membership tests in constant time. The parser and the
// validator ask it of nearly every name, so it is a table of its own: a short inline
// hash, a power-of-two size kept at most a quarter full, and the next slot on a
// collision, where a general hash set paid a library call and a division each time.
// The lists hold no empty word.
class WordSet {
public:
    template <std::size_t N>
    explicit WordSet(std::string_view const (&words)[N]) {
        std::size_t size = 1;
        while (size < 4 * N) size *= 2;
        m_slots.assign(size, std::string_view());
        m_mask = size - 1;
        for (std::string_view word : words) {
            std::size_t i = hash(word) & m_mask;
            while (!m_slots[i].empty()) i = (i + 1) & m_mask;
            m_slots[i] = word;
        }
    }
    bool contains(std::string_view word) const {
        for (std::size_t i = hash(word) & m_mask;; i = (i + 1) & m_mask) {
            if (m_slots[i].empty()) return false;
            if (m_slots[i] == word) return true;
        }
    }

private:
    // FNV-1a over the bytes, the length mixed in first.
    static std::size_t hash(std::string_view word) {
        std::uint64_t h = 14695981039346656037ull ^ word.size();
        for (unsigned char c : word) h = (h ^ c) * 1099511628211ull;
        return static_cast<std::size_t>(h ^ (h >> 32));
    }

    std::vector<std::string_view> m_slots;
    std::size_t m_mask = 0;
};

// Compared exactly: letter case counts.
bool is_keyword(std::string_view word);
bool is_reserved_word(std::string_view word);
inline bool is_wgsl_word(std::string_view word) {
    return is_keyword(word) || is_reserved_word(word);
}

}  // namespace varneth::shader_api::wgsl
