// When Home's invite-code entry may join a friend.
#include "friends/invite_code.hpp"
#include "game/versions/prepared_data.hpp"
#include "window/home/home/home.hpp"

namespace varneth::home {

bool invite_join_enabled(std::string_view code, Shared const& shared, play_flow::Play const& playing,
                         std::string_view version) {
    auto decoded = friends::decode_invite(code);
    if (std::holds_alternative<friends::InviteError>(decoded)) return false;
    // Without a version to check, Play itself says why the instance can't join now.
    if (version.empty()) return true;
    if (playing.running_game()) return false;
    if (playing.starting_instance() || playing.launching() || playing.preparing()) return false;
    return shared.settings.instance_versions_migrated && versions::cached_version_resources(version);
}

}  // namespace varneth::home
