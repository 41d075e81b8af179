// The rules that move the two version fields of `settings::Settings`: `selected`, the tag to
// play, and `following`, the tag whose channel the user keeps up with. When the user
// follows a channel, newly installed versions of it take over the selection; when not,
// the selection stays put. Nothing here writes the file; callers save.
//
// Tag lists keep the installed list's order, newest first: Nightlies by date, then
// releases by precedence, then other names. "The first Nightly" of a list is the one
// with the latest date.
//
// Thread rule: pure functions over the caller's values.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "game/versions/version_tags.hpp"
#include "services/settings/settings.hpp"

namespace varneth::versions {

enum class FollowDecision : std::uint8_t {
    SelectWithoutFollowing = 0,
    SelectAndFollow = 1,
    Leave = 2,
};

// Whether a selection is the newest of its channel in a list: no selection is; a
// Nightly when it is the list's first Nightly (or the list has none); an imported,
// developer, native or snapshot build never; any other when it is the list's highest
// stable tag (or the list has none).
bool is_newest_of_channel(std::optional<std::string_view> selected,
                          std::span<std::string const> list);

// What an install of `tag` does to the selection. `earlier` is what was installed
// before it, `installed` everything now; `instance_uses` is unset for an update, else
// whether an instance stays on exactly this tag.
FollowDecision follow_decision(settings::Settings const& settings, std::string_view tag,
                               std::span<std::string const> earlier,
                               std::span<std::string const> installed, bool only_if_newest,
                               std::optional<bool> instance_uses);

// Applies `follow_decision`; true when the settings changed.
bool choose_version(settings::Settings& settings, std::string_view tag, std::span<std::string const> earlier,
                    std::span<std::string const> installed, bool only_if_newest,
                    std::optional<bool> instance_uses);

// Keeps an installed selection; otherwise selects and follows the default version.
void select_default_version(settings::Settings& settings, std::span<std::string const> installed,
                            versions::FollowNightlies follow);

// A settings file from before `following` existed: follow the selection when it is the
// list's first Nightly.
void migrate_following(settings::Settings& settings, std::span<std::string const> list);

// The settings loader's step for such a file (`settings::set_following_migration`):
// `migrate_following` when the selection is a Nightly, against `installed` or, unset,
// the installed versions.
void migrate_loaded_following(settings::Settings& settings, std::optional<std::span<std::string const>> installed);

// Copies `selected` and `following`, unset as unset.
void copy_version_choice(settings::Settings& destination, settings::Settings const& source);

}  // namespace varneth::versions
