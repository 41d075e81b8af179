/*
 * Turns raw progress figures into a remaining time and a percentage, and clears the look settings.
 * The estimate scales the time spent so far by the work left over the work done. The percentage
 * places a stage's own fraction inside that stage's fixed slice of the whole.
 */
#include "window/root/move_window/progress_look.hpp"

#include <algorithm>
#include <cmath>

namespace varneth::move_window {

namespace {

// Spans of the three stages: preparing, the main work, finishing.
struct StageShare {
    float start;
    float span;
};
// Each slice starts where the one before it ends, and the last ends at 1: 0.15 + 0.80 = 0.95, and
// 0.95 + 0.05 = 1.
constexpr StageShare k_stages[] = {{0.00f, 0.15f}, {0.15f, 0.80f}, {0.95f, 0.05f}};

}  // namespace

std::optional<std::chrono::duration<double>> remaining_time_estimate(std::uint64_t elapsed_seconds,
                                                                     std::uint32_t elapsed_nanoseconds,
                                                                     std::uint64_t start, std::uint64_t current,
                                                                     std::uint64_t total) {
    // The second test also keeps the divisor below above zero and its unsigned subtraction from
    // wrapping.
    if (elapsed_seconds < 5 || current <= start) return std::nullopt;
    std::uint64_t const remaining = current > total ? 0 : total - current;
    double const elapsed = static_cast<double>(elapsed_seconds) + static_cast<double>(elapsed_nanoseconds) / 1e9;
    return std::chrono::duration<double>(elapsed * static_cast<double>(remaining) /
                                         static_cast<double>(current - start));
}

std::uint32_t stage_percent(StageProgress const& progress) {
    if (progress.kind == 2) return 0;
    float fraction = progress.kind == 1 ? progress.fraction : 0.0f;
    // NaN is caught first: `std::clamp` would let it through, and converting it to an integer is
    // undefined.
    fraction = std::isnan(fraction) ? 0.0f : std::clamp(fraction, 0.0f, 1.0f);
    auto const& share = k_stages[std::min<std::size_t>(progress.stage, 2)];
    float const percent = std::round((share.start + fraction * share.span) * 100.0f);
    return percent <= 0 ? 0 : static_cast<std::uint32_t>(percent);
}

void reset_look(settings::Settings& settings) {
    settings.appearance = settings::Appearance::Dark;
    settings.accent = {};
    settings.glass.reset();
    settings.blur.reset();
    settings.theme.reset();
    settings.background.reset();
    settings.theme_accents.clear();
}

}  // namespace varneth::move_window
