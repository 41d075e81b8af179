// Play from the window: choosing the instance, the play worker and the start of a ready
// game, and the handlers of their messages: the game's start, its console lines and its
// end (play time, after-exit command, the window restored, a renderer that crashed at
// start replaced by OpenGL); and Play on a pack of the mods page's modpacks view.
#include <fmt/core.h>

#include <algorithm>

#include "base/files.hpp"
#include "friends/invite_code.hpp"
#include "game/game_log/game_logs.hpp"
#include "game/instances/lookup.hpp"
#include "game/instances/store.hpp"
#include "game/instances/versions.hpp"
#include "runs/launch/api_fallback.hpp"
#include "game/instances/installed_version.hpp"
#include "runs/launch/varneth_launch.hpp"
#include "game/preparation/preparation.hpp"
#include "game/versions/installed_versions.hpp"
#include "game/versions/prepared_data.hpp"
#include "game/versions/sounds_copy.hpp"
#include "game/versions/version_tags.hpp"
#include "services/account/accounts.hpp"
#include "services/account/operations.hpp"
#include "services/data_location/data_location.hpp"
#include "services/downloads/jobs.hpp"
#include "services/i18n/i18n.hpp"
#include "services/data_location/paths.hpp"
#include "services/settings/settings_file.hpp"
#include "window/instances/instance_form/instance_form.hpp"
#include "window/root/launcher/accounts.hpp"
#include "window/root/launcher/console.hpp"
#include "window/root/launcher/launcher.hpp"
#include "window/root/launcher/text_input.hpp"
#include "window/root/launcher/threads.hpp"

namespace varneth::launcher {

namespace {

using std::chrono::seconds;

// The play worker's messages: steps and lines to the window's channel, the registry
// mods it updated to the mods page's.
class PlaySink : public launch::PlayMessages {
public:
    PlaySink(MessageSender sender, Sender<AuxMessage> aux) : m_sender(std::move(sender)), m_aux(std::move(aux)) {}
    void play_progress(std::string const& text) override { m_sender.send(PlayStep{text}); }
    void auto_updated(std::vector<std::string> const& updates) override { m_aux.send(AutoUpdatesApplied{updates}); }
    void play_output(std::string const& line) override { m_sender.send(GameOutput{line, launch::OutputStream::Out}); }
    void play_ready(launch::PlayReadiness const& readiness) override { m_sender.send(PlayReady{readiness}); }

private:
    MessageSender m_sender;
    Sender<AuxMessage> m_aux;
};

// The watched game's lines and end, each line with its stream: the error stream is
// where the client reports its renderer and first frame.
class GameSink : public launch::ChildMessages {
public:
    explicit GameSink(MessageSender sender) : m_sender(std::move(sender)) {}
    void output_line(std::string const& line, launch::ChildKind, launch::OutputStream stream) override {
        m_sender.send(GameOutput{line, stream});
    }
    void child_end(std::optional<std::string> const& failure, launch::ChildKind) override {
        m_sender.send(GameProgress{failure, Ended::Game});
    }

private:
    MessageSender m_sender;
};

Result<launch::StartedGame> without_step(Result<launch::StartedGame, base::StepFailure> started) {
    if (started) return std::move(*started);
    return fail(started.error().text());
}

// The line under Play says in the reader's words that the game didn't start; what the
// service said (the step and its own sentence) goes on the details line beneath.
void play_failed(Launcher& launcher, std::string details) {
    launcher.playing.show_play_error(std::string(i18n::tr("Couldn't start the game.")), std::move(details));
}

// A session file was written for a play that does not start, or whose game has
// ended: it goes now, unless a game still runs on this process's sessions.
void drop_sessions(Launcher const& launcher) {
    if (launcher.playing.running_game()) return;
    account::remove_launch_sessions();
}

void minimise_for_play(Launcher& launcher) {
    auto while_playing = launcher.shared.settings_error ? launcher.shared.settings.while_playing
                                                  : settings::load_settings().while_playing;
    if (while_playing == settings::WhilePlaying::Stay) return;
    launcher.playing.minimised();
    if (launcher.context.ops) launcher.context.ops->minimize();
}

// The start result of either road, shared by `ProfileApplied` and `GameStarted`.
void take_started_game(Launcher& launcher, std::optional<std::string> const& instance,
                       Result<launch::StartedGame>& started, std::optional<std::filesystem::path> home,
                       bool java) {
    auto job = launcher.playing.end_launch();
    if (job && job->cancel.load()) {
        if (started) {
            started->child.child.kill_group();
            // Reaped off the UI thread; the leases go with it.
            best_effort(spawn_detached([game = std::move(started->child)]() mutable { (void)game.child.wait(); }));
            launcher.playing.show_play_error(launch::prelaunch_stopped_message());
        } else if (auto stopped = launch::prelaunch_stopped_message(); started.error().ends_with(stopped)) {
            // The start saw the Cancel itself: the sentence alone, without its step.
            launcher.playing.show_play_error(std::move(stopped));
        } else {
            play_failed(launcher, started.error());
        }
        drop_sessions(launcher);
        return;
    }
    if (!started) {
        play_failed(launcher, started.error());
        drop_sessions(launcher);
        return;
    }
    auto hooks = std::move(started->hooks);
    auto cwd = started->child.cwd;
    launcher.playing.watch_game(launch::supervise_child(launch::ChildKind::Game, std::move(started->child),
                                                          std::make_shared<GameSink>(launcher.message_sender())),
                                play_flow::WatchedGame{java ? home : cwd, std::filesystem::file_time_type::clock::now(),
                                                       std::move(hooks), instance, launcher.now()});
    // A sign-in renewed on the way to a Java game that could not be stored.
    if (java) {
        if (auto notice = account::take_account_notice()) {
            launcher.playing.show_play_error(std::move(*notice));
        }
    }
    minimise_for_play(launcher);
}

// The renderer fallback after a crash at start: OpenGL in the game's home, unless the
// player chose an interface. Whether the setting changed.
bool fall_back_to_opengl(std::filesystem::path const& home) {
    auto switched = launch::switch_to_graphics_api(home, data_location::varneth_home(), "opengl", {});
    if (!switched) {
        fmt::print(stderr, "Varneth launcher: could not switch to OpenGL: {}\n", switched.error());
        return false;
    }
    return *switched;
}

}  // namespace

void join_with_invite_code(Launcher& launcher) {
    auto code = launcher.text_fields.read().text(line_edit::Field::InviteCode);
    if (std::holds_alternative<friends::InviteError>(friends::decode_invite(code))) return;
    // A friend's invite leads into a Varneth game, which Minecraft: Java Edition can't
    // join (the command line refuses its --join too): the player reads why, nothing starts.
    auto id = selected_instance_id(launcher);
    auto const& list = launcher.shared.instances;
    auto selected = std::find_if(list.begin(), list.end(), [&](instances::Instance const& entry) { return entry.id == id; });
    if (selected != list.end() && selected->java) {
        launcher.playing.forget_join();
        launcher.playing.show_play_error(i18n::tr_with("{name} plays Minecraft: Java Edition, which can't join a friend's "
                                                       "Varneth game. Choose a Varneth instance to use the invite code.",
                                                       {{"name", selected->name}}));
        launcher.context.redraw();
        return;
    }
    // The pending join holds the game's arguments as the launch builds them from the
    // typed code (white space removed, dashes and case kept), so both roads agree.
    launcher.playing.ask_join("--server", "friend:" + friends::without_white_space(code));
    launcher.play();
    if (!launcher.playing.launching()) launcher.playing.forget_join();
}

void Launcher::play() {
    auto instance = instances::instance_by_id(selected_instance_id(*this));
    if (!instance) {
        playing.show_play_error(instance.error());
        context.redraw();
        return;
    }
    if (!instance->java) {
        auto version = instances::installed_version_for_instance(*instance);
        if (!version) {
            playing.show_play_error(version.error());
            context.redraw();
            return;
        }
        if (!check_version_installed(*version)) {
            context.redraw();
            return;
        }
        bool migrated = shared.settings.instance_versions_migrated;
        // Asked while a game runs too, which keeps the answer's short cache warm.
        bool prepared = migrated && versions::cached_version_resources(*version);
        if (!prepared || playing.busy()) return;
        playing.forget_port();
        spawn_play_worker(*version, instance->id);
        context.redraw();
        return;
    }
    std::optional<std::string> server;
    if (auto join = playing.take_join(); join && join->first == "--server") server = join->second;
    if (playing.running_game() || playing.launching()) return;
    // Minecraft: Java Edition plays only online: without an account the launch could
    // only fail while building its command.
    shared.accounts = account::load_accounts();
    if (account::find_account(shared.accounts)) {
        playing.drop_sign_in_ask();
    } else if (!can_sign_in()) {
        // No sign-in to send the player to: the notice says what this copy can't do.
        playing.drop_sign_in_ask();
        playing.show_play_error(std::string(i18n::tr("This copy of the launcher can't sign in to Microsoft, so it can't "
                                                     "start Minecraft: Java Edition.")));
        context.redraw();
        return;
    } else {
        playing.ask_for_sign_in();
        context.redraw();
        return;
    }
    playing.begin_java_start(instance->id);
    // The start may download the game's files and its Java: a Cancel pressed for an
    // earlier download must not stop these before they begin.
    downloads::download_cancel() = false;
    auto home = instance->home;
    // The thread shares only the job's cancel flag: a Cancel pressed while the launch is
    // built keeps the game from starting at all.
    auto const& control = playing.control();
    std::shared_ptr<std::atomic<bool> const> stop(control, &control->cancel);
    auto started = spawn_detached([sender = message_sender(), instance = std::move(*instance), server, home, stop] {
        auto id = instance.id;
        auto result = launch::start_ready_game({.instance = std::move(instance), .server = server, .stop = stop},
                                               [](launch::LaunchStep const&) {},
                                               [&sender](std::string const& line) { sender.send(GameOutput{line, launch::OutputStream::Out}); });
        sender.send(GameStarted{id, home, without_step(std::move(result))});
    });
    if (!started) {
        playing.abandon_start();
        play_failed(*this, started.error());
    }
    context.redraw();
}

void Launcher::spawn_play_worker(std::string const& version, std::optional<std::string> const& instance_id) {
    if (!shared.settings.instance_versions_migrated || !check_version_installed(version)) {
        playing.forget_requests();
        return;
    }
    // The pack this play is for: the one asked for, else the played instance's own when it
    // is a port or a pack. A pack whose port runs, or that is already starting, waits.
    std::optional<std::string> pack_path = playing.pending_port();
    auto listed = std::find_if(shared.instances.begin(), shared.instances.end(), [&](instances::Instance const& entry) {
        return instance_id && entry.id == *instance_id;
    });
    if (!pack_path && listed != shared.instances.end() &&
        (listed->kind == instances::InstanceKind::Port || listed->kind == instances::InstanceKind::Pack)) {
        pack_path = listed->folder.string();
    }
    if (pack_path) {
        if (auto notice = mods_state::port_state_notice(*pack_path, playing.starting_port(), mods.read().porting_pack)) {
            playing.show_play_error(std::string(i18n::tr(*notice)));
            playing.forget_requests();
            return;
        }
    }
    // A pack's play is read through the pack; the instance list's copy is for others.
    std::optional<instances::Instance> copy;
    if (!playing.pending_port() && instance_id) {
        auto found = std::find_if(shared.instances.begin(), shared.instances.end(),
                                  [&](instances::Instance const& entry) { return entry.id == *instance_id; });
        if (found != shared.instances.end()) {
            copy = *found;
        } else if (auto read = instances::instance_by_id(*instance_id)) {
            copy = std::move(*read);
        }
    }
    playing.begin_worker_start(version, instance_id, now());
    launch::PlayJob job{.version = version, .instance = std::move(copy),
                        .auto_update = shared.settings.mods_auto_update.value_or(true)};
    auto started = spawn_detached([sender = message_sender(), aux = aux_sender(), services = context.services.play,
                                   job = std::move(job)]() mutable {
        PlaySink sink(sender, aux);
        launch::play_worker(std::move(job), services, sink);
    });
    if (!started) {
        playing.abandon_start();
        play_failed(*this, started.error());
    }
}

// ---- Handlers ------------------------------------------------------------------------

void handle_play_message(Launcher& launcher, PlayStep& message) {
    if (!launcher.playing.launching()) return;
    if (message.text) launcher.playing.log_line(*message.text);
    launcher.playing.show_step(std::move(message.text));
}

void handle_play_message(Launcher& launcher, PlayReady& message) {
    // The game is about to take a session: the account rows should say what the
    // sign-in it took now looks like, not what they read before Play.
    refresh_account_profiles(launcher.account_work, launcher.shared.accounts, account_road(launcher.account_parts()), launcher.now(), false);
    auto version = launcher.playing.launching();
    auto instance_id = launcher.playing.starting_instance();
    launcher.playing.end_launch();
    if (!version) {
        drop_sessions(launcher);
        return;
    }
    auto& readiness = message.readiness;
    if (readiness.failure) {
        play_failed(launcher, *readiness.failure);
        launcher.playing.forget_requests();
        return;
    }
    // What follows is a notice of the window's own: no failure's details stay under it.
    if (readiness.offline) {
        launcher.playing.show_play_error(
            std::string(i18n::tr("Offline developer session: single-player only; no account features.")));
    } else if (readiness.offline_reason) {
        launcher.playing.show_play_error(i18n::tr_with("Playing offline: {reason}", {{"reason", *readiness.offline_reason}}));
    } else if (auto notice = account::take_account_notice()) {
        launcher.playing.show_play_error(std::move(*notice));
    }
    launcher.shared.accounts = account::load_accounts();
    Result<instances::Instance> instance = fail(std::string(i18n::tr("This instance no longer exists. Choose another instance to play.")));
    auto port = launcher.playing.take_port();
    if (port) {
        instance = instances::instance_for_pack_folder(*port);
    } else if (instance_id) {
        instance = instances::instance_by_id(*instance_id);
    }
    auto refuse = [&](std::string text) {
        launcher.playing.show_play_error(std::move(text));
        launcher.playing.forget_requests();
        drop_sessions(launcher);
    };
    // A port that began while the play got ready rewrites the files the game would read.
    if (port) {
        if (auto notice = mods_state::port_state_notice(*port, std::nullopt, launcher.mods.read().porting_pack)) {
            return refuse(std::string(i18n::tr(*notice)));
        }
    }
    if (!instance) return refuse(instance.error());
    auto plays = instances::installed_version_for_instance(*instance);
    if (!plays || *plays != *version) {
        return refuse(std::string(i18n::tr("The instance's version changed. Press Play again.")));
    }
    auto extra = launcher.playing.take_join_arguments();
    launcher.playing.begin_launch(*version, true, instance->id);
    auto id = instance->id;
    launch::StartJob job{.instance = std::move(*instance), .version = *version, .readiness = std::move(readiness),
                         .extra_args = std::move(extra),
                         .ask_jar_downloads = [sender = launcher.message_sender()](
                                                  std::vector<port::jar_cache::JarRef> const& jars) {
                             std::vector<JarToDownload> asked;
                             for (auto const& jar : jars) asked.push_back({jar.id, jar.version, jar.sha512});
                             return ask_jar_download_and_wait(sender, std::move(asked));
                         },
                         .stop = std::shared_ptr<std::atomic<bool> const>(launcher.playing.control(),
                                                                          &launcher.playing.control()->cancel)};
    auto started = spawn_detached([sender = launcher.message_sender(), job = std::move(job), id]() mutable {
        auto result = launch::start_ready_game(
            std::move(job),
            [&sender](launch::LaunchStep const& step) { sender.send(PlayStep{std::string(i18n::tr(step.title))}); },
            [&sender](std::string const& line) { sender.send(GameOutput{line, launch::OutputStream::Out}); },
            [&sender](std::string const& step) { sender.send(PlayStep{step}); });
        sender.send(ProfileApplied{id, without_step(std::move(result))});
    });
    if (!started) {
        launcher.playing.end_launch();
        refuse(started.error());
    }
}

void handle_play_message(Launcher& launcher, ProfileApplied& message) {
    take_started_game(launcher, message.instance, message.started, std::nullopt, false);
}

void handle_play_message(Launcher& launcher, GameStarted& message) {
    take_started_game(launcher, message.instance, message.started, message.home, true);
}

void handle_play_message(Launcher& launcher, GameOutput& message) {
    // The session's identifier never reaches the console.
    if (message.line.find("Session ID is") != std::string::npos) return;
    if (message.stream == launch::OutputStream::Err && message.line.starts_with("Varneth: first frame")) {
        if (auto started = launcher.playing.take_play_started()) {
            perf::record_elapsed(launcher.perf, "launcher.play_to_game_frame_ms", *started);
        }
    }
    launcher.playing.log_line(std::move(message.line));
}

namespace {

void preparation_ended(Launcher& launcher, std::optional<std::string> error) {
    auto [version, started] = launcher.playing.end_preparation();
    launcher.home_page.update([](home_state::HomePage& home) { home.preparing_tag.reset(); });
    // The panel's sentence is in the player's language; the preparation's own words go on the details line.
    std::optional<std::string> sentence;
    if (error && version) sentence = i18n::tr_with("Couldn't get {version} ready to play.", {{"version", *version}});
    if (error && !version) sentence = std::string(i18n::tr("Couldn't get the game ready to play."));
    if (!error && version && !versions::has_installed_marker(versions::resolve_version_name(*version))) {
        sentence = i18n::tr_with("The preparation of {version} ended, but its files are still not ready, so the game "
                                 "can't start.",
                                 {{"version", *version}});
        error = "";
    }
    if (!error) {
        if (started) perf::record_elapsed(launcher.perf, "launcher.prepare_ms", *started);
        launcher.playing.clear_prepare_notice();
    } else {
        launcher.playing.wait_for_preparation(std::nullopt);
        if (error->starts_with("Exited with")) {
            if (auto last = last_console_line(launcher.playing.launch_log())) *error += ": " + *last;
        }
        // Files the player's own install lacks can still come from Mojang.
        std::optional<MissingVersion> missing;
        if (version && !version->empty() && versions::prepare_files_incomplete_now()) {
            missing = MissingVersion{MissingVersion::Kind::NeedsMojang, *version};
        }
        launcher.playing.show_prepare_notice(std::move(*sentence), std::move(*error), std::move(missing));
    }
    if (version && !launcher.playing.prepare_notice()) launcher.check_version_installed(*version);
    launcher.run_next_operation();
    // A native build parked for this preparation is decided again at the drain's end, as after an install.
}

void game_ended(Launcher& launcher, std::optional<std::string> const& error) {
    std::optional<base::ExitStatus> status;
    bool stopped = false;
    auto ended = launcher.playing.take_game();
    if (auto const& game = ended.game) {
        status = game->exit_status();
        stopped = game->stopped_by_user();
    }
    // What the game saved (worlds, servers, packs, screenshots) shows in the tabs.
    launcher.tabs.update([](tab_state::TabsState& tabs) {
        tab_state::reread_after_game(tabs.worlds, tabs.saved_servers, tabs.packs);
        tabs.screenshots.screenshots_loaded = false;
    });
    // Updates held back while the game ran may have landed: the mods page reads its
    // installed list again, and the updates known are checked again.
    launcher.mods.update([&](mods_state::ModsPageState& m) { mods_state::mark_installed_unread(m); });
    // The game's session file is of no use once it has ended.
    drop_sessions(launcher);
    if (ended.minimised) {
        if (launcher.context.ops) launcher.context.ops->activate();
    }
    auto const& hooks = ended.watched.hooks;
    // Crash reports written since the game started are this game's; a second of margin
    // covers the coarser clock the file system stamps with. Without a start, none is.
    auto since = ended.watched.started_on_disk.value_or(std::filesystem::file_time_type::max()) - seconds(1);
    if (auto const& instance = ended.watched.instance) {
        auto played = std::chrono::duration_cast<seconds>(launcher.now() - ended.watched.started).count();
        if (auto saved = instances::record_play_time(*instance, static_cast<std::uint64_t>(std::max<long long>(played, 0)));
            !saved) {
            fmt::print(stderr, "Play time not saved: {}\n", saved.error());
        }
        for (auto const& entry : instances::all_instances()) {
            if (entry.id == *instance) launch::start_post_exit_command(entry.launch, entry.folder, hooks);
        }
        launcher.shared.instances = instances::all_instances();
        refresh_selected_version(launcher);
    }
    auto home = ended.watched.home.value_or(data_location::varneth_home());
    bool fallback = false;
    // A game that wrote its own crash report failed where it could still say why: that
    // report is shown, and only a start that died without one (a graphics driver taking
    // the process down) is put on OpenGL.
    std::optional<game_log::RendererCrashMarker> marker;
    if (launcher.playing.take_start() && !stopped) {
        marker = game_log::renderer_crash_marker(home, since);
        bool failed = status && game_log::crash_like_exit(*status);
        if (failed && !marker && last_renderer(launcher.playing.launch_log()) == Renderer::Vulkan) {
            fallback = fall_back_to_opengl(home);
        }
    }
    if (fallback) {
        // The game file changed under the graphics-API notice's cached answer.
        launcher.home_page.update([](home_state::HomePage& home) { home.graphics_api_notice.reset(); });
        launcher.playing.show_play_error(i18n::tr_with(
            "Varneth's {crashed} renderer crashed while starting on this graphics card, so the game now uses {api}. "
            "Press Play to start it again. Video Settings > Graphics API switches back.",
            {{"crashed", "Vulkan"}, {"api", "OpenGL"}}));
        return;
    }
    if (!error && !marker) return;
    std::optional<std::string> summary;
    if (marker) {
        if (auto report = base::read_whole_file(marker->report, game_log::k_crash_report_limit)) {
            summary = game_log::crash_report_summary(*report);
        }
    }
    if (!summary) {
        summary = error.value_or("");
        if (auto last = last_console_line(launcher.playing.launch_log())) {
            *summary += (summary->ends_with('.') ? " " : ": ") + *last;
        }
    }
    std::optional<std::filesystem::path> report;
    if (marker) report = marker->report;
    bool captured = !launcher.playing.launch_log().empty();
    launcher.playing.show_crash_notice(CrashNotice{std::move(*summary), std::move(report), false, stopped, false, captured});
}

}  // namespace

void handle_play_message(Launcher& launcher, GameProgress& message) {
    versions::forget_prepared_status();
    switch (message.ended) {
        case Ended::Preparation: preparation_ended(launcher, std::move(message.error)); break;
        case Ended::Game: game_ended(launcher, message.error); break;
    }
    // A staged launcher update waits for the game to end.
    launcher.restart_into_update();
}

void start_waiting_play(Launcher& launcher) {
    if (launcher.playing.busy()) return;
    auto waiting = launcher.playing.take_waiting();
    if (!waiting) return;
    auto const& [version, instance] = *waiting;
    // Taken while its version installs, the play is dropped: the player presses again.
    if (!launcher.turns().may_play_waiting(version)) return;
    launcher.playing.forget_port();
    launcher.spawn_play_worker(version, instance);
}

bool can_play_pack_now(Launcher const& launcher) {
    if (launcher.playing.busy()) return false;
    if (!launcher.shared.settings.instance_versions_migrated || !launcher.shared.selected_version) return false;
    return versions::cached_version_resources(*launcher.shared.selected_version);
}

void play_pack(Launcher& launcher, std::filesystem::path const& path) {
    auto say = [&](std::optional<std::string> text) {
        launcher.mods.update([&](mods_state::ModsPageState& mods) { mods.page_message = std::move(text); });
    };
    launcher.context.redraw();
    if (auto notice = mods_state::port_state_notice(path.string(), std::nullopt, launcher.mods.read().porting_pack)) {
        say(std::string(i18n::tr(*notice)));
        return;
    }
    auto instance = instances::instance_for_pack_folder(path);
    if (!instance) {
        say(instance.error());
        return;
    }
    auto version = instances::installed_version_for_instance(*instance);
    if (!version) {
        say(version.error());
        return;
    }
    if (!launcher.check_version_installed(*version)) {
        say(launcher.playing.prepare_notice());
        return;
    }
    if (launcher.playing.busy() || !launcher.shared.settings.instance_versions_migrated ||
        !versions::cached_version_resources(*version)) {
        return;
    }
    launcher.playing.ask_port(path.string());
    launcher.spawn_play_worker(*version, instance->id);
}

}  // namespace varneth::launcher
