// The patch notes of one Varneth release, as the `notes` command shows them: the
// release with a given tag, or the newest release of the list when no tag is given.
// Thread rule: any thread; `release_notes` blocks for the release-list fetch.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "game/release_selection/release_selection.hpp"
#include "base/result.hpp"

namespace varneth::code_host_cache {
struct GithubCache;
}

namespace varneth::release_notes {

struct ReleaseNotes {
    std::string tag;
    std::string name;
    // Markdown, with CR LF turned into LF.
    std::string notes;
    // "YYYY-MM-DD", or empty.
    std::string date;
};

// The notes of the release tagged `tag` (its local label or the code host's own tag),
// else of the first, newest release. "No release is published yet." for an empty list
// without a tag; "No Varneth release is tagged {}." for a tag not in the list.
Result<ReleaseNotes> notes_of_release(std::span<release_selection::ReleaseRecord const> releases,
                                      std::optional<std::string_view> tag);

// `notes_of_release` over the game's release list, read through the cached fetch.
Result<ReleaseNotes> release_notes(code_host_cache::GithubCache const& cache, std::optional<std::string_view> tag);

}  // namespace varneth::release_notes
