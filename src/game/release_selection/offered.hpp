// What the versions page and the installer offer to install: the stable releases when
// there are any, else one Nightly a week (the newest of each week), newest week first.
// Guarantees: pure; a record without an archive for this computer is never offered.
// Thread rule: pure functions.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "game/release_selection/release_selection.hpp"

namespace varneth::release_selection {

struct OfferedRelease {
    std::string tag;
    // For a Nightly offered as its week's build, that week's Monday ("YYYY-MM-DD").
    std::optional<std::string> week;

    bool operator==(OfferedRelease const&) const = default;
};

// The stable records in the given order: not a relabelled Nightly, with an archive, no
// prerelease, no launcher tag, and ordering after "v0.2.97".
std::vector<OfferedRelease> stable_offered_releases(std::span<ReleaseRecord const> records);

// `stable_offered_releases` when not empty; else per week (Monday to Sunday) the
// relabelled Nightly with an archive and the latest date (the first of equal dates),
// weeks newest first.
std::vector<OfferedRelease> offered_releases(std::span<ReleaseRecord const> records);

// The record of the first offered release, or none when nothing is offered.
std::optional<ReleaseRecord> latest_offered_release(std::span<ReleaseRecord const> records);

}  // namespace varneth::release_selection
