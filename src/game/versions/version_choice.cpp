/*
 * Decides whether an installed tag takes over the player's selection, and keeps `selected` and
 * `following` in step with that decision. `choose_version` asks `follow_decision`, which compares
 * the selection with the lists partly through `is_newest_of_channel`, and then writes both fields.
 * The first match or front entry of a list is taken as the newest, so callers must pass lists
 * newest first. Settings are changed only in memory; `migrate_loaded_following` alone asks for the
 * installed versions itself, when it gets no list.
 */
#include "game/versions/version_choice.hpp"

#include <algorithm>

#include "game/versions/installed_versions.hpp"

namespace varneth::versions {

namespace {

bool is_nightly(std::string_view tag) {
    return versions::nightly_date(tag).has_value();
}

// The returned view points into the list's own string, so it is good only while the list lives
// unchanged.
std::optional<std::string_view> first_where(std::span<std::string const> list,
                                            bool (*passes)(std::string_view)) {
    auto at =
        std::find_if(list.begin(), list.end(), [&](std::string const& tag) { return passes(tag); });
    return at == list.end() ? std::nullopt : std::optional<std::string_view>(*at);
}

bool contains(std::span<std::string const> list, std::string_view tag) {
    return std::find(list.begin(), list.end(), tag) != list.end();
}

}  // namespace

// The kinds that belong to no channel have to be ruled out before the release comparison: with a
// list that holds no release, that last step answers true for whatever reaches it, so
// "imported-v2" against an empty list would count as newest.
bool is_newest_of_channel(std::optional<std::string_view> selected,
                          std::span<std::string const> list) {
    if (!selected) {
        return true;
    }
    if (is_nightly(*selected)) {
        auto first = first_where(list, is_nightly);
        return !first || *first == *selected;
    }
    if (selected->size() >= 9 && selected->starts_with("imported-")) {
        return false;
    }
    if (selected->starts_with("native-") || is_developer_version(*selected) ||
        versions::release_channel_of_tag(*selected) == versions::ReleaseKind::Snapshot) {
        return false;
    }
    // With "v1.2.0", "v1.1.0" in the list, a selected "v1.1.0" meets "v1.2.0" first and is not the
    // newest. With only Nightlies listed there is nothing to compare with, and it is.
    auto first = first_where(list, versions::is_release_tag);
    return !first || *first == *selected;
}

FollowDecision follow_decision(settings::Settings const& settings, std::string_view tag,
                               std::span<std::string const> earlier,
                               std::span<std::string const> installed, bool only_if_newest,
                               std::optional<bool> instance_uses) {
    // Two unset fields don't count as following.
    bool same =
        settings.selected && settings.following && *settings.selected == *settings.following;
    // Looks at the whole list, not one channel: a release installed behind a Nightly is not at the
    // front.
    bool newest_installed = !installed.empty() && installed.front() == tag;
    bool selected_installed = settings.selected && contains(installed, *settings.selected);
    // An installed selection is held as soon as `instance_uses` has a value, be it true or false.
    bool held = selected_installed && instance_uses.has_value();
    bool ok = true;
    if (only_if_newest) {
        auto selected =
            settings.selected ? std::optional<std::string_view>(*settings.selected) : std::nullopt;
        // Compares with `earlier` because `installed` already holds the new tag, beside which the
        // old selection would no longer be newest. A followed selection passes without that test:
        // following v1.2.0 with v1.2.1 also installed still moves to v1.3.0.
        ok = (same && newest_installed) || is_newest_of_channel(selected, earlier);
        if (!held) {
            return ok ? FollowDecision::SelectAndFollow : FollowDecision::Leave;
        }
    } else if (!held) {
        // Reached when nothing installed is held. An unset `instance_uses` means a tag picked for
        // itself, which ends following.
        return instance_uses ? FollowDecision::SelectAndFollow
                             : FollowDecision::SelectWithoutFollowing;
    }
    // A held selection moves only from a followed tag to a newer Nightly at the front of the list;
    // a release never displaces it. `same` also ensures that `selected` is set before it is read
    // here.
    bool moves = instance_uses == true && same && newest_installed && *settings.selected != tag &&
                 is_nightly(tag) && ok;
    return moves ? FollowDecision::SelectAndFollow : FollowDecision::Leave;
}

bool choose_version(settings::Settings& settings, std::string_view tag, std::span<std::string const> earlier,
                    std::span<std::string const> installed, bool only_if_newest,
                    std::optional<bool> instance_uses) {
    auto decision =
        follow_decision(settings, tag, earlier, installed, only_if_newest, instance_uses);
    if (decision == FollowDecision::Leave) {
        return false;
    }
    settings.selected = std::string(tag);
    if (decision == FollowDecision::SelectAndFollow) {
        settings.following = std::string(tag);
    } else {
        // A leftover followed tag would differ from the selection; unset, it states plainly that
        // no channel is followed.
        settings.following.reset();
    }
    return true;
}

void select_default_version(settings::Settings& settings, std::span<std::string const> installed,
                            versions::FollowNightlies follow) {
    // Returns before `following` is touched, so an installed selection that isn't followed stays
    // that way.
    if (settings.selected && contains(installed, *settings.selected)) {
        return;
    }
    auto selected =
        settings.selected ? std::optional<std::string_view>(*settings.selected) : std::nullopt;
    settings.selected = versions::default_version_tag(follow, installed, selected);
    settings.following = settings.selected;
}

void migrate_following(settings::Settings& settings, std::span<std::string const> list) {
    auto first = first_where(list, is_nightly);
    // A `following` that is already set is kept, even when it names another tag than the
    // selection.
    if (!first || settings.following || !settings.selected || *settings.selected != *first) {
        return;
    }
    settings.following = settings.selected;
}

void migrate_loaded_following(settings::Settings& settings, std::optional<std::span<std::string const>> installed) {
    // Tested first so that the installed versions are looked up only when the migration could
    // apply.
    if (!settings.selected || !is_nightly(*settings.selected)) {
        return;
    }
    // A list that is given but empty is used as it is; only an unset one leads to the lookup.
    if (installed) {
        migrate_following(settings, *installed);
    } else {
        migrate_following(settings, installed_versions());
    }
}

void copy_version_choice(settings::Settings& destination, settings::Settings const& source) {
    destination.selected = source.selected;
    destination.following = source.following;
}

}  // namespace varneth::versions
