// The arguments of the data-move child: the same executable started with
// "--relocate-data", the target folder and, from the settings page, "--restart".
// Thread rule: the main thread, at start-up.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace varneth::relocation {

struct RelocateArgs {
    std::optional<std::filesystem::path> target;
    bool restart = false;
};

// A RelocateArgs when the first argument after the program name is exactly
// "--relocate-data"; the restart flag only for an exact third argument "--restart".
// Further arguments are ignored.
std::optional<RelocateArgs> relocate_data_args(std::span<char const* const> args);

}  // namespace varneth::relocation
