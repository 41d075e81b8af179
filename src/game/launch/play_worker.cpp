#include "game/launch/play_worker.hpp"

#include <fmt/core.h>

#include "services/account/token_store.hpp"
#include "game/launch/game_environment.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::launch {

namespace {

void trace(std::string_view phrase) {
    fmt::print(stderr, "Varneth: Play: {}\u2026\n", phrase);
}

void announce(PlayMessages& messages, std::string_view title, std::string_view phrase) {
    auto text = std::string(i18n::tr(title));
    trace(phrase);
    messages.play_progress(text);
}

}  // namespace

PlayServices default_play_services() {
    PlayServices services;
    // FIXME: the version's data is readied here once preparation lands; until then a
    // version plays with the data its install left.
    services.prepare_version_data = [](std::string const&) {};
    // FIXME: registry mods are updated here once the mod browser lands; until then the
    // step updates nothing.
    services.auto_update_instance_mods = [](instances::Instance const&, bool,
                                            std::function<void(std::string const&)> const&) {
        return std::vector<std::string>{};
    };
    services.developer_offline_game = [](std::string const& version) { return developer_offline_game(version); };
    services.launch_session = [] {
        return account::launch_session(*account::token_store().store, std::nullopt,
                                       account::default_sign_in_services());
    };
    return services;
}

void play_worker(PlayJob job, PlayServices const& services, PlayMessages& messages) {
    announce(messages, "Checking the game's assets…", "checking the game's assets");
    if (services.prepare_version_data) {
        services.prepare_version_data(job.version);
    }
    if (job.instance && services.auto_update_instance_mods) {
        announce(messages, "Updating registry mods…", "updating registry mods");
        std::string last;
        auto progress = [&](std::string const& project) {
            if (project == last) {
                return;
            }
            last = project;
            trace("updating " + project);
            messages.play_progress(i18n::tr_with("Updating registry mods: {project}", {{"project", project}}));
        };
        auto updates = services.auto_update_instance_mods(*job.instance, job.auto_update, progress);
        if (!updates.empty()) {
            messages.auto_updated(updates);
        }
    }
    announce(messages, "Reading the sign-in…", "reading the sign-in");
    PlayReady outcome = NoSession{};
    if (!services.developer_offline_game || !services.developer_offline_game(job.version)) {
        auto session = services.launch_session();
        if (session) {
            outcome = std::move(*session);
        } else {
            outcome = session.error();
        }
    }
    announce(messages, "Starting the game…", "starting the game");
    messages.play_ready(std::move(outcome));
}

}  // namespace varneth::launch
