// One line that says what an instance's launch options add around the game, for the
// window's instance view and the command line.
// Thread rule: pure function.
#pragma once

#include <optional>
#include <string>

#include "game/instances/instance_records.hpp"

namespace varneth::launch {

// "runs {command} first, through {wrapper}, runs {command} after, with GameMode, with
// MangoHud, on the dedicated GPU, with {count} variables", each part only when it
// applies (texts count when not blank, shown trimmed); nothing when none does.
std::optional<std::string> launch_hooks_summary(instances::Launch const& launch);

}  // namespace varneth::launch
