// The window's one root state, `Launcher`: the settings copy and the look, the page
// shown, the first-run state (welcome, data collection, sign-in), the settings-save
// failure, the data-folder notices, the opening reveal, the message channel of the
// background workers and the performance recorder. `Launcher::create` builds it
// inside the window: it reads the settings, decides the start page, starts the
// background workers (the storage prune after a minute, the menu entry refresh, the
// release list, the account heads) and the UI task that drains their messages every
// 80 ms. Pages of later subsystems are not built yet; their workers are not started.
// Thread rule: the UI thread owns it; workers hold only a `MessageSender`.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "game/release_selection/release_selection.hpp"
#include "base/process.hpp"
#include "base/result.hpp"
#include "window/scenery/colour/colour.hpp"
#include "window/launcher/messages.hpp"
#include "window/launcher/perf.hpp"
#include "window/palette/palette.hpp"
#include "services/account/records/account_records.hpp"
#include "services/settings/settings.hpp"
#include "services/telemetry/consent.hpp"
#include "ui/entity.hpp"
#include "ui/handles.hpp"
#include "ui/tasks.hpp"
#include "ui/window.hpp"
#include "ui/window_ops.hpp"

namespace varneth::launcher {

enum Page : std::uint8_t { Home = 0, Versions = 1, Mods = 2, Servers = 3, Wardrobe = 4, SettingsPage = 6 };

// The start page `VARNETH_LAUNCHER_PAGE` asks for, compared exactly; none for any
// other value (and for "wardrobe" while cosmetics are off).
std::optional<std::uint8_t> start_page_of(std::optional<std::string> const& value, bool cosmetics_enabled);
std::uint8_t home_tab_of(std::optional<std::string> const& value);
// `VARNETH_LAUNCHER_SHEET`, compared without regard to ASCII case.
std::uint8_t sheet_tab_of(std::optional<std::string> const& value);

// The two preview switches of `VARNETH_LAUNCHER_PAGE`: "sign-in" and "getting-ready",
// each compared byte for byte; a value that is not UTF-8 turns neither on.
struct PreviewSwitches {
    bool sign_in = false;
    bool getting_ready = false;
};
PreviewSwitches preview_switches_of(std::optional<std::string> const& value);
// Both read one once-cell, filled by the first caller on any thread; a later change of
// the variable changes nothing.
bool page_is_sign_in();
bool getting_ready_preview();
// The largest picture side the window may upload: the probed GPU limit (at least
// 1024), or 8192 until it was probed.
std::uint32_t max_picture_side();
// The probed limit itself: absent until the probe has stored it, and when the probe
// found no GPU.
std::optional<std::uint32_t> probed_picture_side();
// The first side recorded stays; a side below 1024 counts as 1024.
void record_max_picture_side(std::uint32_t side);
// Asks the GPU through an EGL surfaceless context; records and returns its limit.
std::optional<std::uint32_t> probe_max_texture_side();
// Runs `probe` on a thread of its own and returns at once with that thread; its owner
// joins it when the window has gone, so no probe runs into the process's exit. The window starts it just before it opens, so the limit
// can be known by the first frame. "failed to spawn thread" when no thread can start.
using GpuProbe = std::function<std::optional<std::uint32_t>()>;
Result<std::jthread> spawn_gpu_probe(GpuProbe probe = probe_max_texture_side);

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
    std::optional<heads::Head> head;
    std::optional<std::chrono::steady_clock::time_point> retry_at;
};
using HeadCache = std::map<std::string, HeadEntry>;
// How long a head whose download failed waits before it is asked again.
inline constexpr std::chrono::seconds k_head_retry{60};

// Drops the entries of accounts no longer listed, marks the accounts that need a
// worker as pending and returns them: those without an entry for their current skin
// that is pending or holds an answer whose retry time has not come.
std::vector<account::records::Account> plan_profile_heads(HeadCache& cache, account::records::Accounts const& accounts,
                                                 std::chrono::steady_clock::time_point now);

// How many lines of a game's output the window keeps.
inline constexpr std::size_t k_game_output_lines = 2000;

// Text fields the window names by number.
inline constexpr std::uint8_t k_no_field = 255;
inline constexpr std::uint8_t k_server_address_field = 14;

struct DataCollectionState {
    telemetry::Consent consent;
    telemetry::Choices working;
    std::optional<std::string> error;
    bool preview = false;
    ui::ScrollHandle ask_scroll;
    ui::ScrollHandle preview_scroll;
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
    // Where the head workers' downloads go; `profile-heads` under the launcher's data
    // folder when empty.
    std::filesystem::path heads_folder;
};

// The install running now: its tag and how far it is, 0 to 1.
struct CurrentInstall {
    std::string tag;
    float progress = 0;
};
// The last two fractions of the running install, which its bar glides between.
struct InstallProgress {
    float previous = 0;
    float current = 0;
};
// The last install that could not start: its tag and the sentence the row shows.
struct InstallError {
    std::string tag;
    std::string message;
};

struct Launcher {
    LauncherContext context;

    settings::Settings settings;
    palette::Palette palette;
    bool palette_dirty = true;
    scenery::AccentSet accent_copy = scenery::default_accent_set();
    float window_scale = 1;

    std::uint8_t page = Home;
    std::uint8_t page_under_settings = Home;
    std::uint8_t home_tab = 0;
    std::uint8_t sheet_tab = 0;
    bool sign_in_open = false;
    std::uint32_t page_switches = 0;
    ui::ScrollHandle content_scroll;
    ui::ScrollHandle welcome_scroll;

    std::uint8_t release_list_state = 0;  // 0: no answer yet
    // What the versions page lists: the fetched releases, newest first; the installed
    // tags and those being removed; the running install; the last refused install; the
    // tag the selected instance plays. Installs and removals from the window keep them.
    std::vector<release_selection::ReleaseRecord> releases;
    std::vector<std::string> installed_tags;
    std::vector<std::string> removing_tags;
    std::optional<CurrentInstall> current_install;
    InstallProgress install_progress;
    std::optional<InstallError> install_error;
    std::optional<std::string> selected_version;
    std::optional<std::chrono::steady_clock::time_point> release_requested_at;
    std::optional<ui::TimePoint> first_frame_at;
    Reveal reveal = Reveal::NotStarted;
    ui::TimePoint reveal_started_at{};
    std::optional<ui::FocusHandle> splash_focus;
    ui::FocusHandle root_focus = ui::FocusHandle::make();

    std::optional<std::string> migration_error;  // the settings-save failure the banner shows
    std::optional<std::string> move_error;
    std::optional<std::string> move_done;
    DataCollectionState data_collection;
    bool signed_in = false;
    bool sign_in_required = false;

    float viewport_width = 0;
    float viewport_longest_side = 0;

    std::optional<perf::BenchRun> bench_run;
    perf::PerfRecorder perf;
    std::shared_ptr<MessageChannel> messages = std::make_shared<MessageChannel>();
    std::optional<ui::FocusHandle> focused_field;

    account::records::Accounts accounts;
    HeadCache profile_heads;

    bool ping_details_open = false;
    bool add_server_open = false;
    std::optional<std::string> server_list_error;
    std::uint8_t pending_focus = k_no_field;  // the render root focuses it next frame
    std::map<std::uint8_t, ui::FocusHandle> field_focus;
    bool command_palette_open = false;

    // The play started from the window: whether one runs, the title of its current
    // step, the lines of its preparation and game (the last `k_game_output_lines`),
    // the registry mods it updated, and how the last one ended: its failure ("{step}:
    // {sentence}") or the game's exit status.
    bool playing = false;
    std::optional<std::string> play_step;
    std::vector<std::string> game_output;
    std::vector<std::string> auto_updated;
    std::optional<std::string> play_error;
    std::optional<base::ExitStatus> game_exit;

    // Writes the window's settings; a failure is kept for the banner and a success
    // clears it. True when written.
    bool persist_settings();
    void switch_page(std::uint8_t page);
    // Stores the four report choices; the first answer also marks the ping notice seen.
    void answer_data_collection(telemetry::Choices choices);
    // Drains the workers' messages and steps the benchmark run.
    void handle_messages();
    void fetch_releases();
    // Play: runs the launch road for the instance (its id; the selected instance when
    // absent) on a worker thread of its own, `launch::play_worker`, the same steps as
    // `varneth-launcher play`. Nothing while a play runs. No control calls it yet: the
    // Play buttons of the home page and the chrome ("Launcher operations I") will.
    void play(std::optional<std::string> instance = std::nullopt);
    // Starts a head worker for each account that needs one (`plan_profile_heads`).
    void refresh_profile_heads();
    // The focus handle of a numbered text field, made on first use.
    ui::FocusHandle field_focus_handle(std::uint8_t field);
    MessageSender sender() const { return MessageSender(messages); }

    // The storage prune and the menu entry refresh. Declared last, so they are stopped
    // and joined first when the window goes: a prune still waiting for its minute then
    // never starts, and no worker outlives the data folders it writes into.
    std::vector<std::jthread> owned_workers;
};

// `Launcher::new`: builds the launcher and starts its workers and UI tasks; the
// tasks reach it through the weak handle of the entity it is placed in.
ui::Entity<Launcher> create_launcher(LauncherContext context);

// The welcome card's "What's sent?" link: shows or hides what the ping holds.
void toggle_ping_details(Launcher& launcher);
// The servers tab's "Add server": opens or closes the form and clears the tab's error;
// opening puts the keyboard focus into the address field on the next frame.
void toggle_add_server_form(Launcher& launcher);
// The window's Install of a release. Until installs run from the window's operation
// queue it records, for a release with a build that is not being removed, the
// sentence that names the command doing it as the release's install error.
void queue_install_for_instance(Launcher& launcher, release_selection::ReleaseRecord const& entry);
// Control+K: opens or closes the command palette.
void toggle_command_palette(Launcher& launcher);
// Files dropped on the window.
void import_dropped_files(Launcher& launcher, std::vector<std::filesystem::path> const& paths);

// Whether the reveal is done and the consent question is still open.
inline bool first_run_showing(Launcher const& launcher) {
    return launcher.reveal == Reveal::Done && !launcher.data_collection.consent.is_answered();
}

}  // namespace varneth::launcher
