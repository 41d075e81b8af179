// Small functions the window's pages share: a remaining-time estimate and a three-stage
// percentage for progress displays, and the reset of the look settings to what the
// launcher ships with. They hold no state.
// Thread rule: any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "services/settings/settings.hpp"

namespace varneth::move_window {

// Remaining time from the progress made since `start`: none before 5 whole seconds have
// passed or while nothing has been done yet; zero once `current` reaches `total`.
std::optional<std::chrono::duration<double>> remaining_time_estimate(std::uint64_t elapsed_seconds,
                                                                     std::uint32_t elapsed_nanoseconds,
                                                                     std::uint64_t start, std::uint64_t current,
                                                                     std::uint64_t total);

struct StageProgress {
    // 0: no fraction known yet, 1: fraction known, 2: no progress at all.
    std::uint32_t kind = 0;
    float fraction = 0;
    // 0 to 2; each owns a fixed share of the whole (15 %, 80 %, 5 %).
    std::uint8_t stage = 0;
};

// The whole-number percent of a three-stage task.
std::uint32_t stage_percent(StageProgress const& progress);

// Appearance dark; accent, glass, blur, theme and background unset; no theme accents.
void reset_look(settings::Settings& settings);

}  // namespace varneth::move_window
