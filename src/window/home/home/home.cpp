/*
 * Works out from the shared records what the Home page shows and acts on: the selected instance,
 * the version it would play, the release to offer, and short texts drawn from release notes. The
 * selection goes in steps: the saved id leads to an entry, the entry to a version tag, and the tag
 * counts only when it is installed. The update offer starts from the same entry and then turns to
 * the release list. None of this changes the records. Entry pointers lead into the instance list,
 * so they must not be kept across a change to it.
 */
#include "window/home/home/home.hpp"

#include <algorithm>
#include <unordered_map>

#include "base/text.hpp"
#include "base/unicode.hpp"
#include "runs/launch/game_environment.hpp"
#include "game/instances/installed_version.hpp"
#include "game/patch_notes/patch_notes.hpp"
#include "game/release_selection/offered.hpp"
#include "game/version_store/version_store.hpp"
#include "game/versions/version_tags.hpp"

namespace varneth::home {

namespace {

bool listed(std::span<std::string const> tags, std::string_view tag) {
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

// Lets a tag through only when it is installed, so callers get none instead of a version that
// isn't there.
std::optional<std::string> installed_entry(Shared const& shared, std::optional<std::string> const& tag) {
    if (!tag || !listed(shared.installed_versions, *tag)) return std::nullopt;
    return tag;
}

// The view points into the settings' own string, so it is for use within one call and not for
// keeping.
std::optional<std::string_view> selected_tag(Shared const& shared) {
    if (!shared.settings.selected) return std::nullopt;
    return std::string_view(*shared.settings.selected);
}

// Trailing " (...#...)" parts, one after another: "Faster chunks (#12) (#15)" is
// "Faster chunks".
std::string without_issue_references(std::string change) {
    while (change.ends_with(')')) {
        auto open = change.rfind(" (");
        // The "#" is looked for only from the last " (" on, so "Smoother water (again)" keeps its
        // ending, and so does a part before it.
        if (open == std::string::npos || change.find('#', open) == std::string::npos) break;
        change.erase(open);
        change = std::string(base::trim_white_space(change));
    }
    return change;
}

}  // namespace

Instance const* find_instance_entry(std::span<Instance const> entries, std::string_view id) {
    auto found = std::find_if(entries.begin(), entries.end(), [&](Instance const& entry) { return entry.id == id; });
    return found == entries.end() ? nullptr : &*found;
}

// Without a saved id the main instance is looked for, and an id that matches no entry falls back
// to the first one. The result is null only when there are no instances, which callers have to
// check.
Instance const* selected_entry(Shared const& shared) {
    auto id = shared.settings.instance.value_or(std::string(instances::k_main_id));
    if (auto const* found = find_instance_entry(shared.instances, id)) return found;
    return shared.instances.empty() ? nullptr : &shared.instances.front();
}

std::optional<std::string> version_for_instance(Shared const& shared, Instance const& entry) {
    return installed_entry(shared, instances::instance_version_tag(entry, shared.installed_versions, selected_tag(shared)));
}

// A Java entry, or no entry at all, gets the default version, chosen from the installed ones with
// nightlies included. Both ways end in the installed check, so a returned tag is always in
// `installed_versions`.
std::optional<std::string> selected_version(Shared const& shared) {
    auto const* entry = selected_entry(shared);
    if (entry && !entry->java) return version_for_instance(shared, *entry);
    return installed_entry(shared, versions::default_version_tag(versions::FollowNightlies::Yes,
                                                                 shared.installed_versions, selected_tag(shared)));
}

// True only for an instance that isn't Java, whose version is installed and counts as a
// developer's offline game.
bool resolve_play_target(Shared const& shared) {
    auto const* entry = selected_entry(shared);
    if (entry && entry->java) return false;
    auto version = selected_version(shared);
    return version && launch::developer_offline_game(*version);
}

// Offers the newest suitable release unless it is installed or equals `update_candidate`.
// `update_offer` passes the failed update there, so the same release isn't offered again after
// failing; if its title or asset has changed since, it is.
std::optional<ReleaseRecord> release_offer(std::span<ReleaseRecord const> releases,
                                           std::span<std::string const> installed,
                                           std::optional<ReleaseRecord> const& update_candidate) {
    auto recommended = release_selection::latest_offered_release(releases);
    if (!recommended || listed(installed, recommended->tag)) return std::nullopt;
    if (update_candidate && update_candidate->tag == recommended->tag && update_candidate->title == recommended->title &&
        update_candidate->asset == recommended->asset) {
        return std::nullopt;
    }
    return recommended;
}

// An offer is for an instance that follows releases: one on nightlies, with a version of its own
// or of the Java kind gets none. The version in use must be present and the release list loaded,
// since an unfinished list can't tell which release is the latest.
std::optional<ReleaseRecord> update_offer(Shared const& shared, home_state::VersionsPage const& versions_page,
                                          operation_queue::OperationQueue const& operations, bool version_present) {
    auto const* entry = selected_entry(shared);
    if (!entry || entry->channel == instances::Channel::Nightly || entry->version || !version_present || entry->java ||
        versions_page.release_list_state != home_state::ReleaseList::Loaded) {
        return std::nullopt;
    }
    return release_offer(shared.releases, shared.installed_versions, operations.failed_update());
}

std::optional<std::string> stats_page_link(std::string_view website) {
    auto text = base::trim_white_space(website);
    while (text.ends_with('/')) text.remove_suffix(1);
    // Checked after the slashes are gone, so an address with nothing behind its scheme has lost
    // them too and fails here.
    if (text.empty() || !text.starts_with("https://")) return std::nullopt;
    return std::string(text) + "/stats";
}

// Reads the notes line by line into titled sections of changes. The result is the players' section
// alone if there is one, else the sections that have changes, else the empty state.
ReleaseNotesSummary release_notes_summary(std::string_view notes) {
    std::vector<NotesSection> sections;
    std::size_t start = 0;
    // The last line sets `start` past the size, which ends the loop. After a final newline one
    // more empty line is read, and the length check skips it.
    while (start <= notes.size()) {
        auto end = notes.find('\n', start);
        if (end == std::string_view::npos) end = notes.size();
        auto line = notes.substr(start, end - start);
        start = end + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);
        line = base::trim_white_space(line);
        if (line.starts_with("### ")) {
            sections.push_back({std::string(base::trim_white_space(line.substr(4))), {}});
            continue;
        }
        // Everything from the first such line on is left out, even sections that follow it.
        if (line.starts_with("Your launcher updates itself") || line == "---") break;
        if (line.size() < 2) continue;
        // The Contributors heading is still added as a section, so that its names aren't taken for
        // changes of the section before it. The filter below then removes it.
        if (line.starts_with("- ") && !sections.empty() && sections.back().title != "Contributors") {
            sections.back().changes.push_back(
                without_issue_references(std::string(base::trim_white_space(line.substr(2)))));
        }
    }
    std::erase_if(sections, [](NotesSection const& s) { return s.title == "Contributors" || s.changes.empty(); });
    for (auto& section : sections) {
        // Wins wherever it stands among the sections and in any ASCII case. Empty sections are
        // already gone, so a bare heading doesn't hide the others.
        if (base::ascii_lower(section.title) == "for players") return ForPlayers{std::move(section.changes)};
    }
    if (sections.empty()) return std::monostate{};
    return sections;
}

std::shared_ptr<ReleaseNotesSummary const> kept_release_notes_summary(std::string_view notes) {
    // With this hash and `std::equal_to<>` the map can be searched by the view itself, without
    // copying the whole notes into a string for each lookup.
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    // Notes change only with a new release list; a bound keeps old lists from piling up.
    thread_local std::unordered_map<std::string, std::shared_ptr<ReleaseNotesSummary const>, Hash, std::equal_to<>> kept;
    if (auto found = kept.find(notes); found != kept.end()) return found->second;
    // Empties the whole map, not just the oldest entry. Summaries still in use live on through
    // their shared pointers.
    if (kept.size() >= 256) kept.clear();
    auto summary = std::make_shared<ReleaseNotesSummary const>(release_notes_summary(notes));
    kept.emplace(std::string(notes), summary);
    return summary;
}

// The first rendered line of at least 25 bytes that isn't a rule, cut to 140 characters, or none
// when no line is long enough.
std::optional<std::string> release_headline(std::string_view notes) {
    constexpr std::size_t k_longest = 140;
    // The Home page asks every frame; the notes change only with a new release list.
    thread_local std::optional<std::pair<std::string, std::optional<std::string>>> kept;
    // Only the last notes are kept, so asking for two texts in turn renders each one anew. A
    // missing headline is remembered as well.
    if (kept && kept->first == notes) return kept->second;
    // The rendered lines, as the release's notes read in plain text: no Markdown markup.
    auto rendered = patch_notes::render_patch_notes(notes);
    std::optional<std::string> headline;
    std::string_view lines = rendered;
    while (!lines.empty()) {
        auto end = lines.find('\n');
        auto line = base::trim_white_space(lines.substr(0, end));
        lines = end == std::string_view::npos ? std::string_view() : lines.substr(end + 1);
        if (line.size() < 25 || line.starts_with("---")) continue;
        // The length counts the list markers; the line shown goes without them.
        while (line.starts_with("- ")) line.remove_prefix(2);
        // Cut between characters, never inside one.
        std::size_t at = 0;
        // `count` goes by characters and `at` by bytes, so accented text gets the same length as
        // plain text.
        for (std::size_t count = 0; count < k_longest && at < line.size(); ++count) {
            (void)base::unicode::next_code_point(line, at);
        }
        // A line of exactly 140 characters has been walked to its end and stays whole; one of 141
        // becomes its first 140 and an ellipsis.
        headline = at >= line.size() ? std::string(line) : std::string(line.substr(0, at)) + "\u2026";
        break;
    }
    kept = std::pair(std::string(notes), headline);
    return headline;
}

}  // namespace varneth::home
