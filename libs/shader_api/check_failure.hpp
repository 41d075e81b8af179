// One failure of a shader pack's stage checks: the pack file it is about, one English
// sentence, and where in that file, when the rule knows it.
// Thread rule: plain values.
#pragma once

#include <cstddef>
#include <string>

namespace varneth::shader_api {

struct CheckFailure {
    // A WGSL file, a texture file, `varneth-shaders.toml`, or "<prelude>".
    std::string file;
    std::string message;
    // 1-based line and byte column; 0 and 0 when the failure has no position.
    std::size_t line = 0;
    std::size_t column = 0;

    // "{file}:{line}:{column}: {message}", or "{file}: {message}" without a position.
    std::string text() const;
};

}  // namespace varneth::shader_api
