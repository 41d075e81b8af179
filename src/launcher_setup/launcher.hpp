// The window's one root state, `Launcher`: the settings copy and the look, the page
// shown, the first-run state (welcome, data collection, sign-in), the settings-save
// failure, the data-folder notices, the opening reveal, the message channel of the
// background workers and the performance recorder. `Launcher::create` builds it
// inside the window: it reads the settings, decides the start page, starts the
// release-list worker and the UI task that drains the workers' messages every 80 ms.
// Pages of later subsystems are not built yet; their workers are not started.
// Thread rule: the UI thread owns it; workers hold only a `MessageSender`.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "colour/colour.hpp"
#include "launcher_setup/messages.hpp"
#include "launcher_setup/perf.hpp"
#include "palette/palette.hpp"
#include "settings/settings.hpp"
#include "telemetry/consent.hpp"
#include "ui/entity.hpp"
#include "ui/handles.hpp"
#include "ui/tasks.hpp"
#include "ui/window.hpp"
#include "ui/window_ops.hpp"

namespace varneth::launcher_setup {

enum Page : std::uint8_t { Home = 0, Versions = 1, Mods = 2, Servers = 3, Wardrobe = 4, SettingsPage = 6 };

// The start page `VARNETH_LAUNCHER_PAGE` asks for, compared exactly; none for any
// other value (and for "wardrobe" while cosmetics are off).
std::optional<std::uint8_t> start_page_of(std::optional<std::string> const& value, bool cosmetics_enabled);
std::uint8_t home_tab_of(std::optional<std::string> const& value);
// `VARNETH_LAUNCHER_SHEET`, compared without regard to ASCII case.
std::uint8_t sheet_tab_of(std::optional<std::string> const& value);
// The largest picture side the window may upload: the probed GPU limit (at least
// 1024), or 8192 until it was probed.
std::uint32_t max_picture_side();
void record_max_picture_side(std::uint32_t side);
// Asks the GPU through an EGL surfaceless context; records and returns its limit.
std::optional<std::uint32_t> probe_max_texture_side();

enum class Reveal : std::uint8_t { NotStarted, Started, Done };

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

    // Writes the window's settings; a failure is kept for the banner and a success
    // clears it. True when written.
    bool persist_settings();
    void switch_page(std::uint8_t page);
    // Stores the four report choices; the first answer also marks the ping notice seen.
    void answer_data_collection(telemetry::Choices choices);
    // Drains the workers' messages and steps the benchmark run.
    void handle_messages();
    void fetch_releases();
    MessageSender sender() const { return MessageSender(messages); }
};

// `Launcher::new`: builds the launcher and starts its workers and UI tasks; the
// tasks reach it through the weak handle of the entity it is placed in.
ui::Entity<Launcher> create_launcher(LauncherContext context);

// Whether the reveal is done and the consent question is still open.
inline bool first_run_showing(Launcher const& launcher) {
    return launcher.reveal == Reveal::Done && !launcher.data_collection.consent.is_answered();
}

}  // namespace varneth::launcher_setup
