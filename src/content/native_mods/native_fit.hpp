// Which Varneth source revision a native build belongs to, and the line that tells
// whether a native mod's pin is the revision of the Varneth the player plays.
// Guarantees: a revision once found is kept for the life of the process; a lookup
// that found nothing is not repeated for 60 seconds.
// Thread rule: any thread. The revision cache is process-wide behind its own mutex,
// locked for the look-up and again for the store; two threads may compute one entry
// at once and the later store wins.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace varneth::native_mods {

// The first name that is a release ("v" and an ASCII digit) or a Nightly ("nightly-",
// also with nothing after it).
std::optional<std::string> first_release_name(std::span<std::string const> names);

// Whether the given version counts, or only the installed releases.
enum class IgnoreGiven { No, Yes };

// The version a native build would rest on: the given version (an imported build's
// base in its place) when it is installed and not ignored, else the first installed
// release or Nightly.
std::optional<std::string> native_build_for(std::optional<std::string> const& version,
                                            std::span<std::string const> installed, IgnoreGiven ignore);

// The Varneth source revision of a version: a native build's recorded commit.
// "Native build {version} has a missing or invalid native-mods.json record. ..." for a
// native build without a readable record; any other version is refused with "The
// Varneth source revision of {version} isn't known: ..." until the SDK's description
// of a release is read.
Result<std::string> version_source_revision(std::string_view version);

// What the revision look-up reads besides the version folders.
struct RevisionSources {
    std::function<std::vector<std::string>()> installed_versions;
    std::function<std::chrono::steady_clock::time_point()> now;
};
RevisionSources standard_revision_sources();

// The revision of the Varneth an instance plays. `played_version` is the installed
// version it plays, none for a Minecraft: Java Edition instance or when that version
// can't be found.
std::optional<std::string> played_game_revision(std::optional<std::string> const& played_version,
                                                RevisionSources const& sources);

// "Made for the Varneth you play" when `pin` is the played revision, else the
// sentence that names the pin's build; none when the played revision isn't known.
std::optional<std::string> native_fit_line(std::optional<std::string> const& played_version, std::string_view pin,
                                           RevisionSources const& sources);

namespace detail {
// Empties the process-wide revision cache, so tests start from nothing.
void forget_revisions();
}  // namespace detail

}  // namespace varneth::native_mods
