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
#include "window/launcher/accounts.hpp"
#include "window/launcher/console.hpp"
#include "window/launcher/drain_pump.hpp"
#include "window/glass_ui/glass_ui.hpp"
#include "window/instance_form/instance_form.hpp"
#include "window/instance_form/sheet_state.hpp"
#include "window/long_jobs/long_jobs.hpp"
#include "window/operation_queue/operation_queue.hpp"
#include "window/play_flow/play_flow.hpp"
#include "window/instance_form/instances_state.hpp"
#include "window/mods_state/mods_jobs.hpp"
#include "window/mods_state/mods_state.hpp"
#include "window/nav_strip/nav_strip.hpp"
#include "window/line_edit/line_edit.hpp"
#include "base/result.hpp"
#include "window/scenery/colour/colour.hpp"
#include "window/launcher/messages.hpp"
#include "window/launcher/native_state.hpp"
#include "window/picture_store/picture_store.hpp"
#include "window/launcher/perf.hpp"
#include "window/home_state/home_state.hpp"
#include "window/notes_cache/notes_cache.hpp"
#include "window/screenshot_viewer/screenshot_viewer.hpp"
#include "window/settings_page/state/settings_state.hpp"
#include "window/chrome_state/chrome_state.hpp"
#include "window/chrome_state/palette_state.hpp"
#include "window/wardrobe_state/wardrobe_view.hpp"
#include "window/tab_state/tab_state.hpp"
#include "window/tab_state/tabs_state.hpp"
#include "window/launcher/prompts.hpp"
#include "window/launcher/records.hpp"
#include "window/palette/palette.hpp"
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

enum Page : std::uint8_t { Home = 0, Versions = 1, Mods = 2, Servers = 3, Wardrobe = 4, SettingsPage = 6 };

// The start page `VARNETH_LAUNCHER_PAGE` asks for, compared exactly; none for any
// other value (and for "wardrobe" while cosmetics are off).
std::optional<std::uint8_t> start_page_of(std::optional<std::string> const& value, bool cosmetics_enabled);
std::uint8_t home_tab_of(std::optional<std::string> const& value);
// The instance sheet's section a value of `VARNETH_LAUNCHER_SHEET` names, compared
// whole and without regard to ASCII case; none for any other value.
std::optional<std::uint8_t> sheet_section_of(std::optional<std::string> const& value);
// The section `VARNETH_LAUNCHER_SHEET` names, read from the environment.
std::optional<std::uint8_t> sheet_section_from_env();

// The two preview switches of `VARNETH_LAUNCHER_PAGE`: "sign-in" and "getting-ready",
// each compared byte for byte; a value that is not UTF-8 turns neither on.
struct PreviewSwitches {
    bool sign_in = false;
    bool getting_ready = false;
};
PreviewSwitches preview_switches_of(std::optional<std::string> const& value);
// The largest picture side the window may upload: the probed GPU limit (at least
// 1024), or 8192 until it was probed.
std::uint32_t max_picture_side();
// The probed limit itself: absent until the probe has stored it, and when the probe
// found no GPU.
std::optional<std::uint32_t> probed_picture_side();
// The first side recorded stays; a side below 1024 counts as 1024.
void record_max_picture_side(std::uint32_t side);
// Asks every adapter EGL lists (the surfaceless default one when it lists none) for
// its texture limit; records and returns the smallest.
std::optional<std::uint32_t> probe_max_texture_side();
// The smallest of the adapters' limits, those that gave none left out.
std::optional<std::uint32_t> smallest_adapter_side(std::span<std::optional<std::uint32_t> const> sides);
// Runs `probe` on a thread of its own and returns at once with that thread; its owner
// joins it when the window has gone, so no probe runs into the process's exit. The window starts it just before it opens, so the limit
// can be known by the first frame. "failed to spawn thread" when no thread can start.
using GpuProbe = std::function<std::optional<std::uint32_t>()>;
Result<std::jthread> spawn_gpu_limit_probe(GpuProbe probe = probe_max_texture_side);

namespace detail {
// Forgets the recorded side, so tests start from an unprobed process.
void forget_picture_side();
}  // namespace detail

enum class Reveal : std::uint8_t { NotStarted, Started, Done };

// A cached account head: asked for the skin address `skin`; pending until the worker
// answers. A download that failed may be asked again once `retry_at` has come.
struct HeadEntry {
    std::optional<std::string> skin;
    bool pending = true;
    std::optional<heads::Head> head{};
    std::optional<std::chrono::steady_clock::time_point> retry_at{};
    // The face drawn at a tile size and window scale (their bit patterns), each made
    // once; a new face forgets them.
    mutable std::map<std::pair<std::uint32_t, std::uint32_t>, std::shared_ptr<ui::ImageData const>> pictures{};
};
using HeadCache = std::map<std::string, HeadEntry>;
// How long a head whose download failed waits before it is asked again.
inline constexpr std::chrono::seconds k_head_retry{60};

// Drops the entries of accounts no longer listed, marks the accounts that need a
// worker as pending and returns them: those without an entry for their current skin
// that is pending or holds an answer whose retry time has not come.
std::vector<account::records::Account> plan_profile_heads(HeadCache& cache, account::records::Accounts const& accounts,
                                                 std::chrono::steady_clock::time_point now);

// Text fields the window names by number.
inline constexpr std::uint8_t k_no_field = line_edit::k_no_field;
inline constexpr std::uint8_t k_server_name_field = 13;
inline constexpr std::uint8_t k_server_address_field = 14;

struct DataCollectionState {
    telemetry::Consent consent;
    telemetry::Choices working;
    std::optional<std::string> error;
    bool preview = false;
    ui::ScrollHandle ask_scroll;
    ui::ScrollHandle preview_scroll;
};

struct Launcher;

using home_state::FetchFailure;

// The failure as the window shows it, in the reader's language: what failed (offline,
// the code host's answer, its rate limit), never the transport's own words or a host name.
std::string fetch_failure_text(FetchFailure const& failure);

// The addresses asked and the transport's own account, for a details line under the
// sentence; empty when the sentence says all.
std::string fetch_failure_details(FetchFailure const& failure);

// True when the code host could not be reached at all.
bool fetch_failure_offline(FetchFailure const& failure);

// The native build a permission request waits on: the instance and its game folder.
struct NativeBuildTarget {
    std::string instance;
    std::filesystem::path home;
};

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

// The install running now: its tag and how far it is, 0 to 1.
struct CurrentInstall {
    std::string tag;
    float progress = 0;
};
using home_state::InstallError;

// A version's failure as its row words it: the window's `sentence` saying what failed,
// or the offline sentence when the service's `text` says no connection was made; the
// text goes on the details line.
InstallError version_failure(std::string tag, std::string sentence, std::string text);

// The launcher's own update.
namespace update_state {
struct Idle {};
struct Downloading {
    std::string version;
    float fraction = 0;
};
struct Ready {
    std::string version;
};
// This installation cannot replace its own program.
struct Unavailable {
    std::optional<std::string> error;
};
struct Failed {
    std::string error;
};
}  // namespace update_state
using LauncherUpdate = std::variant<update_state::Idle, update_state::Downloading, update_state::Ready,
                                    update_state::Unavailable, update_state::Failed>;

using play_flow::CrashNotice;

// What waits for the permission to run native mods, by what asked for it.
namespace permission {
// A native build needing these mod keys of the instance at `home`.
struct BuildInstance {
    std::vector<std::string> keys;
    std::filesystem::path home;
    // Asks for the build again once allowed (the build panel's request).
    std::function<void(Launcher&)> build{};
};
// Switching an installed native package of `home` on: the switch runs again once
// allowed, with its own checks and its sentence.
struct ToggleContent {
    mod_browser::Entry entry;
    std::filesystem::path home;
};
// An install of the mod browser.
struct InstallPack {
    mod_browser::sources::SourceProject project;
};
// A mod from a code host; `install` starts it once allowed.
struct InstallFromSource {
    std::string origin_display;
    std::function<void(Launcher&)> install;
};
// A mod key to add to the instance's mods list.
struct EnableMod {
    std::string key;
    std::filesystem::path home;
};
}  // namespace permission
using NativePermissionRequest = std::variant<permission::BuildInstance, permission::ToggleContent, permission::InstallPack,
                                             permission::InstallFromSource, permission::EnableMod>;

using play_flow::MissingVersion;

struct Launcher {
    LauncherContext context;
    // The long jobs under way: each holds a ticket from its start to its end, so what
    // must wait for them (a data move) asks the registry, not each feature.
    long_jobs::LongJobs jobs;

    settings::Settings settings;
    // The settings as last read from or written to the file: a save writes only what
    // differs from it, so changes made elsewhere meanwhile are kept.
    settings::Settings settings_saved;
    palette::Palette palette;
    bool palette_dirty = true;
    scenery::AccentSet accent_copy = scenery::default_accent_set();
    float window_scale = 1;

    std::uint8_t page = Home;
    // The page under the settings page in the glass look.
    std::uint8_t return_page = Home;
    // What `VARNETH_LAUNCHER_PAGE` asked of this window when it opened, like the start
    // page: each window reads it anew.
    PreviewSwitches preview;
    bool sign_in_open = false;
    // With the "sign-in" start: the version and instance id selected when the window
    // opened, as the raised sign-in request recorded them.
    std::optional<std::pair<std::string, std::string>> sign_in_target;
    std::uint32_t page_requests = 0;
    // Widths of named boxes as last laid out, for the overflow tooltips (the home title).
    glass_ui::WidthCache text_widths = std::make_shared<std::map<std::string, float>>();
    std::uint64_t page_changes = 0;
    ui::ScrollHandle content_scroll;
    ui::ScrollHandle welcome_scroll;
    // The rows of tabs that scroll sideways when the window is too narrow for them: the
    // blocks Home tabs and the blocks Mods kinds.
    ui::ScrollHandle home_tabs_scroll;
    ui::ScrollHandle mods_kinds_scroll;

    // What the versions page lists: the fetched releases, newest first; the installed
    // tags (those being removed and the running install are the operation queue's); the
    // last failed install; the tag the selected instance plays.
    std::vector<ReleaseRecord> releases;
    std::vector<std::string> installed_versions;
    std::optional<InstallError> install_error;
    std::optional<std::string> selected_version;
    std::optional<ui::TimePoint> first_frame_at;
    Reveal reveal = Reveal::NotStarted;
    ui::TimePoint reveal_started_at{};
    std::optional<ui::FocusHandle> splash_focus;
    ui::FocusHandle root_focus = ui::FocusHandle::make();

    // The operation queue: waiting installs, front first, the running one (how far it
    // is, what it was started for, when it started), the versions being removed, an
    // update offered for an installed version and one whose install failed; the newest
    // release not installed yet.
    operation_queue::OperationQueue operations{jobs};
    std::optional<ReleaseRecord> available_release;
    std::vector<std::string> pruned_versions;

    // The launcher's own update: its state, the last check's start and failure, the
    // newer launcher release, the staged version, and whether the restart was tried.
    LauncherUpdate launcher_update;
    // Held while the update downloads (`hold_update_job` after each change of it).
    long_jobs::Ticket update_job;
    std::optional<ui::TimePoint> launcher_check_started;
    // The toast the last drain saw (its id), so one that appears, changes or expires
    // between frames still gets its redraw.
    std::optional<std::uint64_t> toast_seen_id;
    std::optional<FetchFailure> update_check_error;
    std::optional<ReleaseRecord> launcher_release;
    std::optional<std::string> staged_version;
    bool update_restart_tried = false;
    // Whether the links' oldest supported launcher was dealt with: found not newer than
    // this one, or its self-update started. New links ask again.
    bool min_launcher_settled = false;
    // Whether this window asked for the links file already.
    bool links_requested = false;

    std::optional<std::string> settings_error;  // the settings-save failure the banner shows
    // The settings page's own state, one part per section (`settings_state.hpp`).
    settings_page::SettingsEntity settings_state = settings_page::SettingsEntity::make();
    DataCollectionState data_collection;
    // `has_signed_in_account`: an account plays (a sign-in finished, or one was selected
    // when the window opened).
    bool signed_in = false;

    float viewport_width = 0;
    float viewport_longest_side = 0;

    std::optional<perf::BenchRun> bench_run;
    perf::PerfRecorder perf;
    // The receiving ends of the four channels: the window owns them, and every sender a
    // worker holds reaches its channel only weakly.
    std::shared_ptr<MessageChannel> message_receiver = new_channel<LauncherMessage>();
    std::shared_ptr<Channel<ServersMessage>> servers_receiver = new_channel<ServersMessage>();
    std::shared_ptr<Channel<AuxMessage>> aux_receiver = new_channel<AuxMessage>();
    std::shared_ptr<Channel<SourcesMessage>> sources_receiver = new_channel<SourcesMessage>();
    // When the channels are drained: on a send, after a frame, at the drain's own next
    // moment (`next_drain_due`).
    DrainPump drain_pump;

    account::records::Accounts accounts;
    HeadCache profile_heads;
    std::vector<instances::Instance> instances;
    // The stamps through which the copies above (and the settings, the saved servers and
    // the installed content) follow what other programs change (`records.hpp`).
    RecordWatch records;

    bool ping_details_open = false;
    // The native build log viewer.
    build_log::BuildLogState build_log;
    // The command palette (`palette_state.hpp`): open exactly while its `open` is present.
    frame::PaletteEntity command_palette = frame::PaletteEntity::make();
    // The native-mods question: the request waiting on it, the last failure to record
    // the answer, and the build that raised a build request.
    std::optional<NativePermissionRequest> native_prompt;
    std::optional<std::string> native_permission_error;
    std::optional<NativeBuildTarget> pending_build;
    // The build panel's state (`native_state.hpp`) and the GitHub section's.
    NativeBuildState native;
    GithubSection github;
    // The selected instance's tabs (`tabs_state.hpp`): their lists, pictures and console.
    ui::Entity<tab_state::TabsState> tabs = [this] {
        auto made = ui::Entity<tab_state::TabsState>::make();
        made.update([this](tab_state::TabsState& state) { state.jobs = jobs; });
        return made;
    }();

    // Play. The play under way and its game (`playing`: what is being started, its
    // stop control, the preparation and the play waiting for it, the watched game and
    // the folder of the last one; the line under Play, the title of the current step,
    // the preparation's notice, the crash notice and the game's console).
    play_flow::Play playing{jobs};
    std::optional<std::string> starting_instance;
    std::optional<std::string> pending_port;
    std::optional<std::string> started_port;
    std::optional<std::string> pending_world;
    std::optional<std::pair<std::string, std::optional<std::string>>> pending_join;
    std::optional<std::string> playing_version;
    std::optional<ui::TimePoint> play_cooldown;
    std::optional<ui::TimePoint> play_started;

    // The Home and Versions pages' own state (`home_state.hpp`).
    ui::Entity<home_state::HomePage> home_page = ui::Entity<home_state::HomePage>::make();
    ui::Entity<home_state::VersionsPage> versions_page = ui::Entity<home_state::VersionsPage>::make();
    // The open pop-up menu ("play-menu", "folder-menu", a row's menu...) and the menu a
    // press from outside last closed, with where that press was: one at a time across
    // the window.
    std::optional<std::string> open_menu;
    std::optional<std::pair<std::string, ui::Point>> menu_dismiss;
    // Whether a game build import (the Versions page's) runs.
    long_jobs::Ticket importing;
    // The window's text fields by id (`text_fields.hpp`): their editing state and focus
    // handles, the one with the keyboard focus, the one whose value a page refused with
    // the sentence it shows, the one whose whole text the next key replaces, and the one
    // the render root focuses next frame.
    ui::Entity<line_edit::TextFields> text_fields = ui::Entity<line_edit::TextFields>::make();
    // The wardrobe (page 4) for the selected account, kept by the wardrobe page
    // (`wardrobe_state/wardrobe_view.hpp`).
    ui::Entity<wardrobe_page::WardrobeView> wardrobe = ui::Entity<wardrobe_page::WardrobeView>::make();
    // The servers page's delete confirmation is open; Escape in any field closes it.
    bool delete_confirm_open = false;
    // This launcher's own entity, for the handlers of what it draws.
    ui::WeakEntity<Launcher> self;
    // The servers page (page 3): its state, and where its workers post.
    servers_page::ServersPage servers;
    servers_page::Post servers_sender() const;
    // The mods page (page 2).
    ui::Entity<mods_state::ModsPageState> mods = [this] {
        auto made = ui::Entity<mods_state::ModsPageState>::make();
        made.update([this](mods_state::ModsPageState& state) { state.jobs = jobs; });
        return made;
    }();
    // The instance dialogs: the form while one is open, and the instances page's own
    // state (`instance_form/instances_state.hpp`).
    instance_form::FormEntity instance_form = instance_form::FormEntity::make();
    // The sheet that edits one instance (`sheet_state.hpp`): its section, launch panel,
    // folder's space and export page.
    using LaunchPanel = instance_form::LaunchPanel;
    using SpaceUsed = instance_form::SpaceUsed;
    using ExportWorld = instance_form::ExportWorld;
    using ExportDone = instance_form::ExportDone;
    using ExportState = instance_form::ExportState;
    ui::Entity<instance_form::SheetState> sheet = ui::Entity<instance_form::SheetState>::make();
    // The instances page and the instance dialog (`instances_state.hpp`).
    instance_form::InstancesEntity instances_state = instance_form::InstancesEntity::make();
    // Held while dropped files are being made into instances (`hold_imports_job`).
    long_jobs::Ticket imports_job;

    // The chrome around the page (`frame`): its own state (`chrome_state.hpp`); when the
    // side lists were last read (none: read before the next frame's chrome).
    frame::ChromeEntity chrome = frame::ChromeEntity::make();
    std::optional<ui::TimePoint> side_lists_loaded_at;
    // Whether the instance asked last has a desktop shortcut: views read it and ask for
    // it to be kept (`view_asks`); emptied by every shortcut toggle.
    std::optional<std::pair<std::string, bool>> shortcut_cache;
    // How the last desktop-shortcut toggle ended, for the instance it was for.
    struct ShortcutNotice {
        std::string instance;
        bool failed = false;
        std::string text;
    };
    std::optional<ShortcutNotice> shortcut_notice;
    // Pictures drawn once per key and size. Views only read them; one missing is asked
    // for on `view_asks` and shows from the next frame on.
    std::map<std::string, std::shared_ptr<ui::ImageData const>> icon_images;
    // What views ask of the caches above while they draw: each ask runs after the frame
    // (`instances_page::fill_view_asks`) and is true when it changed what a view shows.
    using ViewAsk = std::function<bool(Launcher&)>;
    std::shared_ptr<Channel<ViewAsk>> view_asks = std::make_shared<Channel<ViewAsk>>();
    // The launcher's outside links: the built-in ones until fetched ones arrive.
    std::optional<releases::Links> links;

    // Writes the window's settings; a failure is kept for
    // the banner and a success clears it. True when written.
    bool commit_settings();
    void switch_page(std::uint8_t page);
    // A new page starts at its top: the page area gets a fresh scroll handle.
    void reset_page_scroll();
    // Stores the four report choices; the first answer also marks the ping notice seen.
    void answer_data_collection(telemetry::Choices choices);
    // Drains the four channels in their order, applies every message, runs the drain's
    // periodic steps and asks for one redraw when anything changed.
    void handle_messages();
    // When the drain must run again though nothing is sent: 80 ms on while it polls
    // something in progress (a sign-in, a play waiting for its version, the servers
    // page, a toast on screen, ...), else the next moment one of its clocks comes due
    // (the memory sample, the release recheck); nothing when only a send or a frame
    // can change what it would find.
    std::optional<ui::TimePoint> next_drain_due() const;
    // The window's clock: the context's, else the steady clock.
    ui::TimePoint now() const;

    // Play: chooses the selected instance and starts its road (the play worker for
    // Varneth, the start thread for Java); silent while busy.
    void play();
    // Whether the version's folder (and its resolved one) still holds `.installed`;
    // when not, the notice "{version} is no longer on this computer." and false.
    bool check_version_installed(std::string const& version);
    void spawn_play_worker(std::string const& version, std::optional<std::string> const& instance);

    // The operation queue.
    void queue_install();
    void run_next_operation();
    // Keeps the update's ticket held exactly while it downloads: after each change of it.
    void hold_update_job();
    std::optional<ReleaseRecord> release_for_tag(std::string const& tag) const;
    void refresh_releases();
    // The launcher's own update.
    void check_updates();
    void download_launcher_update(ReleaseRecord const& record);
    // Applies a staged update by itself once nothing would be lost, tried once a run.
    void restart_into_update();
    // Applies the staged update and quits into the new launcher (restarts in place when
    // nothing is staged); a failure becomes the `Failed` state. "Update now" calls it
    // directly: the user's press needs no quiet moment.
    void finish_launcher_update();
    // A launcher older than the links' `min_launcher` starts its own update, once, as
    // soon as no game, preparation or install holds the window.
    void require_min_launcher();
    // Asks the code host for `launcher/links.json` off the UI thread, once per window;
    // the answer arrives as `LinksFetched` (the built-in links on any failure).
    void request_links();

    // Starts a head worker for each account that needs one (`plan_profile_heads`).
    void refresh_profile_heads();
    // The client folder whose assets hold the game's default skins: the selected
    // version's, else the first installed version's, else none.
    std::optional<std::filesystem::path> default_skins_folder() const;
    MessageSender message_sender() const { return MessageSender(message_receiver); }
    Sender<AuxMessage> aux_sender() const { return Sender<AuxMessage>(aux_receiver); }

    // Signing in and the saved accounts (`accounts.hpp`): the sign-in's state and
    // worker, the saved account being signed in again, the account jobs by uuid with
    // their last steps and checks, when all were last checked, and where sign-ins are
    // kept when not in the keychain (`account_jobs.hpp`); the sign-in gate.
    account_jobs::AccountJobs account_work{jobs, let_go};
    bool sign_in_gate_open = false;
    bool start_gate_done = false;
    // The question a worker waits on, while it stands on screen (`prompts.hpp`).
    std::optional<Prompt> prompt;

    // The storage prune and the menu entry refresh. Declared last, so they are stopped
    // and joined first when the window goes: a prune still waiting for its minute then
    // never starts, and no worker outlives the data folders it writes into.
    std::vector<std::jthread> owned_workers;
    // Whether the workers of the start were started (`start_background_work`).
    bool background_started = false;
};

// A Nightly's tag as the player reads it: "{date} update", with the build's time in UTC
// when the release list holds another Nightly of the same day; any other tag unchanged.
std::string nightly_update_label(Launcher const& launcher, std::string const& tag);

// `Launcher::new`: builds the launcher and starts its workers and UI tasks; the
// tasks reach it through the weak handle of the entity it is placed in.
ui::Entity<Launcher> create_launcher(LauncherContext context);

// Starts the workers of the start (the update checks, the accounts' and the heads'
// refresh, the pollers), once: `create_launcher` does, unless the context leaves them
// to the window's first frame.
void start_background_work(Launcher& launcher);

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

// The welcome card's "What's sent?" link: shows or hides what the ping holds.
void toggle_ping_details(Launcher& launcher);
// The servers tab's "Add server": opens or closes the form and clears the tab's error;
// opening puts the keyboard focus into the address field on the next frame.
void toggle_add_server_form(Launcher& launcher);
// The multiplayer tab's "add": the name and address fields' server goes into the
// `servers.dat` of the game folder the tab shows. A failure (an empty address, a list
// that can't be read or written) is the tab's error and the form stays open with its
// texts; a success empties the fields and closes the form.
bool save_server_entry(Launcher& launcher);
// The window's Install of a release for the selected instance: queued with the
// instance's install identity and started when nothing runs. Silent for a release
// without a build, one being removed, or while another install runs (unless it is
// the version the waiting game needs); an identity that can't be read or made is
// the release's install error.
void queue_install_for_instance(Launcher& launcher, release_selection::ReleaseRecord const& entry);
// The native build log's part of the pump: a read on a worker when the open viewer
// asks for one and none runs.
void native_log_load_task(Launcher& launcher);

// The partner card's clock, every 10 s of open window: adds 10 to the seconds seen,
// saving at each full minute and at 180, the mark from which the card offers "HIDE".
// False (the timer ends) once 180 is reached or the card was hidden.
bool partner_tick(Launcher& launcher);

// The palette's mod search answer: kept only while the palette is open and the
// answer belongs to its newest search.
void receive_palette_mods(Launcher& launcher, PaletteResults found);
// The open shot's picture at the side the window wants: kept when it is the one at hand,
// else read on a worker (the old one stays drawn until the answer); stale answers are dropped.
void request_screenshot_picture(Launcher& launcher);
void receive_screenshot_picture(Launcher& launcher, ScreenshotPictureLoaded loaded);
// The open screenshot's picture for this frame: at the viewer's size, else the same
// shot at another size already decoded, else none.
std::shared_ptr<ui::ImageData const> shown_screenshot_picture(Launcher& launcher);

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
// The toast of a chooser that could not be shown; `error`, saying why, goes to standard error.
void show_chooser_failure(Launcher& launcher, std::string const& error);

// A click handler that runs `f` on the launcher through its weak handle; nothing once
// the window has gone.
template <class F>
auto on_launcher(ui::WeakEntity<Launcher> handle, F f) {
    return [handle, f](auto const&) { best_effort(handle.update([&](Launcher& launcher) { f(launcher); })); };
}

// The window's side of the mods page's operations (`mods_link.cpp`; the operations are
// `window/mods_state/mods_jobs.hpp`): what the page's jobs are lent (the message
// channel, the thread start, the prompts, the followed instance) and the steps that
// reach beyond the page.
mods_state::ModsContext mods_context(Launcher const& launcher);
// The mods page's picture of an address at a size class (128 icons, 960 gallery) for a
// view, or null while there is none: one never asked for is asked with
// `ModsPictureWanted`, which the page's pictures (`mods_state::cached_picture`) take up.
std::shared_ptr<ui::ImageData const> mods_picture(Launcher const& launcher, std::string const& url, std::uint32_t size);
// The selected instance's display name, as the mods page names it.
std::string mods_instance_name(Launcher const& launcher);
// The mods page on its modpacks view, with the ported pack `pack` opened when one is
// named; a page already on that view only switches the pack, it starts no search.
void show_mods_for(Launcher& launcher, std::optional<std::string> const& pack);
// Whether the mods page works on a ported pack: its modpacks view shown, with a pack
// opened. The side lists then mark that pack's row instead of the selected instance.
bool working_on_port(Launcher const& launcher);
// The page's install of a result; a native project of Varneth's registry waits for the
// permission, which the prompt at the top of the page asks for.
void install_item(Launcher& launcher, mod_browser::sources::SourceProject const& result);
// The page's switch of an installed mod; a native package switched on without the
// permission waits for the permission dialog instead.
void toggle_content(Launcher& launcher, mod_browser::Entry const& entry);
// The modpacks view's import: the desktop's file dialog (a folder when `folder`) on a
// worker, then `import_pack_source` with the chosen path; a closed dialog does nothing.
void import_pack_dialog(Launcher& launcher, bool folder);
// Imports a Java modpack file or instance folder as a ported pack on a worker, its
// progress lines into the pack log and its result or failure as the page message.
// Nothing while another pack job runs.
void import_pack_source(Launcher& launcher, std::filesystem::path const& path);
// The modpacks view's lists (`ports.cpp`): the ported packs, read on a worker when the
// view shows and no list is at hand, and once in the window's life the instances of
// other launchers on this computer.
void refresh_pack_lists(Launcher& launcher);
// "Open" on a ported pack or on a found instance already imported.
void open_ported_pack(Launcher& launcher, std::string const& name);
// "Import" on a found instance: its folder goes through `import_pack_source`.
void import_found_instance(Launcher& launcher, std::size_t index);
// Port on the opened ported pack: the port pipeline on a worker, its lines into the
// pack log and its result as the page message; with `own_jars` the folder dialog asks
// first for a folder of the user's own jars. Nothing while a pack job runs.
void port_ported_pack(Launcher& launcher, bool own_jars);
void start_port(Launcher& launcher, std::string const& name, std::optional<std::filesystem::path> const& own_jars);
// The pack whose game is starting, while a launch is under way.
std::optional<std::string> starting_pack(Launcher const& launcher);
// Whether Play can start a game now: nothing runs, starts or prepares, and the selected
// version's resources are prepared.
bool can_play_pack_now(Launcher const& launcher);
// Play on a ported or installed pack: its own profile through the play worker, once
// nothing else runs and its version is prepared (else nothing); a failure to read the
// pack or its version, or a port under way on it, becomes the page message.
void play_pack(Launcher& launcher, std::filesystem::path const& path);
// The opened pack's class filter: the list shows that class (255 all) from its top.
void choose_pack_filter(Launcher& launcher, std::uint8_t filter);
// The two-step Remove of a ported pack: the first press arms it, a second on the same
// pack deletes its folder on a worker (only a listed pack, only a folder of `ports`).
void remove_ported_pack_press(Launcher& launcher, std::string const& name);
// The same two steps for a modpack installed from Varneth's registry, by its folder
// name (pending as "varneth:{name}"): the second press removes its folder on a worker
// and reads the instances again.
void remove_installed_pack_press(Launcher& launcher, std::string const& name, std::filesystem::path const& folder);
// The window's mod search for the command palette: Varneth's registry, then Modrinth,
// searched on a worker; the hits answer as `PaletteResults` with `generation`.
void search_palette(std::string const& query, std::uint64_t generation, MessageSender const& sender);
// Whether the reveal is done and the consent question is still open.
inline bool first_run_showing(Launcher const& launcher) {
    return launcher.reveal == Reveal::Done && !launcher.data_collection.consent.is_answered();
}

}  // namespace varneth::launcher
