/*
 * Turns the time marks of a finished function replacement into one line and appends it to the
 * build log. The formatting takes its two end times as arguments, so it reads no clock and gives
 * the same text for the same input; the summary function supplies them from the steady clock.
 */
#include "content/native_mods/replacement_summary.hpp"

#include "content/native_mods/build_log.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::native_mods {

namespace {

// The cast cuts toward zero, so 1999.9 ms gives 1999.
std::string whole_ms(std::chrono::nanoseconds duration) {
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count());
}

}  // namespace

std::string function_replacement_line(ReplacementTiming const& timing, std::chrono::steady_clock::time_point now,
                                      std::chrono::steady_clock::time_point later) {
    // Both marks count from `start`, so a phase is the difference of two marks. With an end at
    // 4000.7 ms and `tool_mark` at 2500 ms, compiling took 1500.7 ms, shown as 1500.
    auto compile = (now - timing.start) - timing.tool_mark;
    // Total is read after compile, so it holds every part.
    auto total = later - timing.start;
    return i18n::tr_with("Function replacement: {count} functions patched by {rows} mixins, without rebuilding the "
                         "game (copy {copy} ms, varneth-mixins {tool} ms, compile {compile} ms, total {total} ms)",
                         {{"count", std::to_string(timing.count)},
                          {"rows", std::to_string(timing.rows)},
                          {"copy", whole_ms(timing.copy_mark)},
                          {"tool", whole_ms(timing.tool_mark - timing.copy_mark)},
                          {"compile", whole_ms(compile)},
                          {"total", whole_ms(total)}});
}

Result<void> function_replacement_summary(ReplacementTiming const& timing) {
    auto now = std::chrono::steady_clock::now();
    auto later = std::chrono::steady_clock::now();
    return append_native_build_log(function_replacement_line(timing, now, later));
}

}  // namespace varneth::native_mods
