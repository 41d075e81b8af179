// The window's one root state, `Launcher`: the settings copy and the look, the page
// shown, the first-run state (welcome, data collection, sign-in), the settings-save
// failure, the own state of the pages (Home, Versions, Mods, the instance tabs and sheet,
// the instances page, Settings, the wardrobe, the chrome and the command palette: an
// entity each), the opening reveal, the four message channels of the background
// workers, the long-jobs registry, play, the operation queue and the accounts' jobs,
// the launcher's own update, and the performance recorder. `create_launcher` builds it
// inside the window: it reads the settings, decides the start page, starts the
// background workers (the storage prune after a minute, the menu entry refresh, the
// update check, the account heads) and the pump that drains their messages when they
// arrive (`drain_pump.hpp`). The operations are in their own files: play (`play.cpp`), the operation
// queue and the launcher's own update (`operations.cpp`), the drain (`drain.cpp`).
// Thread rule: the UI thread owns it; workers hold only senders (`messages.hpp`).
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <variant>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/process.hpp"
#include "content/native_mods/build_progress.hpp"
#include "game/install/install_worker.hpp"
#include "game/instances/instance.hpp"
#include "game/instances/versions.hpp"
#include "runs/launch/graphics_api_record.hpp"
#include "runs/launch/launch_options.hpp"
#include "runs/launch/play_worker.hpp"
#include "runs/launch/tracked_child.hpp"
#include "game/release_selection/release_selection.hpp"
#include "game/releases/link_records.hpp"
#include "game/self_update/update_worker.hpp"
#include "runs/storage/storage_report.hpp"
#include "window/root/launcher/accounts.hpp"
#include "window/root/launcher/channels.hpp"
#include "window/root/launcher/fetch_failure.hpp"
#include "window/root/launcher/first_run.hpp"
#include "window/root/launcher/gpu_probe.hpp"
#include "window/root/launcher/navigation.hpp"
#include "window/root/launcher/own_update.hpp"
#include "window/root/launcher/page_context.hpp"
#include "window/root/launcher/view_caches.hpp"
#include "window/root/shared_state/shared_state.hpp"
#include "window/root/launcher/console.hpp"
#include "window/root/launcher/drain_pump.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/kit/glass_ui/page_tabs.hpp"
#include "window/instances/instance_form/instance_form.hpp"
#include "window/instances/instance_form/sheet_state.hpp"
#include "window/jobs/long_jobs/long_jobs.hpp"
#include "window/jobs/operation_queue/operation_queue.hpp"
#include "window/jobs/play_flow/play_flow.hpp"
#include "window/instances/instance_form/instances_state.hpp"
#include "window/mods/mods_state/mods_jobs.hpp"
#include "window/mods/mods_state/mods_state.hpp"
#include "window/kit/nav_strip/nav_strip.hpp"
#include "window/kit/line_edit/line_edit.hpp"
#include "base/result.hpp"
#include "window/scenery/colour/colour.hpp"
#include "window/root/launcher/messages.hpp"
#include "window/root/launcher/native_state.hpp"
#include "window/kit/picture_store/picture_store.hpp"
#include "window/root/launcher/perf.hpp"
#include "window/home/home_state/home_state.hpp"
#include "window/versions/notes_cache/notes_cache.hpp"
#include "window/home/screenshot_viewer/screenshot_viewer.hpp"
#include "window/settings_page/state/settings_state.hpp"
#include "window/chrome/chrome_state/chrome_state.hpp"
#include "window/chrome/chrome_state/palette_state.hpp"
#include "window/wardrobe/wardrobe_state/wardrobe_view.hpp"
#include "window/home/tab_state/tab_state.hpp"
#include "window/home/tab_state/tabs_state.hpp"
#include "window/root/launcher/prompts.hpp"
#include "window/root/launcher/records.hpp"
#include "window/root/launcher/turns.hpp"
#include "window/kit/palette/palette.hpp"
#include "services/account/records/account_records.hpp"
#include "services/account/operations.hpp"
#include "services/settings/settings.hpp"
#include "game/telemetry/consent.hpp"
#include "ui/entity.hpp"
#include "ui/handles.hpp"
#include "ui/tasks.hpp"
#include "ui/window.hpp"
#include "ui/window_ops.hpp"
#include "ui/virtual_list.hpp"

namespace varneth::launcher {

using operation_queue::Operation;
using operation_queue::OperationKind;
using play_flow::PreLaunchJob;

// The start page `VARNETH_LAUNCHER_PAGE` asks for, compared exactly; none for any
// other value (and for "wardrobe" while cosmetics are off).
std::optional<Page> start_page_of(std::optional<std::string> const& value, bool cosmetics_enabled);
glass_ui::HomeTab home_tab_of(std::optional<std::string> const& value);
// The instance sheet's section a value of `VARNETH_LAUNCHER_SHEET` names, compared
// whole and without regard to ASCII case; none for any other value.
std::optional<std::uint8_t> sheet_section_of(std::optional<std::string> const& value);
// The section `VARNETH_LAUNCHER_SHEET` names, read from the environment.
std::optional<std::uint8_t> sheet_section_from_env();

struct Launcher;

// The long operations' bodies, as the launcher runs them; tests give fakes. Each runs on
// a worker thread of its own and reports through the messages it is given.
struct LauncherServices {
    // Installs one queued release (an update of an installed version runs the same
    // install over it).
    std::function<void(install::InstallJob const& job, releases::DownloadProgress const& progress,
                       install::InstallMessages& messages)>
        install;
    // The game's release list, read afresh.
    std::function<Result<std::vector<ReleaseRecord>, releases::CodeHostFailure>()> fetch_releases;
    // The update check of the game and the launcher.
    std::function<void(self_update::UpdateMessages& messages)> check_updates;
    // Downloads and stages a launcher release.
    std::function<void(ReleaseRecord const& record, self_update::UpdateMessages& messages)> stage_update;
    // Hands the staged update over and restarts into it: success means quit now.
    std::function<Result<void>()> restart_into_update;
    launch::PlayServices play;
    // Where this launcher lives, for whether it may replace itself.
    std::function<self_update::BackgroundDownload()> download_choice;
    // The command palette's mod search for a query, answering `PaletteResults` with the
    // generation it was given; empty while the window has no mod search, so none starts.
    std::function<void(std::string const& query, std::uint64_t generation, MessageSender const& sender)> search_mods;
    // Builds an instance's native mods once the user allowed them; empty while the window
    // has no native build, which Allow then says.
    std::function<void(NativeBuildTarget const& target, MessageSender const& sender)> native_build;
    // Runs one native build of the window on the build thread: the instance, the version
    // it builds on, whether worlds that would lose blocks are backed up first, where its
    // steps go; the build's end. Empty: the standard build of the build panel.
    std::function<NativeBuildFinished(instances::Instance const& instance, std::string const& base_version,
                                      bool back_up_worlds, native_mods::NativeBuildProgressSink const& progress)>
        run_native_build;
    // Whether the instance's native mods could move onto a newer version: the offer or
    // why there is none. Run off the UI thread. Empty: the native build's own check.
    std::function<Result<UpdateOffer>(std::filesystem::path const& instance, std::string const& version)>
        check_update_offer;
    // Keeps the prune of versions after an install off a test's data folder.
    std::function<std::vector<std::string>(std::string const& kept)> prune_versions;
    // Prepares the installed version `tag` from the Minecraft folder (or, with
    // `download`, from Mojang), its lines to `line`.
    std::function<Result<void>(std::string const& tag, std::optional<std::filesystem::path> const& minecraft,
                               bool download, std::function<void(std::string const&)> const& line)>
        prepare;
    // The program a data move starts with "--relocate-data"; this launcher's own when empty.
    std::filesystem::path data_move_program;

    static LauncherServices standard();
};

// What the launcher needs of the window it lives in.
struct LauncherContext {
    ui::TaskQueue* tasks = nullptr;
    ui::WindowOps* ops = nullptr;
    std::function<void()> redraw;     // asks the window for a frame
    std::function<void()> quit;       // ends the application
    ui::Clock const* clock = nullptr;
    std::chrono::steady_clock::time_point process_start = std::chrono::steady_clock::now();
    // The settings writer; tests make it fail.
    std::function<Result<void>(settings::Settings const&)> save_settings;
    // False in tests that must not reach the network.
    bool start_workers = true;
    // Whether the window watches its records for changes made by other programs
    // (`records.hpp`): the real window does; tests that set the records by hand don't.
    bool watch_records = false;
    // True where the window starts the workers once its first frame is on the screen
    // (`start_background_work`): their start loads libraries and starts processes, which
    // would hold up that frame, and nothing they bring is on it.
    bool workers_after_first_frame = false;
    // Where the head workers' downloads go; `profile-heads` under the launcher's data
    // folder when empty.
    std::filesystem::path heads_folder;
    // Absent members are the standard ones.
    LauncherServices services;
    // The account jobs' token store (the process's, opened on a job's thread, when
    // none) and the sign-in services (the standard ones when none).
    std::shared_ptr<account::KeychainBackend> account_store;
    std::function<account::SignInServices()> sign_in_services;
};

using home_state::InstallError;

// A version's failure as its row words it: the window's `sentence` saying what failed,
// or the offline sentence when the service's `text` says no connection was made; the
// text goes on the details line.
InstallError version_failure(std::string tag, std::string sentence, std::string text);


using play_flow::CrashNotice;


using play_flow::MissingVersion;

struct Launcher {
    LauncherContext context;
    // The long jobs under way: each holds a ticket from its start to its end, so what
    // must wait for them (a data move) asks the registry, not each feature.
    long_jobs::LongJobs jobs;
    // The records every page reads (`shared_state.hpp`); only the root's operations and
    // the drain's handlers write them.
    shared_state::Shared shared;
    // The page shown, its scroll, the open pop-up menu (`navigation.hpp`).
    Navigation nav;
    // The first run: the start's preview switches, the reveal, the welcome card, the
    // data-collection question and the sign-in gates (`first_run.hpp`).
    FirstRunState first_run;
    // The stamps through which the shared records (and the saved servers and the
    // installed content) follow what other programs change (`records.hpp`).
    RecordWatch records;
    // The channels the workers answer on, and the views' asks (`channels.hpp`).
    Channels channels;
    // What views read drawn once: heads, pictures, widths, the shortcut (`view_caches.hpp`).
    ViewCaches caches;
    std::optional<perf::BenchRun> bench_run;
    perf::PerfRecorder perf;
    ui::FocusHandle root_focus = ui::FocusHandle::make();
    // This launcher's own entity, for the handlers of what it draws.
    ui::WeakEntity<Launcher> self;

    // The services: play (the launch under way, its preparation, the watched game, the
    // marks of a start and the notices and console the pages show), the operation queue
    // (installs, removals, their progress, the offered and failed updates), the sign-in
    // and the account jobs, the launcher's own update (`own_update.hpp`).
    play_flow::Play playing{jobs};
    operation_queue::OperationQueue operations{jobs};
    // The turns the installs, a preparation, a play and the launcher's update take
    // (`turns.hpp`), asked over the two services above.
    Turns turns() const { return {playing, operations}; }
    account_jobs::AccountJobs account_work{jobs, let_go};
    OwnUpdate own_update;
    // Held while a game build is imported (the Versions page's) and while dropped files
    // are being made into instances (`hold_imports_job`).
    long_jobs::Ticket importing;
    long_jobs::Ticket imports_job;

    // The pages' own state, an entity each: Home and Versions (`home_state.hpp`), the
    // mods page, the selected instance's tabs, the instance sheet, the instances page and
    // the open instance dialog's form, Settings (one part per section), the wardrobe, the
    // chrome and the command palette, the text fields by id, and the servers page (with
    // where its workers post).
    ui::Entity<home_state::HomePage> home_page = ui::Entity<home_state::HomePage>::make();
    ui::Entity<home_state::VersionsPage> versions_page = ui::Entity<home_state::VersionsPage>::make();
    ui::Entity<mods_state::ModsPageState> mods = [this] {
        auto made = ui::Entity<mods_state::ModsPageState>::make();
        made.update([this](mods_state::ModsPageState& state) { state.jobs = jobs; });
        return made;
    }();
    ui::Entity<tab_state::TabsState> tabs = [this] {
        auto made = ui::Entity<tab_state::TabsState>::make();
        made.update([this](tab_state::TabsState& state) { state.jobs = jobs; });
        return made;
    }();
    ui::Entity<instance_form::SheetState> sheet = ui::Entity<instance_form::SheetState>::make();
    instance_form::InstancesEntity instances_state = instance_form::InstancesEntity::make();
    instance_form::FormEntity instance_form = instance_form::FormEntity::make();
    settings_page::SettingsEntity settings_state = settings_page::SettingsEntity::make();
    ui::Entity<wardrobe_page::WardrobeView> wardrobe = ui::Entity<wardrobe_page::WardrobeView>::make();
    frame::ChromeEntity chrome = frame::ChromeEntity::make();
    frame::PaletteEntity command_palette = frame::PaletteEntity::make();
    ui::Entity<line_edit::TextFields> text_fields = ui::Entity<line_edit::TextFields>::make();
    ui::Entity<servers_page::ServersPage> servers = ui::Entity<servers_page::ServersPage>::make();
    servers_page::Post servers_sender() const;
    // The native mods: the build panel (`native_state.hpp`), the GitHub section, the
    // build log viewer, and the permission question.
    NativeBuildState native;
    GithubSection github;
    build_log::BuildLogState build_log;
    NativePermission permission;
    // The question a worker waits on, while it stands on screen (`prompts.hpp`).
    std::optional<Prompt> prompt;

    // Writes the window's settings; a failure is kept for the banner and a success
    // clears it. True when written.
    bool commit_settings();
    // Shows `page`; a new page starts at its top (a fresh scroll handle for the page area).
    void switch_page(Page page);
    void reset_page_scroll();
    // Stores the four report choices; the first answer also marks the ping notice seen.
    void answer_data_collection(telemetry::Choices choices);
    // Drains the four channels in their order, applies every message, runs the drain's
    // periodic steps and asks for one redraw when anything changed.
    void handle_messages();
    // When the drain must run again though nothing is sent: 80 ms on while it polls
    // something in progress, else the next moment one of its clocks comes due; nothing
    // when only a send or a frame can change what it would find.
    std::optional<ui::TimePoint> next_drain_due() const;
    // The window's clock: the context's, else the steady clock.
    ui::TimePoint now() const;
    MessageSender message_sender() const { return MessageSender(channels.message_receiver); }
    Sender<AuxMessage> aux_sender() const { return Sender<AuxMessage>(channels.aux_receiver); }
    // What the pages are lent of the window (`page_context.hpp`).
    PageContext page_context() const;
    // What the sign-in and the account operations are lent of the root (`accounts.hpp`).
    AccountParts account_parts();
    // What the views that read the caches are lent (`view_caches.hpp`).
    ViewReads view_reads() const { return {shared, caches, *channels.view_asks, mods.read()}; }
    // Play (`play.cpp`): chooses the selected instance and starts its road; silent while
    // busy.
    void play();
    void spawn_play_worker(std::string const& version, std::optional<std::string> const& instance);
    // Whether the version's folder (and its resolved one) still holds `.installed`; when
    // not, the notice "{version} is no longer on this computer." and false (`operations.cpp`).
    bool check_version_installed(std::string const& version);
    // The operation queue and the launcher's own update (`operations.cpp`): the update's
    // ticket is held exactly while it downloads (`hold_update_job` after each change);
    // a staged update applies itself once nothing would be lost, tried once a run, and
    // "Update now" applies it at once (a failure becomes the `Failed` state); a launcher
    // older than the links' `min_launcher` starts its own update once nothing holds the
    // window; the links file is asked for once per window, off the UI thread.
    void queue_install();
    void run_next_operation();
    void hold_update_job();
    std::optional<ReleaseRecord> release_for_tag(std::string const& tag) const;
    void refresh_releases();
    void check_updates();
    void download_launcher_update(ReleaseRecord const& record);
    void restart_into_update();
    void finish_launcher_update();
    void require_min_launcher();
    void request_links();
    // Starts a head worker for each account that needs one (`plan_profile_heads`).
    void refresh_profile_heads();
    // The client folder whose assets hold the game's default skins: the selected
    // version's, else the first installed version's, else none.
    std::optional<std::filesystem::path> default_skins_folder() const;

    // The storage prune and the menu entry refresh. Declared last, so they are stopped
    // and joined first when the window goes: a prune still waiting for its minute then
    // never starts, and no worker outlives the data folders it writes into.
    std::vector<std::jthread> owned_workers;
    // Whether the workers of the start were started (`start_background_work`).
    bool background_started = false;
};

using shared_state::nightly_update_label;


// `Launcher::new`: builds the launcher and starts its workers and UI tasks; the
// tasks reach it through the weak handle of the entity it is placed in.
ui::Entity<Launcher> create_launcher(LauncherContext context);

// Starts the workers of the start (the update checks, the accounts' and the heads'
// refresh, the pollers), once: `create_launcher` does, unless the context leaves them
// to the window's first frame.
void start_background_work(Launcher& launcher);

// The selection over the instance records (`records.cpp`).
// The instance Play plays: the selected one when listed, else the first listed, else
// the selected id itself ("varneth" when none is selected).
std::string selected_instance_id(Launcher const& launcher);
// Makes `entry` the selected instance in the settings (the default one as no id) and
// saves them; a waiting native-code question goes with the instance left behind. An
// instance no longer listed once the records were looked at again (deleted by another
// program) is not written: the toast says it is gone, and false. The entry is taken by
// value: the records looked at again may replace the list a caller's entry stood in.
bool remember_selected_instance(Launcher& launcher, instances::Instance entry);
// `selected_version` anew: the installed version the selected instance plays, or none.
void refresh_selected_version(Launcher& launcher);
// Drops the instances' own pictures (the "picture:" entries of `icon_images`) after
// the list was read again, so each icon.png is read anew on the next frame; the
// built-in marks and a form's chosen picture stay.
void forget_instance_pictures(Launcher& launcher);
// Plays the selected instance (`play.cpp`) joining the friend whose invite code field
// 28 holds; the code goes to the game as typed but for its white space. Nothing happens
// for text that is no invite code, and no join is left waiting when the play does not
// start.
void join_with_invite_code(Launcher& launcher);

// The window's Install of a release for the selected instance: queued with the
// instance's install identity and started when nothing runs. Silent for a release
// without a build, one being removed, or while another install runs (unless it is
// the version the waiting game needs); an identity that can't be read or made is
// the release's install error.
void queue_install_for_instance(Launcher& launcher, release_selection::ReleaseRecord const& entry);
// Queues the update Home offers and starts it; dropped while another install runs or waits.
void start_update(Launcher& launcher, release_selection::ReleaseRecord const& release);
// The native build log's part of the pump: a read on a worker when the open viewer
// asks for one and none runs.
void native_log_load_task(Launcher& launcher);

// A tick of the partner card's clock (`partner::clock_tick`) kept in the settings, which
// are saved when it asks. False (the timer ends) once the clock has stopped.
bool partner_tick(Launcher& launcher);

// The palette's mod search answer: kept only while the palette is open and the
// answer belongs to its newest search.
void receive_palette_mods(Launcher& launcher, PaletteResults found);

// Asks the window's file chooser without waiting; `answer` runs on the UI thread with
// the picked paths (none when cancelled) or why no chooser could be shown. A chooser
// that could not be shown is also said in a toast, on whichever page asked, so no
// caller leaves the click unanswered. The answer comes back through the window's own
// channel, so a chooser that outlives the window answers nothing. Nothing happens in a
// window without operations.
using PathsAnswer = std::function<void(Launcher&, Result<std::vector<std::filesystem::path>>)>;
void choose_paths(Launcher& launcher, ui::PathChoice const& choice, PathsAnswer answer);
// Settings opened on one section (by its index in the settings' table, the accounts'
// where an account is signed in or chosen), and on one setting in it when `label`
// names one: a typed search that would hide it is cleared.
inline constexpr std::uint8_t k_accounts_section = 2;
void open_settings_at(Launcher& launcher, std::uint8_t section, std::string_view label = {});

// A click handler that runs `f` on the launcher through its weak handle; nothing once
// the window has gone.
template <class F>
auto on_launcher(ui::WeakEntity<Launcher> handle, F f) {
    return [handle, f](auto const&) { best_effort(handle.update([&](Launcher& launcher) { f(launcher); })); };
}

// What the mods page's operations are lent (`launcher.cpp`; the operations are
// `window/mods/mods_state/mods_jobs.hpp` and `pack_jobs.hpp`): the message channel, the
// thread start, the prompts, the followed instance.
mods_state::ModsContext mods_context(Launcher const& launcher);
// The selected instance's display name, as the mods page names it (`records.cpp`).
std::string mods_instance_name(Launcher const& launcher);
// The mods page's install of a result (`native_messages.cpp`); a native project of
// Varneth's registry waits for the permission, which the prompt at the top of the page
// asks for.
void install_item(Launcher& launcher, mod_browser::sources::SourceProject const& result);
// The page's switch of an installed mod; a native package switched on without the
// permission waits for the permission dialog instead.
void toggle_content(Launcher& launcher, mod_browser::Entry const& entry);
// Whether Play can start a game now (`play.cpp`): nothing runs, starts or prepares, and
// the selected version's resources are prepared.
bool can_play_pack_now(Launcher const& launcher);
// Play on a ported or installed pack: its own profile through the play worker, once
// nothing else runs and its version is prepared (else nothing); a failure to read the
// pack or its version, or a port under way on it, becomes the mods page's message.
void play_pack(Launcher& launcher, std::filesystem::path const& path);
// The window's mod search for the command palette (`operations.cpp`): Varneth's
// registry, then Modrinth, searched on a worker; the hits answer as `PaletteResults`
// with `generation`.
void search_palette(std::string const& query, std::uint64_t generation, MessageSender const& sender);
// Whether the reveal is done and the consent question is still open.
inline bool first_run_showing(Launcher const& launcher) {
    return launcher.first_run.reveal == Reveal::Done && !launcher.first_run.data_collection.consent.is_answered();
}

}  // namespace varneth::launcher
