// Which Varneth version each instance plays, the random identity of an instance folder,
// and the time played. A Varneth instance plays its recorded `version`, or without one
// the default version of its channel; recording the default stores nothing, so the
// instance keeps following its channel. Every change goes through the store's lock and
// whole-file write.
// Thread rule: any thread; blocks while another process holds `instances.lock`.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "game/instances/instance.hpp"
#include "services/settings/settings.hpp"

namespace varneth::instances {

inline constexpr std::string_view k_identity_file = ".varneth-instance-id";

// An instance folder's identity, as an operation captured it at its start.
struct InstanceIdentity {
    std::string id;
    // Nothing when no identity is known (the main entry, a Java instance, a failure).
    std::optional<std::array<std::uint8_t, 16>> bytes;
};

// The 16 bytes of an identity file, nothing for a missing file, "invalid instance
// identity" for a file of any other length, or "{error}" of another read failure.
Result<std::optional<std::array<std::uint8_t, 16>>> read_instance_identity(fs::path const& path);

// The identity of the instance `id`, created when its folder has none. A failure to read
// or make the file is printed as "{path}: {error}" and gives no identity.
Result<InstanceIdentity> instance_identity(std::string_view id);

// Records `tag` for the instance `id` (without one: the selected instance); with an
// identity, only when the folder still carries it. False when the instance is gone
// or was replaced; true when recorded or nothing had to change. A tag that is not
// installed: "{version} is no longer on this computer.".
Result<bool> record_instance_version(std::optional<std::string_view> id, InstanceIdentity const* identity,
                                     std::string_view tag);
Result<bool> set_instance_version(InstanceIdentity const& identity, std::string_view tag);
Result<void> set_selected_instance_version(std::string_view tag);
Result<void> set_instance_version_by_id(std::string_view id, std::string_view tag);

// Adds a finished game's seconds (saturating) and stamps `last_played` with now.
Result<void> record_play_time(std::string_view id, std::uint64_t seconds);

// Once per data folder: gives every Varneth instance without a version the version it
// played before versions were recorded per instance, then marks the settings.
Result<void> migrate_instance_versions();
// The migration's work under a lock the caller holds; the caller saves the settings.
Result<void> migrate_instance_versions_locked(fs::path const& game_root, fs::path const& launcher_root,
                                              std::span<std::string const> installed,
                                              settings::Settings& settings);

// (version, user) pairs: what each instance plays, then stored port and pack records,
// then the selection of a data folder that hasn't migrated yet.
Result<std::vector<std::pair<std::string, std::string>>> collect_instance_versions(
    std::span<std::string const> installed, settings::Settings const& settings);

// The name of the first user of `tag`, or nothing.
Result<std::optional<std::string>> instances_using_version(std::span<std::string const> installed,
                                                           std::string_view tag);

}  // namespace varneth::instances
