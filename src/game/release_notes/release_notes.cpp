/*
 * Picks one release from a list and copies its text fields, so the result stays valid after the
 * list is gone; the fetching function only gets the list and passes it on.
 */
#include "game/release_notes/release_notes.hpp"

#include "game/code_host_cache/github_cache.hpp"

namespace varneth::release_notes {

Result<ReleaseNotes> notes_of_release(std::span<release_selection::ReleaseRecord const> releases,
                                      std::optional<std::string_view> tag) {
    release_selection::ReleaseRecord const* found = nullptr;
    if (tag) {
        // A given tag is looked up even in an empty list, so that case reports the unknown tag.
        found = release_selection::find_release_by_name(releases, *tag);
        if (!found) {
            return fail("No Varneth release is tagged {}.", *tag);
        }
    } else {
        if (releases.empty()) {
            return fail("No release is published yet.");
        }
        // Nothing is sorted here: the list must arrive newest first.
        found = &releases.front();
    }
    return ReleaseNotes{found->tag, found->title, found->notes, found->date};
}

Result<ReleaseNotes> release_notes(code_host_cache::GithubCache const& cache, std::optional<std::string_view> tag) {
    auto releases = TRY(release_selection::fetch_game_releases(cache));
    return notes_of_release(releases, tag);
}

}  // namespace varneth::release_notes
