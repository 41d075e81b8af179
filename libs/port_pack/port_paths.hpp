// Relative paths of content that comes from strangers (modpacks, other launchers'
// instances, resource packs), and where a Prism Launcher or MultiMC instance lies
// inside an archive. A path that passes `check_relative_path` is safe on Windows as
// well as on Linux and never climbs out of the folder it is joined to.
// Thread rule: pure functions.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace varneth::port_pack {

// At most 4096 bytes and 64 "/"-separated parts ("resource-pack path is too deep or
// long"); every part not empty, "." or "..", not ending in a blank or ".", without
// control characters or \ : * ? " < > |, and not a reserved device name of Windows
// ("unsafe resource-pack path: {path}").
Result<void> check_relative_path(std::string_view path);

struct PrismPrefixes {
    // The folder holding `mmc-pack.json`, with its final "/"; empty at the root.
    std::string instance;
    // The folder holding the game files (mods, resource packs), with its final "/" or empty.
    std::string game;
    bool operator==(PrismPrefixes const&) const = default;
};

// Where the Prism instance of an archive lies, from its entry names alone: nothing when
// no `mmc-pack.json` lies at the root or one folder deep; "the archive contains more
// than one Prism instance", or the instance folder's `check_relative_path` refusal.
Result<std::optional<PrismPrefixes>> find_prism_root(std::span<std::string const> names);

}  // namespace varneth::port_pack
