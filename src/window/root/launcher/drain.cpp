// `Launcher::handle_messages`: the drain of the channels, in a fixed order, with the
// periodic steps that hang off it, and one redraw when anything changed; and
// `Launcher::next_drain_due`, when those steps want the drain again.
#include <chrono>
#include <tuple>
#include <type_traits>

#include "cosmetic_items/game_side.hpp"
#include "game/versions/installed_versions.hpp"
#include "game/versions/prepared_data.hpp"
#include "window/chrome/glass_toast/toast.hpp"
#include "window/root/launcher/handlers.hpp"
#include "window/root/launcher/launcher.hpp"
#include "window/root/launcher/official_server.hpp"
#include "window/root/launcher/storage_jobs.hpp"

namespace varneth::launcher {

namespace {

// The pages the navigation shows, which the benchmark's warm-up walks through; the
// wardrobe among them only while cosmetics are on.
constexpr Page k_navigation_pages[] = {Page::Home, Page::Versions, Page::Mods, Page::Servers};
constexpr Page k_navigation_pages_with_wardrobe[] = {Page::Home, Page::Versions, Page::Mods, Page::Servers, Page::Wardrobe};

Page navigation_page(std::uint64_t frame) {
    if (cosmetic_items::cosmetics_enabled()) {
        return k_navigation_pages_with_wardrobe[frame % std::size(k_navigation_pages_with_wardrobe)];
    }
    return k_navigation_pages[frame % std::size(k_navigation_pages)];
}

// The release list is checked again once this much has passed since the last check.
constexpr auto k_release_recheck = std::chrono::seconds(1800);

void apply_head_picture(Launcher& launcher, PlayerHeadLoaded& head) {
    // An answer for a skin the account no longer has is dropped.
    auto found = launcher.caches.profile_heads.find(head.account);
    if (found == launcher.caches.profile_heads.end() || found->second.skin != head.skin) return;
    auto& entry = found->second;
    entry.pending = false;
    if (entry.head != head.picture.head) entry.pictures.clear();
    entry.head = head.picture.head;
    entry.retry_at.reset();
    if (head.picture.download_failed) entry.retry_at = std::chrono::steady_clock::now() + k_head_retry;
}

template <class T, class... Kinds>
constexpr bool is_one_of = (std::is_same_v<T, Kinds> || ...);
// False for every kind; a kind reaches it only when no branch above takes it.
template <class T>
constexpr bool k_unhandled = false;

// Applies one message; false when it left everything the window shows as it was, so
// that no frame is drawn for it.
bool apply(Launcher& launcher, LauncherMessage& message) {
    bool shown = true;
    std::visit(
        [&](auto& kind) {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (is_one_of<Kind, PlayStep, PlayReady, ProfileApplied, GameStarted, GameOutput, GameProgress>) {
                handle_play_message(launcher, kind);
            } else if constexpr (is_one_of<Kind, ReleasesFetched, ReleasesCached, UpdatesChecked>) {
                handle_release_message(launcher, kind);
            } else if constexpr (is_one_of<Kind, DownloadProgress, UpdateOfferRefreshed, InstallFinished,
                                           VersionsPruned, VersionRemoved, BuildImported>) {
                handle_install_message(launcher, kind);
            } else if constexpr (is_one_of<Kind, LauncherDownloadProgress, LauncherDownloadFinished>) {
                handle_update_message(launcher, kind);
            } else if constexpr (std::is_same_v<Kind, VersionsRepaired>) {
                versions::forget_prepared_status();
                launcher.shared.installed_versions = versions::installed_versions();
            } else if constexpr (std::is_same_v<Kind, StorageScanned>) {
                handle_storage_message(launcher.settings_state, launcher.jobs, launcher.nav.page_requests, launcher.page_context(), kind);
            } else if constexpr (std::is_same_v<Kind, PlayerHeadLoaded>) {
                apply_head_picture(launcher, kind);
            } else if constexpr (std::is_same_v<Kind, BuildLogRead>) {
                build_log::finish_load(launcher.build_log, std::move(kind.log));
            } else if constexpr (std::is_same_v<Kind, ScreenshotPictureLoaded>) {
                launcher.tabs.update([&](tab_state::TabsState& tabs) {
                    screenshot_viewer::receive_picture(tabs.screenshots, tabs.tab_pictures, std::move(kind));
                });
            } else if constexpr (std::is_same_v<Kind, PaletteResults>) {
                receive_palette_mods(launcher, std::move(kind));
            } else if constexpr (std::is_same_v<Kind, LinksFetched>) {
                // The same links again (the built-in ones when the fetch failed) change
                // nothing drawn but the mods page, which reads its list again.
                shown = !(launcher.shared.links && *launcher.shared.links == kind.links) || launcher.nav.page == Page::Mods;
                // The mods page reads its installed list again with the links in hand.
                launcher.mods.update([&](mods_state::ModsPageState& m) { m.installed_loaded = false; });
                set_official_server(kind.links.official_server);
                launcher.shared.links = std::move(kind.links);
                launcher.own_update.min_launcher_settled = false;
                launcher.require_min_launcher();
            } else if constexpr (std::is_same_v<Kind, PlayerCountFetched>) {
                launcher.home_page.update([&](home_state::HomePage& home) { home.players_now = kind.known ? std::optional(kind.count) : std::nullopt; });
            } else if constexpr (std::is_same_v<Kind, OfficialServerStatusFetched>) {
                launcher.home_page.update([&](home_state::HomePage& home) { home.official_players = kind.known ? std::optional(kind.players) : std::nullopt; });
            } else if constexpr (std::is_same_v<Kind, VersionSizesMeasured>) {
                // A measurement of a list that has changed since is stale.
                launcher.versions_page.update([&](home_state::VersionsPage& versions) {
                    home_state::take_version_sizes(versions, kind.tags, std::move(kind.sizes));
                });
            } else if constexpr (is_one_of<Kind, NativeBuildProgress, NativeBuildFinished>) {
                handle_native_message(launcher, kind);
            } else if constexpr (is_one_of<Kind, JarDownloadRequest, ConfirmRequest, NativeRegistryConsentRequest>) {
                handle_prompt_message(launcher.prompt, launcher.context.redraw, kind);
            } else if constexpr (std::is_same_v<Kind, KeychainNotice>) {
                launcher.account_work.set_keychain_notice(std::move(kind.text));
            } else if constexpr (is_one_of<Kind, AccountJobStep, AccountJobChecked, AccountsChanged>) {
                handle_account_message(launcher.account_parts(), kind);
            } else if constexpr (is_one_of<Kind, ModsResults, ModsInstalledListed, ModsInstallProgress, ModsJobFinished,
                                           InstalledUpdatesChecked, ModsFilterOptions,
                                           ModsProjectLoaded, ResultChecked, ModsPictureLoaded, ModsPictureWanted, ModsPackChecked,
                                           ModsAutoUpdated, ModsIndexTakedowns, PortLogLine, PortFinished, PortsListed,
                                           ImportableInstancesFound, PackRemoved>) {
                auto applied = launcher.mods.update([&](mods_state::ModsPageState& m) { return mods_state::apply(m, mods_context(launcher), std::move(kind), launcher.now()); });
                if (applied.world_datapacks) {
                    launcher.tabs.update([](tab_state::TabsState& tabs) { tab_state::reload_world_datapacks(tabs.worlds); });
                }
                if (applied.side_lists) launcher.caches.side_lists_loaded_at.reset();
            } else {
                static_assert(k_unhandled<Kind>, "every message kind sent to the window has its handler here");
            }
        },
        message);
    return shown;
}

}  // namespace

template <class Message>
std::shared_ptr<Channel<Message>> new_channel() {
    return std::make_shared<Channel<Message>>();
}
template std::shared_ptr<Channel<LauncherMessage>> new_channel();
template std::shared_ptr<Channel<ServersMessage>> new_channel();
template std::shared_ptr<Channel<AuxMessage>> new_channel();
template std::shared_ptr<Channel<SourcesMessage>> new_channel();
template std::shared_ptr<Channel<GithubMessage>> new_channel();
template class Channel<LauncherMessage>;
template class Sender<LauncherMessage>;

template <class Kind>
bool send_launcher_kind(std::weak_ptr<Channel<LauncherMessage>> const& channel, Kind kind) {
    auto locked = channel.lock();
    if (!locked) return false;
    locked->send(LauncherMessage(std::move(kind)));
    return true;
}

namespace {
template <class... Kinds>
constexpr auto every_kind_sender(std::variant<Kinds...> const*) {
    return std::tuple{&send_launcher_kind<Kinds>...};
}
// Naming every kind's send makes the compiler emit them all here, for the files that
// send one (`Sender::send`); `used` keeps it when nothing reads it.
[[gnu::used]] constexpr auto k_every_kind_sender = every_kind_sender(static_cast<LauncherMessage const*>(nullptr));
}  // namespace

// Here, next to the drain of the servers' channel: moving a servers page message
// compiles a constructor for each of its many kinds, which the drain compiles anyway.
servers_page::Post Launcher::servers_sender() const {
    return [sender = Sender<ServersMessage>(channels.servers_receiver)](servers_page::ServerPageMessage message) {
        sender.send(ServersMessage(std::move(message)));
    };
}

void Launcher::handle_messages() {
    bool changed = mods.update([&](mods_state::ModsPageState& state) { return mods_state::reset_check_marks(state, mods_context(*this)); });
    perf::tick(perf);
    if (bench_run) {
        auto step = perf::bench_tick(*bench_run, perf);
        switch (step.kind) {
            case perf::BenchStep::WarmUp:
                switch_page(navigation_page(step.frame));
                changed = true;
                break;
            case perf::BenchStep::StartScrolling:
                switch_page(Page::Versions);
                changed = true;
                break;
            case perf::BenchStep::Finished:
                perf::save(perf);
                bench_run.reset();
                context.quit();
                break;
            case perf::BenchStep::Nothing: break;
        }
    }
    for (auto& message : channels.message_receiver->drain()) {
        changed = apply(*this, message) || changed;
    }
    if (!playing.launching()) playing.forget_step();
    for (auto& message : channels.servers_receiver->drain()) {
        if (auto* page_message = std::get_if<servers_page::ServerPageMessage>(&message)) {
            text_fields.update([&](line_edit::TextFields& fields) {
                servers.update([&](servers_page::ServersPage& page) {
                    servers_page::apply(page, fields, std::move(*page_message), servers_sender());
                });
            });
        }
        changed = true;
    }
    // The servers' status is asked for only while their page shows, one poll at a time.
    if (nav.page == Page::Servers && servers_page::poll_due(servers.read(), now())) {
        servers.update([&](servers_page::ServersPage& state) { servers_page::start_poll(state, now(), servers_sender()); });
    }
    // Tailscale is looked at every 10 seconds while a server's page shows; the blocks look
    // shows its Tailscale panel only on the Overview tab, so only then.
    auto const& page = servers.read();
    bool tailscale_shown = shared.palette.glass || page.server_tab == servers_page::ServerTab::Overview;
    if (nav.page == Page::Servers && page.selected_server && tailscale_shown && servers_page::check_due(page.share, now())) {
        servers.update([&](servers_page::ServersPage& state) {
            servers_page::check_tailscale(state.share, now(), servers_page::tailscale_post(servers_sender()));
        });
    }
    for (auto& message : channels.aux_receiver->drain()) {
        if (auto* updated = std::get_if<AutoUpdatesApplied>(&message)) mods.update([&](mods_state::ModsPageState& state) { mods_state::show_mod_auto_updates(state, updated->updates); });
        if (auto* task = std::get_if<WindowTask>(&message); task && task->apply) task->apply(*this);
        if (auto* task = std::get_if<TabsTask>(&message); task && task->apply) {
            tabs.update(task->apply);
            if (context.redraw) context.redraw();
        }
        changed = true;
    }
    changed = !channels.sources_receiver->drain().empty() || changed;
    for (auto& message : github.channel->drain()) {
        apply_github_message(*this, std::move(message));
        changed = true;
    }
    changed = poll_sign_in(account_parts()) || changed;
    changed = check_records(*this, RecordCheck::Beat) || changed;
    // The render root asks for the toast only when it draws, so a toast posted by a
    // worker, or one whose time ran out, would otherwise wait for an unrelated redraw.
    auto toast = glass_toast::current(now());
    auto toast_now = toast ? std::optional(toast->id) : std::nullopt;
    if (toast_now != channels.toast_seen_id) {
        channels.toast_seen_id = toast_now;
        changed = true;
    }
    if (own_update.launcher_check_started && now() - *own_update.launcher_check_started > k_release_recheck) {
        check_updates();
        changed = true;
    }
    if (build_log.open && build_log.reload && !build_log.loading) {
        native_log_load_task(*this);
        changed = true;
    }
    // A required update waits for the window to be idle.
    require_min_launcher();
    // A build parked for its base version is decided again once what it waits for ends.
    if (native.pending_build && native.parked_check) {
        auto parked = native.build_status;
        native.parked_check(*this);
        changed = changed || native.build_status != parked;
    }
    bool was_launching = playing.launching().has_value();
    start_waiting_play(*this);
    changed = changed || playing.launching().has_value() != was_launching;
    if (changed) context.redraw();
}

std::optional<ui::TimePoint> Launcher::next_drain_due() const {
    auto now = this->now();
    // What the drain polls rather than hears of: it looks again each beat while it lasts.
    bool polling = bench_run || account_work.has_worker() || perf.pending_probe || nav.page == Page::Servers || channels.toast_seen_id ||
                   playing.after_prepare() || (build_log.open && build_log.reload) ||
                   (native.pending_build && native.parked_check) ||
                   (!own_update.min_launcher_settled && shared.links && shared.links->min_launcher);
    if (polling) return now + DrainPump::k_spacing;
    // The clocks the drain keeps: the memory sample and the release list's recheck.
    // The performance recorder keeps the steady clock, the recheck the window's.
    auto memory_due = now + std::chrono::duration_cast<ui::Duration>(
                                perf.last_memory_sample + std::chrono::seconds(5) - std::chrono::steady_clock::now());
    std::optional<ui::TimePoint> due = memory_due;
    // The records' check comes due with the memory sample once one drain ran both.
    if (auto records_due = next_record_check(*this); records_due && *records_due < *due) due = records_due;
    if (own_update.launcher_check_started) {
        auto recheck = *own_update.launcher_check_started + k_release_recheck + std::chrono::milliseconds(1);
        if (recheck < *due) due = recheck;
    }
    return due;
}

}  // namespace varneth::launcher
