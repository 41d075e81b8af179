// When Home's invite-code entry may join a friend.
#include "friends/invite_code.hpp"
#include "game/versions/prepared_data.hpp"
#include "window/home/home.hpp"
#include "window/launcher/text_fields.hpp"

namespace varneth::home {

bool invite_join_enabled(Launcher const& launcher, std::string_view version) {
    auto decoded = friends::decode_invite(launcher.text_fields.read().text(launcher::k_invite_code_field));
    if (std::holds_alternative<friends::InviteError>(decoded)) return false;
    auto const* entry = selected_entry(launcher);
    // A selected Java entry turns the join off, and so does an empty version, which therefore
    // never reaches the cached lookup in the last line.
    if (!entry || entry->java || version.empty()) return false;
    if (launcher.playing.running_game() || launcher.playing.starting_instance || launcher.playing.launching() || launcher.playing.preparing()) return false;
    // The settings flag is tested first, so the version's cached resources are looked up only once
    // the instance versions have been migrated.
    return launcher.shared.settings.instance_versions_migrated && versions::cached_version_resources(version);
}

}  // namespace varneth::home
