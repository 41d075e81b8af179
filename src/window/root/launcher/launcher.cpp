#include "window/root/launcher/launcher.hpp"
#include "window/root/launcher/text_input.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "cosmetic_items/game_side.hpp"
#include <utility>

#include "game/telemetry/background.hpp"
#include "game/telemetry/choices.hpp"
#include "game/telemetry/upload.hpp"
#include "services/account/accounts.hpp"
#include "services/account/token_store.hpp"
#include "game/instances/store.hpp"
#include "game/versions/installed_versions.hpp"
#include "game/versions/prepared_data.hpp"
#include "game/preparation/preparation.hpp"
#include "window/root/launcher/text_fields.hpp"
#include "window/root/launcher/official_server.hpp"
#include "window/chrome/partner/partner.hpp"
#include "window/root/launcher/threads.hpp"
#include "game/release_selection/release_selection.hpp"
#include "game/self_update/update_apply.hpp"
#include "base/env.hpp"
#include "base/process.hpp"
#include "base/text.hpp"
#include "runs/cache_cleanup/cache_cleanup.hpp"
#include "services/data_location/data_location.hpp"
#include "services/data_location/paths.hpp"
#include "game/code_host_cache/github_cache.hpp"
#include "content/native_mods/build_log.hpp"
#include "window/chrome/glass_toast/toast.hpp"
#include "content/shader_api/game_shader_api.hpp"
#include "window/kit/glass_ui/transitions.hpp"
#include "services/i18n/i18n.hpp"
#include "game/instances/versions.hpp"
#include "runs/relocation/notices.hpp"
#include "services/settings/setting_rules.hpp"
#include "services/settings/settings_file.hpp"
#include "services/shortcut/menu_entry.hpp"

namespace varneth::launcher {

namespace {

// A background chore of the window (the storage prune, the menu entry refresh): a
// system out of threads skips it this time, and says so, instead of ending the window.
template <class F>
void spawn_owned(Launcher& launcher, F&& body) {
    try {
        launcher.owned_workers.emplace_back(std::forward<F>(body));
    } catch (std::system_error const& error) {
        std::fprintf(stderr, "Could not start a worker thread: %s\n", error.what());
    }
}

// The count of people playing now for the Home page: asked at once, then every minute
// until the window goes. An empty count is sent too, so a stale one is cleared.
void live_count_thread(std::stop_token const& stop, MessageSender const& sender) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    do {
        auto count = telemetry::live_players();
        if (!sender.send(PlayerCountFetched{count.has_value(), count.value_or(0)})) return;
    } while (!wake.wait_for(lock, stop, std::chrono::seconds(60), [] { return false; }) && !stop.stop_requested());
}

// Installed versions brought up to date with prepared data, once per window start; the
// versions that took a sibling's data come back so that the lists read them again.
void start_prepared_refresh(Launcher& launcher) {
    best_effort(spawn_detached([sender = launcher.message_sender()] {
        VersionsRepaired repaired;
        for (auto& shared : preparation::refresh_prepared_versions()) {
            repaired.names.push_back(std::move(shared.version));
        }
        if (!repaired.names.empty()) sender.send(std::move(repaired));
    }));
}

// The standard service for every one a test left out.
void fill_services(LauncherServices& services) {
    auto standard = LauncherServices::standard();
    auto fill = [](auto& member, auto& fallback) {
        if (!member) member = std::move(fallback);
    };
    fill(services.install, standard.install);
    fill(services.fetch_releases, standard.fetch_releases);
    fill(services.check_updates, standard.check_updates);
    fill(services.stage_update, standard.stage_update);
    fill(services.restart_into_update, standard.restart_into_update);
    fill(services.play.auto_update_instance_mods, standard.play.auto_update_instance_mods);
    fill(services.play.launch_session, standard.play.launch_session);
    fill(services.download_choice, standard.download_choice);
    fill(services.prune_versions, standard.prune_versions);
    fill(services.prepare, standard.prepare);
}

// The notices of a data move or an unusable data folder, as the settings page shows them.
void read_move_notices(Launcher& launcher) {
    settings_page::update_part(launcher.settings_state, &settings_page::SettingsState::data_folder, [](auto& section) {
        section.data_folder_notice = relocation::relocation_failure_notice();
        section.data_move_result = relocation::relocation_success_notice();
        section.data_folder_link = data_location::linked_launcher_folder();
    });
}

}  // namespace

std::optional<Page> start_page_of(std::optional<std::string> const& value, bool cosmetics_enabled) {
    if (!value) return std::nullopt;
    auto const& v = *value;
    if (v == "versions") return Page::Versions;
    if (v == "mods" || v == "shaders" || v == "modpacks" || v == "datapacks" || v == "resourcepacks") return Page::Mods;
    if (v == "servers") return Page::Servers;
    if (v == "wardrobe") return cosmetics_enabled ? std::optional(Page::Wardrobe) : std::nullopt;
    if (v == "settings") return Page::Settings;
    return std::nullopt;
}

glass_ui::HomeTab home_tab_of(std::optional<std::string> const& value) {
    using glass_ui::HomeTab;
    if (!value) return HomeTab::Overview;
    auto const& v = *value;
    if (v == "instance-mods" || v.starts_with("mod-")) return HomeTab::Mods;
    if (v == "worlds") return HomeTab::Worlds;
    if (v == "multiplayer") return HomeTab::Multiplayer;
    if (v == "packs") return HomeTab::Packs;
    if (v == "shader-packs") return HomeTab::Shaders;
    if (v == "screenshots") return HomeTab::Screenshots;
    if (v == "console") return HomeTab::Console;
    return HomeTab::Overview;
}

std::optional<std::uint8_t> sheet_section_of(std::optional<std::string> const& value) {
    if (!value || !base::is_valid_utf8(*value)) return std::nullopt;
    std::string v = base::ascii_lower(*value);
    if (v == "general") return 0;
    if (v == "installation") return 1;
    if (v == "launch") return 2;
    if (v == "launch commands") return 3;
    if (v == "storage") return 4;
    return std::nullopt;
}

std::optional<std::uint8_t> sheet_section_from_env() {
    return sheet_section_of(base::env_raw("VARNETH_LAUNCHER_SHEET"));
}

PreviewSwitches preview_switches_of(std::optional<std::string> const& value) {
    if (!value || !base::is_valid_utf8(*value)) return {};
    return {*value == "sign-in", *value == "getting-ready"};
}


namespace {
// Drops the heads of accounts no longer listed.
void retain_profile_heads(HeadCache& cache, account::records::Accounts const& accounts) {
    std::erase_if(cache, [&](auto const& entry) {
        return std::none_of(accounts.accounts.begin(), accounts.accounts.end(),
                            [&](account::records::Account const& account) { return account.uuid == entry.first; });
    });
}
}  // namespace

std::vector<account::records::Account> plan_profile_heads(HeadCache& cache, account::records::Accounts const& accounts,
                                                 std::chrono::steady_clock::time_point now) {
    retain_profile_heads(cache, accounts);
    std::vector<account::records::Account> wanted;
    for (auto const& account : accounts.accounts) {
        std::optional<std::string> skin;
        if (account.skin) skin = account.skin->first;
        if (auto found = cache.find(account.uuid); found != cache.end() && found->second.skin == skin) {
            auto const& entry = found->second;
            if (entry.pending || !entry.retry_at || now < *entry.retry_at) continue;
        }
        cache[account.uuid] = HeadEntry{.skin = skin, .pending = true};
        wanted.push_back(account);
    }
    return wanted;
}

void Launcher::reset_page_scroll() { nav.content_scroll = ui::ScrollHandle(); }

bool Launcher::commit_settings() {
    if (!shared.settings.instance_versions_migrated) {
        if (auto migrated = instances::migrate_instance_versions(); !migrated) {
            shared.settings_error = migrated.error();
            context.redraw();
            return false;
        }
        auto stored = settings::load_settings();
        shared.settings.selected = shared.settings_saved.selected = stored.selected;
        shared.settings.following = shared.settings_saved.following = stored.following;
        shared.settings.instance_versions_migrated = true;
        shared.instances = instances::all_instances();
        forget_instance_pictures(*this);
    }
    Result<void> saved;
    if (context.save_settings) {
        saved = context.save_settings(shared.settings);
    } else if (auto merged = settings::save_changed_settings(shared.settings_saved, shared.settings)) {
        // The save took in what other programs changed meanwhile.
        shared.settings_saved = *merged;
        adopt_settings(*this, std::move(*merged));
    } else {
        saved = fail(merged.error());
    }
    if (saved) {
        shared.settings_error.reset();
    } else {
        shared.settings_error = saved.error();
    }
    context.redraw();
    return saved.has_value();
}

void Launcher::switch_page(Page to) {
    // A page shown shows what other programs changed meanwhile.
    check_records(*this);
    shared.accounts = account::load_accounts();
    if (context.start_workers) refresh_profile_heads();
    // Every page shows fresh accounts: checks older than a minute, or missing for an
    // account, run again whichever page is opened.
    if (context.start_workers && account_work.checks_due(shared.accounts, now())) {
        refresh_account_profiles(account_work, shared.accounts, account_road(account_parts()), now(), false);
    }
    ++nav.page_requests;
    // Home opens at its top again: its console is measured anew.
    tabs.update([](tab_state::TabsState& state) { state.console.tabs_box->reset(); });
    // Hover backs are numbered by their place in the frame, and a switch rebuilds the
    // frame around them: a hover kept from the page left would show on whatever control
    // now holds its number. The one under the pointer is heard again when it moves.
    glass_ui::clear_hover_backs();
    settings_state.update([](settings_page::SettingsState& page) { settings_page::close_on_page_switch(page.storage); });
    if (to == Page::Wardrobe) wardrobe.update([](wardrobe_page::WardrobeView& view) { view.wardrobe_reload = true; });
    // In the glass look the settings page lies over the page under it: entering it
    // and leaving it back to that page keeps that page's state.
    bool real_change = true;
    if (!shared.palette.glass) {
        if (to != Page::Settings) nav.return_page = to;
    } else if (to == Page::Settings) {
        if (nav.page != Page::Settings) {
            nav.return_page = nav.page;
            nav.page = Page::Settings;
            real_change = false;
        }
    } else if (nav.page != Page::Settings) {
        nav.return_page = to;
    } else {
        auto under = std::exchange(nav.return_page, to);
        if (to == under) {
            nav.page = to;
            real_change = false;
        }
    }
    // A menu belongs to the page it was opened on, whatever the page does now.
    nav.open_menu.reset();
    instances_state.update([](instance_form::InstancesState& state) { state.version_menu_open = false; });
    settings_state.update([](settings_page::SettingsState& state) { state.general.language_menu_open = false; });
    mods.update([](mods_state::ModsPageState& state) { state.sort_open = false; });
    native.route_menu_key.reset();
    // No count of real changes is kept: nothing the window shows reads one.
    if (real_change && to != nav.page) {
        nav.page = to;
        reset_page_scroll();
        // The lists' measurements were taken against the old scroll handle.
        versions_page.update([](home_state::VersionsPage& versions) { versions.releases_list = ui::ListState(); });
        if (to == Page::Mods) {
            // Arriving on the mods page starts it afresh: filters, sort, the open project
            // and the results of an earlier visit are gone, and the page searches again.
            mods.update([](mods_state::ModsPageState& state) {
                mods_state::reset_mods_page(state);
                ui::reset_list(state.installed_list);
                ui::reset_list(state.packs_list);
            });
        }
    }
    context.redraw();
}

ui::TimePoint Launcher::now() const {
    return context.clock ? context.clock->now() : std::chrono::steady_clock::now();
}

PageContext Launcher::page_context() const {
    return PageContext{.redraw = context.redraw ? context.redraw : std::function<void()>([] {}),
                       .ops = context.ops,
                       .tasks = context.tasks,
                       .clock = context.clock,
                       .start_workers = context.start_workers,
                       .messages = message_sender(),
                       .aux = aux_sender(),
                       .text_fields = text_fields.downgrade(),
                       // Enter in a field: the Servers page's own fields first, then Home's
                       // invite code.
                       .submit_field = [handle = self](line_edit::Field id) {
                           best_effort(handle.update([id](Launcher& l) {
                               bool servers_field = false;
                               l.text_fields.update([&](line_edit::TextFields& fields) {
                                   l.servers.update([&](servers_page::ServersPage& page) {
                                       servers_field = servers_page::submit_field(page, fields, id, l.shared.palette.glass,
                                                                                  l.shared.selected_version, l.now(),
                                                                                  l.servers_sender());
                                   });
                               });
                               if (!servers_field && id == line_edit::Field::InviteCode) join_with_invite_code(l);
                               l.context.redraw();
                           }));
                       },
                       .cancel_field = [handle = self] {
                           best_effort(handle.update([](Launcher& l) {
                               l.servers.update([](servers_page::ServersPage& page) { page.delete_confirm_open = false; });
                           }));
                       }};
}

mods_state::ModsContext mods_context(Launcher const& launcher) {
    mods_state::ModsContext context;
    auto sender = launcher.message_sender();
    context.window.send = [sender](mods_state::ModsMessage message) {
        return std::visit([&](auto& kind) { return sender.send(std::move(kind)); }, message);
    };
    context.window.start = [](std::function<void()> body) { return spawn_detached(std::move(body)); };
    context.window.confirm_install = [sender](std::string const& pack, std::string const& version,
                                              std::string const& instance, std::string detail) {
        return confirm_install(sender, pack, version, instance, std::move(detail));
    };
    context.window.confirm_pack_update = [sender](std::string pack, std::string instance) {
        return std::function<bool(std::string const&, std::string const&)>(
            confirm_pack_update(std::move(pack), std::move(instance), sender));
    };
    auto& target = context.target;
    target.id = selected_instance_id(launcher);
    target.name = mods_instance_name(launcher);
    for (auto const& entry : launcher.shared.instances) {
        if (entry.id != target.id) continue;
        target.home = entry.home;
        target.java = entry.java;
        return context;
    }
    target.home = data_location::varneth_home();
    return context;
}

AccountParts Launcher::account_parts() {
    return AccountParts{.work = account_work,
                        .shared = shared,
                        .first_run = first_run,
                        .store = context.account_store,
                        .sign_in_services = context.sign_in_services,
                        .page = page_context(),
                        .refresh_profile_heads = [this] { refresh_profile_heads(); },
                        .play_signed_in =
                            [this] {
                                playing.drop_sign_in_ask();
                                playing.clear_play_error();
                            }};
}

bool fill_view_asks(Channel<ViewAsk>& asks, ViewCaches& caches) {
    bool changed = false;
    for (auto& ask : asks.drain()) changed = ask(caches) || changed;
    return changed;
}

void Launcher::answer_data_collection(telemetry::Choices choices) {
    auto stored = telemetry::save_choices(data_location::varneth_home(), choices);
    if (!stored) {
        first_run.data_collection.error = i18n::tr_with("Could not save your choice: {error}", {{"error", stored.error()}});
    } else {
        first_run.data_collection.consent = *stored;
        first_run.data_collection.working = stored->choices;
        first_run.data_collection.error.reset();
    }
    first_run.data_collection.preview = false;
    // A preview loaded before the change no longer tells what would be sent.
    settings_state.update([](settings_page::SettingsState& state) { state.privacy.telemetry_preview.reset(); });
    if (!shared.settings.ping_notice_seen) {
        shared.settings.ping_notice_seen = true;
        commit_settings();
    }
    context.redraw();
}

void Launcher::refresh_profile_heads() {
    auto wanted = plan_profile_heads(caches.profile_heads, shared.accounts, std::chrono::steady_clock::now());
    if (wanted.empty()) return;
    auto folder = context.heads_folder.empty() ? data_location::launcher_home() / "profile-heads" : context.heads_folder;
    // Without an installed version there are no default skins: such an account gets a face once it has a skin.
    auto client = default_skins_folder().value_or(std::filesystem::path());
    for (auto& account : wanted) {
        auto uuid = account.uuid;
        auto started = spawn_detached([sender = message_sender(), folder, client, account = std::move(account)] {
            PlayerHeadLoaded answer{account.uuid, std::nullopt, {}};
            if (account.skin) answer.skin = account.skin->first;
            answer.picture =
                heads::account_head(account.uuid, answer.skin, folder, client, heads::HeadServices::standard());
            sender.send(std::move(answer));
        });
        if (!started) {
            // Asked again once the retry time has come, as after a failed download.
            auto& entry = caches.profile_heads[uuid];
            entry.pending = false;
            entry.retry_at = std::chrono::steady_clock::now() + k_head_retry;
        }
    }
}

std::optional<std::filesystem::path> Launcher::default_skins_folder() const {
    if (shared.selected_version) return versions::version_client_dir(*shared.selected_version);
    if (shared.installed_versions.empty()) return std::nullopt;
    return versions::version_client_dir(shared.installed_versions.front());
}

void native_log_load_task(Launcher& launcher) {
    if (!build_log::begin_load(launcher.build_log)) return;
    auto started = spawn_detached([sender = launcher.message_sender(), preset = launcher.build_log.preset] {
        sender.send(BuildLogRead{build_log::read_build_log(preset, native_mods::native_build_log_path())});
    });
    if (!started) build_log::finish_load(launcher.build_log, build_log::log_state::Failed{started.error()});
}

void receive_palette_mods(Launcher& launcher, PaletteResults found) {
    launcher.command_palette.update([&](frame::CommandPaletteState& palette) {
        frame::take_palette_mods(palette, found.generation, std::move(found.mods));
    });
}

namespace {

// Drains the workers' messages as they arrive, also while no frame is drawn: every
// channel, a toast posted from a worker and a new shader API answer wake the pump; the
// pump's tasks end with the Launcher.
void start_message_pump(Launcher& launcher, ui::TaskQueue& tasks, ui::WeakEntity<Launcher> weak) {
    auto drain = [](Launcher& l) {
        l.handle_messages();
        return l.next_drain_due();
    };
    launcher.channels.drain_pump.start(
        tasks,
        [weak, drain] { best_effort(weak.update([&](Launcher& l) { l.channels.drain_pump.woken(l.now(), [&] { return drain(l); }); })); },
        [weak, drain] { best_effort(weak.update([&](Launcher& l) { l.channels.drain_pump.due(l.now(), [&] { return drain(l); }); })); });
    auto wake = launcher.channels.drain_pump.waker();
    launcher.channels.message_receiver->set_wake(wake);
    launcher.channels.servers_receiver->set_wake(wake);
    launcher.channels.aux_receiver->set_wake(wake);
    launcher.channels.sources_receiver->set_wake(wake);
    launcher.github.channel->set_wake(wake);
    glass_toast::on_show(wake);
    game_shader_api::on_new_answer(wake);
    // The first drain comes with the window's start, as the beat's first did.
    launcher.channels.drain_pump.request(launcher.now() + DrainPump::k_spacing, launcher.now());
}

// Counts the partner card's time on screen at each step of its clock until
// `partner_tick` stops it.
void partner_time_task(ui::TaskQueue& tasks, ui::WeakEntity<Launcher> weak) {
    tasks.post_every(std::chrono::seconds(partner::k_clock_step_secs), [weak = std::move(weak)] {
        return weak.update([](Launcher& launcher) { return partner_tick(launcher); }).value_or(false);
    });
}

}  // namespace

bool partner_tick(Launcher& launcher) {
    auto& settings = launcher.shared.settings;
    auto tick = partner::clock_tick(settings.partner_seen_secs, settings.partner_hidden);
    if (!tick) return false;
    settings.partner_seen_secs = tick->seen;
    if (tick->save) {
        launcher.commit_settings();
        if (launcher.context.redraw) launcher.context.redraw();
    }
    return true;
}

void start_background_work(Launcher& launcher) {
    if (!launcher.context.start_workers || launcher.background_started) return;
    launcher.background_started = true;
    // Storage pruning waits its minute off the UI thread; the window goes on.
    spawn_owned(launcher, [](std::stop_token stop) { cache_cleanup::cleanup_after_delay(stop); });
    // An unset setting is on, as Settings' switch and `settings` show it: a fresh data
    // folder's first start puts the launcher into the applications menu, which the
    // switch then reads as on; only a switch turned off keeps the menu clear. The
    // refresh writes nothing while the entry stands and names a program that exists.
    if (settings::makes_desktop_entry(launcher.shared.settings)) {
        spawn_owned(launcher, [program = base::launcher_exe_path()](std::stop_token) {
            // A menu entry that cannot be written is not the window's concern.
            best_effort(shortcut::refresh_menu_entry(program));
        });
    }
    refresh_account_profiles(launcher.account_work, launcher.shared.accounts, account_road(launcher.account_parts()), launcher.now(), true);
    best_effort(spawn_detached([sender = launcher.message_sender()] {
        sender.send(KeychainNotice{account::keychain_warning()});
    }));
    launcher.refresh_profile_heads();
    launcher.check_updates();
    start_prepared_refresh(launcher);
    mods_state::start_mod_auto_updates(launcher.shared.instances, launcher.shared.settings.mods_auto_update.value_or(true),
                                       mods_context(launcher).window);
    launcher.request_links();
    // The live count and the official server are asked only while the launcher may
    // talk to the project's services at all: with sending off no poll thread exists.
    if (telemetry::telemetry_endpoint()) {
        spawn_owned(launcher, [sender = launcher.message_sender()](std::stop_token stop) { live_count_thread(stop, sender); });
        spawn_owned(launcher, [sender = launcher.message_sender()](std::stop_token stop) { official_server_poller(stop, sender); });
    }
    launcher.context.redraw();
}

ui::Entity<Launcher> create_launcher(LauncherContext context) {
    auto entity = ui::Entity<Launcher>::make();
    entity.update([&](Launcher& launcher) {
        launcher.context = std::move(context);
        launcher.self = entity.downgrade();
        fill_services(launcher.context.services);
        launcher.servers.update([&](servers_page::ServersPage& servers) {
            servers.work.ask = [sender = launcher.message_sender()](std::string const& question,
                                                                    std::vector<std::string> const& items) {
                return ask_server_question_and_wait(sender, question, items);
            };
            servers.jobs = launcher.jobs;
        });
        if (!launcher.context.redraw) launcher.context.redraw = [] {};
        if (!launcher.context.quit) launcher.context.quit = [] {};
        std::optional<std::string> migration;
        if (auto migrated = instances::migrate_instance_versions(); !migrated) migration = migrated.error();
        launcher.shared.settings_error = migration;
        if (launcher.context.watch_records) start_record_watch(launcher);
        // No detected Minecraft folder fills an unset one: preparation searches them all, but a chosen one alone.
        launcher.shared.settings = settings::load_settings();
        launcher.shared.settings_saved = launcher.shared.settings;
        if (migration) launcher.shared.settings.instance_versions_migrated = false;
        i18n::set_language(settings::effective_language(launcher.shared.settings));
        launcher.shared.palette = palette::build_palette(launcher.shared.settings, palette::WindowAppearance::Unknown);
        launcher.settings_state.update([&](settings_page::SettingsState& page) {
            page.network.proxy_field.set_text(launcher.shared.settings.proxy.value_or(""));
            page.game.game_args_field.set_text(launcher.shared.settings.game_args);
        });
        auto start_value = base::env_raw("VARNETH_LAUNCHER_PAGE");
        auto start_page = start_page_of(start_value, cosmetic_items::cosmetics_enabled());
        read_move_notices(launcher);
        if (launcher.shared.settings.skip_opening) {
            launcher.first_run.reveal = Reveal::Done;
        } else {
            launcher.first_run.splash_focus = ui::FocusHandle::make();
        }
        launcher.first_run.data_collection.consent = telemetry::load_telemetry_consent();
        launcher.first_run.data_collection.working = launcher.first_run.data_collection.consent.choices;
        launcher.perf = perf::new_recorder("session", data_location::launcher_home());
        launcher.home_page.update([&](home_state::HomePage& home) { home.home_tab = home_tab_of(start_value); });
        launcher.first_run.preview = preview_switches_of(start_value);
        launcher.mods.update([&](mods_state::ModsPageState& m) {
            m = mods_state::mods_start_view(start_value);
            m.jobs = launcher.jobs;
        });
        launcher.sheet.update([&](instance_form::SheetState& sheet) { sheet.sheet_section = sheet_section_from_env().value_or(0); });
        if (auto bench = base::env_raw("VARNETH_LAUNCHER_BENCH")) {
            auto phases = perf::bench_phases_of(base::env_raw("VARNETH_LAUNCHER_BENCH_PHASES").value_or(""));
            launcher.bench_run = perf::BenchRun{.output = *bench, .phases = phases.value_or(perf::BenchPhases{})};
        }
        auto const& moved = launcher.settings_state.read().data_folder;
        launcher.nav.page = start_page.value_or(moved.data_folder_notice ? Page::Settings : Page::Home);
        // A move's outcome is read on Settings, whatever page the window was asked to open on.
        if (moved.data_folder_notice || moved.data_move_result) launcher.nav.page = Page::Settings;
        // What the helper of a failed launcher update left for the next window: the
        // update's failure, as a failure of this window's own update shows.
        if (auto failure = self_update::take_update_failure()) {
            launcher.own_update.launcher_update = update_state::Failed{std::move(*failure)};
            launcher.hold_update_job();
        }
        launcher.shared.accounts = account::load_accounts();
        // A selected account plays: the start-up sign-in gate is passed already.
        launcher.shared.signed_in = account::find_account(launcher.shared.accounts).has_value();
        launcher.first_run.start_gate_done = launcher.shared.signed_in;
        launcher.shared.instances = instances::all_instances();
        auto known = launcher.servers.read().work.load_list();
        launcher.chrome.update([&](frame::ChromeState& chrome) { chrome.known_servers = std::move(known); });
        launcher.shared.installed_versions = versions::installed_versions();
        refresh_selected_version(launcher);
        launcher.first_run.sign_in_open = launcher.first_run.preview.sign_in;
        if (launcher.first_run.sign_in_open) {
            launcher.first_run.sign_in_target = std::pair(launcher.shared.selected_version.value_or(""), launcher.shared.settings.instance.value_or("varneth"));
        }
        // The preview shows a preparation running from the first frame, with no worker.
        if (launcher.first_run.preview.getting_ready) launcher.playing.begin_preparation(std::nullopt, std::nullopt);
        if (!launcher.context.workers_after_first_frame) start_background_work(launcher);
    });
    if (auto* tasks = entity.read().context.tasks) {
        entity.update([&](Launcher& launcher) { start_message_pump(launcher, *tasks, entity.downgrade()); });
        partner_time_task(*tasks, entity.downgrade());
    }
    return entity;
}

}  // namespace varneth::launcher
