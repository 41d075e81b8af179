// The words of the WGSL language: its 26 keywords and 146 reserved words. A reserved
// word can never name anything in a module; the shader checks also keep packs from
// giving these names to their outputs and options.
// Thread rule: pure functions.
#pragma once

#include <span>
#include <string_view>

namespace varneth::shader_api::wgsl {

// Compared exactly: letter case counts.
bool is_keyword(std::string_view word);
bool is_reserved_word(std::string_view word);
inline bool is_wgsl_word(std::string_view word) {
    return is_keyword(word) || is_reserved_word(word);
}

}  // namespace varneth::shader_api::wgsl
