// Copying the game's sounds into an already prepared version, through the version's own
// preparation program when it knows how and the launcher's built-in copy otherwise, and
// the one sentence that tells the player whether a version is prepared, prepared
// without its sounds, or not prepared.
// Guarantees: `copy_sounds` never fails; every outcome is a line for the player.
// Thread rule: any thread; `copy_sounds` blocks until the copy ends.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "game/leases/game_command.hpp"

namespace varneth::versions {

// The step a running preparation is at, for the window: 0 to 3 as stored, any other
// stored value 0. The sound copy is 2. One process-wide value, no lock.
int prepare_phase_now();
void set_prepare_phase(int phase);

// Whether the last preparation failed because a game folder held only part of the
// pinned files, so that the window offers Mojang's download. One process-wide value,
// no lock: set by the failing plan, cleared when a plan finds its version installed.
bool prepare_files_incomplete_now();
void set_prepare_files_incomplete(bool incomplete);

// The source stamp of the preparation code built into this launcher, when the build
// carries one. A version whose preparation sources have this stamp is prepared (and
// its sounds copied) by the launcher itself.
std::optional<std::string> builtin_preparation_stamp();

using LineSink = std::function<void(std::string const& line)>;

// Copies the sounds from the Minecraft folder `minecraft` into version `name`.
void copy_sounds(std::string_view name, std::filesystem::path const& minecraft, LineSink const& sink,
                 std::optional<std::string> const& own_stamp = builtin_preparation_stamp());

// The version's own program with its sound-copy arguments when it takes the copy
// ("sounds", "--root", the version folder, "--minecraft-dir", `minecraft`); nothing
// when the launcher's built-in copy does.
std::optional<leases::GameCommand> sound_copy_program(
    std::string_view name, std::filesystem::path const& minecraft,
    std::optional<std::string> const& own_stamp = builtin_preparation_stamp());

// The starting line, then the built-in copy; a failure is the last line.
void copy_sounds_builtin(std::string_view name, std::filesystem::path const& minecraft, LineSink const& sink);

// "Not prepared. ...", "Prepared for Minecraft {version}", or the silent-game sentence.
std::string preparation_label(bool prepared, bool has_sounds, std::string_view minecraft_version);

}  // namespace varneth::versions
