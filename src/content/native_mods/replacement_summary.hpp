// The one build-log line that ends a build which replaced game functions through
// mixins instead of rebuilding the game: how many functions by how many mixin rows, and
// where the time went.
// Thread rule: the native build's thread; the marks are taken in order on it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "base/result.hpp"

namespace varneth::native_mods {

struct ReplacementTiming {
    std::chrono::steady_clock::time_point start;
    // From start until the functions were copied, then until the mixins tool ended.
    std::chrono::nanoseconds copy_mark{};
    std::chrono::nanoseconds tool_mark{};
    std::uint64_t count = 0;
    std::uint64_t rows = 0;
};

// "Function replacement: {count} functions patched by {rows} mixins, without rebuilding
// the game (copy {copy} ms, varneth-mixins {tool} ms, compile {compile} ms, total
// {total} ms)", whole milliseconds, fractions dropped.
std::string function_replacement_line(ReplacementTiming const& timing, std::chrono::steady_clock::time_point now,
                                      std::chrono::steady_clock::time_point later);

// Appends the line for now to the build log.
Result<void> function_replacement_summary(ReplacementTiming const& timing);

}  // namespace varneth::native_mods
