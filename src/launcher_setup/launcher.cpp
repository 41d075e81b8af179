/*
 * Holds the launcher's state and the actions on it: start-up, switching pages, saving settings and
 * answering the data collection question. create_launcher fills the state in a fixed order and
 * then has a timer call handle_messages. Work on other threads never touches the state; it sends a
 * message that handle_messages picks up on its next run. A benchmark, when asked for, is driven
 * from the same timer.
 */
#include "launcher_setup/launcher.hpp"

#include <thread>

#include "backend/release_selection/release_selection.hpp"
#include "base/env.hpp"
#include "base/text.hpp"
#include "data_location/data_location.hpp"
#include "data_location/paths.hpp"
#include "github_mods/github_cache.hpp"
#include "glass_toast/toast.hpp"
#include "i18n/i18n.hpp"
#include "instances/versions.hpp"
#include "relocation/notices.hpp"
#include "settings/settings_file.hpp"

namespace varneth::launcher_setup {

namespace {

// The pages the navigation shows, which the benchmark's warm-up walks through.
constexpr std::uint8_t k_navigation_pages[] = {Home, Versions, Mods, Servers};

Result<void> save_with_lock(settings::Settings const& values) {
    // The lock has to stay a named local so that it is held until the save has returned.
    auto lock = TRY(settings::lock_settings());
    return settings::save_settings(values);
}

// The notices of a data move or an unusable data folder, as the settings page shows them.
void read_move_notices(Launcher& launcher) {
    launcher.move_error = relocation::move_error_message();
    launcher.move_done = relocation::move_done_message();
}

}  // namespace

// Nothing means the value names no page of its own, and the caller then chooses. The tab names of
// the home page end up here too: "worlds" gives nothing here but tab 2 in home_tab_of, so the
// launcher opens Home on that tab.
std::optional<std::uint8_t> start_page_of(std::optional<std::string> const& value, bool cosmetics_enabled) {
    if (!value) return std::nullopt;
    auto const& v = *value;
    if (v == "versions") return Versions;
    if (v == "mods" || v == "shaders" || v == "modpacks" || v == "datapacks" || v == "resourcepacks") return Mods;
    if (v == "servers") return Servers;
    if (v == "wardrobe") return cosmetics_enabled ? std::optional<std::uint8_t>(Wardrobe) : std::nullopt;
    if (v == "settings") return SettingsPage;
    return std::nullopt;
}

std::uint8_t home_tab_of(std::optional<std::string> const& value) {
    if (!value) return 0;
    auto const& v = *value;
    if (v == "instance-mods" || v.starts_with("mod-")) return 1;
    if (v == "worlds") return 2;
    if (v == "multiplayer") return 3;
    if (v == "packs") return 4;
    if (v == "shader-packs") return 5;
    if (v == "screenshots") return 6;
    if (v == "console") return 7;
    return 0;
}

// Compared in lower case, unlike the page and home tab values, so "Launch Commands" also gives 3.
// An unknown value gives the first tab.
std::uint8_t sheet_tab_of(std::optional<std::string> const& value) {
    if (!value) return 0;
    std::string v = base::ascii_lower(*value);
    if (v == "installation") return 1;
    if (v == "launch") return 2;
    if (v == "launch commands") return 3;
    if (v == "storage") return 4;
    return 0;
}

// Nothing is saved while the instance versions are still to be migrated: a failed migration
// returns false with its message kept in migration_error, and the next call tries again.
bool Launcher::persist_settings() {
    if (!settings.instance_versions_migrated) {
        if (auto migrated = instances::migrate_instance_versions(); !migrated) {
            migration_error = migrated.error();
            context.redraw();
            return false;
        }
        auto stored = settings::load_settings();
        // These two are taken from disk after the migration, as saving the older values in memory
        // would overwrite the stored ones.
        settings.selected = stored.selected;
        settings.following = stored.following;
        settings.instance_versions_migrated = true;
    }
    auto saved = context.save_settings ? context.save_settings(settings) : save_with_lock(settings);
    if (saved) {
        migration_error.reset();
    } else {
        migration_error = saved.error();
    }
    context.redraw();
    return saved.has_value();
}

void Launcher::switch_page(std::uint8_t to) {
    if (to != page) {
        content_scroll = ui::ScrollHandle();
        // Remembers the page the settings were opened from. Switching to the page already shown
        // keeps the scroll position but still counts as a switch.
        if (to == SettingsPage && page != SettingsPage) page_under_settings = page;
        page = to;
    }
    ++page_switches;
    context.redraw();
}

// When storing fails, the earlier consent stays in force and the error is shown. The preview
// closes and the ping notice counts as seen in either case.
void Launcher::answer_data_collection(telemetry::Choices choices) {
    auto stored = telemetry::store_choices(data_location::varneth_home(), choices);
    if (!stored) {
        data_collection.error = i18n::tr_with("Could not save your choice: {error}", {{"error", stored.error()}});
    } else {
        data_collection.consent = *stored;
        data_collection.working = stored->choices;
        data_collection.error.reset();
    }
    data_collection.preview = false;
    if (!settings.ping_notice_seen) {
        settings.ping_notice_seen = true;
        persist_settings();
    }
    context.redraw();
}

void Launcher::fetch_releases() {
    // Set before the thread starts, because handle_messages measures the fetch time from it.
    release_requested_at = std::chrono::steady_clock::now();
    try {
        // The thread gets its own copy of the sender and nothing of the launcher, so it can safely
        // outlast it once detached.
        std::thread([sender = sender()] {
            auto releases = backend::release_selection::fetch_game_releases(github_mods::GithubCache::standard());
            ReleaseListAnswer answer;
            answer.ok = releases.has_value();
            if (releases) {
                answer.count = releases->size();
            } else {
                answer.error = releases.error();
            }
            sender.send(std::move(answer));
        }).detach();
    } catch (std::system_error const&) {
        std::fputs("failed to spawn thread\n", stderr);
        std::abort();
    }
}

void Launcher::handle_messages() {
    perf::tick(perf);
    for (auto& message : messages->drain()) {
        if (auto* releases = std::get_if<ReleaseListAnswer>(&message)) {
            // 1 stands for a list that arrived and 2 for a failed fetch; only a successful one is
            // timed.
            release_list_state = releases->ok ? 1 : 2;
            if (releases->ok && release_requested_at) perf::record_elapsed(perf, "launcher.release_list_ms", *release_requested_at);
            context.redraw();
        }
    }
    if (bench_run) {
        auto step = perf::bench_tick(*bench_run, perf);
        switch (step.kind) {
            case perf::BenchStep::WarmUp:
                // The frame number wraps around the four pages, so frame 5 shows index 1,
                // Versions.
                switch_page(k_navigation_pages[step.frame % std::size(k_navigation_pages)]);
                break;
            case perf::BenchStep::StartScrolling: switch_page(Versions); break;
            case perf::BenchStep::Finished:
                perf::save(perf);
                // With the run cleared, a timer call that still arrives before the program ends
                // does not step the benchmark again.
                bench_run.reset();
                context.quit();
                break;
            case perf::BenchStep::Nothing: break;
        }
    }
}

ui::Entity<Launcher> create_launcher(LauncherContext context) {
    auto entity = ui::Entity<Launcher>::make();
    entity.update([&](Launcher& launcher) {
        launcher.context = std::move(context);
        // Empty callbacks are replaced here so that the other methods can call redraw and quit
        // without checking.
        if (!launcher.context.redraw) launcher.context.redraw = [] {};
        if (!launcher.context.quit) launcher.context.quit = [] {};
        std::optional<std::string> migration;
        // Runs before the settings are loaded, so that they are read as the migration left them.
        if (auto migrated = instances::migrate_instance_versions(); !migrated) migration = migrated.error();
        launcher.migration_error = migration;
        launcher.settings = settings::load_settings();
        // The loaded flag is overruled after a failure, which makes persist_settings migrate again
        // before it saves.
        if (migration) launcher.settings.instance_versions_migrated = false;
        i18n::set_language(settings::effective_language(launcher.settings));
        launcher.palette = palette::build_palette(launcher.settings, palette::WindowAppearance::Unknown);
        auto start_value = base::env_raw("VARNETH_LAUNCHER_PAGE");
        auto start_page = start_page_of(start_value, false);
        read_move_notices(launcher);
        if (launcher.settings.skip_opening) {
            launcher.reveal = Reveal::Done;
        } else {
            launcher.splash_focus = ui::FocusHandle::make();
        }
        launcher.data_collection.consent = telemetry::read_consent(data_location::varneth_home());
        launcher.data_collection.working = launcher.data_collection.consent.choices;
        launcher.perf = perf::new_recorder("session", data_location::launcher_home());
        launcher.home_tab = home_tab_of(start_value);
        launcher.sheet_tab = sheet_tab_of(base::env_raw("VARNETH_LAUNCHER_SHEET"));
        if (auto bench = base::env_raw("VARNETH_LAUNCHER_BENCH")) launcher.bench_run = perf::BenchRun{.output = *bench};
        launcher.page = start_page.value_or(launcher.move_error ? SettingsPage : Home);
        // A notice about the data folder wins even over a start page given in the environment,
        // since the settings page is where it is shown.
        if (launcher.move_error || launcher.move_done) launcher.page = SettingsPage;
        launcher.sign_in_open = start_value == "sign-in";
        if (launcher.context.start_workers) launcher.fetch_releases();
    });
    if (auto* tasks = entity.read().context.tasks) {
        // The timer holds only a weak handle, so it doesn't keep the launcher alive; the callback
        // returns false once the launcher is gone.
        tasks->post_every(std::chrono::milliseconds(80), [weak = entity.downgrade()] {
            return weak.update([](Launcher& launcher) { launcher.handle_messages(); }).has_value();
        });
    }
    return entity;
}

}  // namespace varneth::launcher_setup
