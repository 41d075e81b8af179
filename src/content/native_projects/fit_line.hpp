// The line of a native mod's description that says whether the mod's pin (the Varneth
// source revision it was compiled against) is the revision of the Varneth version an
// instance plays, and that played revision with its process-wide cache.
// Guarantees: nothing is fetched, only records and caches on disk are read; a revision
// once found is kept for the life of the process, and a look-up that found nothing is
// not repeated for 60 seconds.
// Thread rule: any thread. The revision cache is process-wide behind its own mutex,
// locked for the look-up and again for the store; two threads may compute one entry
// at once and the later store wins.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "game/instances/instance.hpp"

namespace varneth::native_projects {

// The Varneth source revision of a version, from what is on disk: a native build's
// recorded commit, a developer build's recorded revision, else the commit the SDK
// cache kept for a release or Nightly. "The Varneth source revision of {version} isn't
// known yet." when none of them has it.
Result<std::string> version_source_revision(std::string_view version);

// What the revision look-up reads besides the version folders.
struct RevisionSources {
    std::function<std::vector<std::string>()> installed_versions;
    std::function<std::chrono::steady_clock::time_point()> now;
};
RevisionSources standard_revision_sources();

// The revision of the Varneth the instance plays: none for a Minecraft: Java Edition
// instance, when its version isn't installed, or when no revision is known.
std::optional<std::string> played_game_revision(instances::Instance const& instance,
                                                RevisionSources const& sources = standard_revision_sources());

// "Made for the Varneth you play" when `pin` is the played revision, else the sentence
// that names the pin's build, and the played one when its version is known; none when
// the played revision isn't known.
std::optional<std::string> native_fit_line(instances::Instance const& instance, std::string_view pin,
                                           RevisionSources const& sources = standard_revision_sources());

namespace detail {
// Empties the process-wide revision cache, so tests start from nothing.
void forget_revisions();
}  // namespace detail

}  // namespace varneth::native_projects
