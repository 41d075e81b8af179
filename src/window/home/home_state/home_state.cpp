/*
 * Finds and sums the measured folder sizes of installed versions, and keeps the open sections of
 * each release as sets of tags. The size lookups go by the caller's installed list as well as the
 * measured pairs, so a size left over from a removed version isn't counted.
 */
#include "window/home/home_state/home_state.hpp"

#include <algorithm>

namespace varneth::home_state {

std::optional<std::uint64_t> installed_size_of(VersionsPage const& page, std::span<std::string const> installed,
                                               std::string_view tag) {
    if (std::find(installed.begin(), installed.end(), tag) == installed.end()) return std::nullopt;
    for (auto const& [name, bytes] : page.version_sizes) {
        if (name == tag) return bytes;
    }
    return std::nullopt;
}

std::uint64_t installed_total(VersionsPage const& page, std::span<std::string const> installed) {
    std::uint64_t total = 0;
    // A tag without a measurement adds 0, so the total can be too low until sizes arrive.
    for (auto const& tag : installed) total += installed_size_of(page, installed, tag).value_or(0);
    return total;
}

bool take_version_sizes(VersionsPage& page, std::vector<std::string> const& tags,
                        std::vector<std::pair<std::string, std::uint64_t>> sizes) {
    // Order counts too: an answer for {"a", "b"} is dropped once {"b", "a"} was asked.
    if (tags != page.sized_tags) return false;
    page.version_sizes = std::move(sizes);
    return true;
}

bool whats_new_is_open(VersionsPage const& page, std::string const& tag, bool by_default) {
    if (!page.whats_new_open) return by_default;
    return page.whats_new_open->contains(tag);
}

void toggle_whats_new(VersionsPage& page, std::optional<std::string> const& newest, std::string const& tag) {
    if (!page.whats_new_open) {
        page.whats_new_open.emplace();
        // With v2 newest, a click on v2 inserts it here and the erase below closes it; a click on
        // v1 leaves the set empty, so v1 opens alone.
        if (newest == tag) page.whats_new_open->insert(tag);
    }
    if (!page.whats_new_open->erase(tag)) page.whats_new_open->insert(tag);
}

void toggle_technical_details(VersionsPage& page, std::string const& tag) {
    if (!page.technical_open.erase(tag)) page.technical_open.insert(tag);
}

void toggle_patch_notes(VersionsPage& page, std::string const& tag) {
    if (!page.patch_notes_open.erase(tag)) page.patch_notes_open.insert(tag);
}

}  // namespace varneth::home_state
