// The window itself: the root view `Shell`, which stacks the `Backdrop` under the
// `Launcher`, and the application start that opens "Varneth Launcher" (class
// "varneth-launcher", 1180 × 760, never below 960 × 600) with its actions "Quit" and
// "CloseWindow", builds the `Launcher` and runs the loop until the window closes.
// The backdrop is the window's base colour with the animated dusk `Scene` over it (the
// themed `SkyView` for themes whose glass samples the sky) and the `Rain` above in the
// dark themes that rain. The scenery is told its inputs only when they change.
// Thread rule: the main thread, which becomes the UI thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ui/entity.hpp"
#include "ui/window.hpp"
#include "window/scenery/rain/rain.hpp"
#include "window/scenery/scene/view/scene_view.hpp"
#include "window/scenery/glass/glass.hpp"
#include "window/scenery/sky/sky.hpp"

namespace varneth::launcher {
struct Launcher;
}  // namespace varneth::launcher

namespace varneth::ui::shaping {
class FontCollection;
}
namespace varneth::ui::window {
class App;
}

namespace varneth::window_root {

struct BackdropLook {
    float hue = 0, saturation = 0, lightness = 0, alpha = 0;
    bool scene_layer = false;
    bool rain_layer = false;
    bool veil = false;
    bool operator==(BackdropLook const&) const = default;
};

struct Backdrop {
    ui::Entity<scenery::Scene> scene;
    ui::Entity<scenery::Rain> rain;
    ui::Entity<scenery::sky::SkyView> sky;
    ui::Executor* executor = nullptr;  // where the sky's glass backdrop is made
    std::function<void()> redraw;
    std::optional<BackdropLook> look;
    std::uint32_t redraws = 0;  // how often a new look marked it for redraw
    // The base colour alone, no scenery: what a test that reads only the pages' layout
    // draws, without painting and baking a landscape at every size it tries.
    bool plain = false;
    // Stores a changed look; the same look again changes nothing.
    void set_look(BackdropLook const& next);
    ui::Element render(ui::Window& window);
    // The views made once with the window; without services their work runs at once.
    static ui::Entity<Backdrop> make(scenery::SceneServices services, ui::TimePoint start);
};

// What the scenery is told; compared whole, so a frame that changes nothing in the
// look or the window's size costs the scenery nothing.
struct BackdropInputs {
    BackdropLook look;
    std::optional<std::uint32_t> tint;  // the dark look with an accent of its own
    ui::Size window_size{};
    float window_scale = 1;
    bool rain_on = false;
    std::uint32_t accent = 0;
    float blur = 0;  // of the glass backdrop; 0 in Performance mode
    bool performance = false;
    scenery::KeepOutRects glass_rects{};
    std::optional<scenery::ThemeBase> sky_base;  // while the sky is shown
    bool operator==(BackdropInputs const&) const = default;
};
BackdropInputs backdrop_inputs_of(launcher::Launcher const& launcher, ui::Size window_size, float window_scale);

// The background task of the sky's glass backdrop: the sky's still snapshot for the
// key's theme and size, blurred at both strengths; none when it could not be made.
// The panels frost over a still sky, so the bake takes no clock: one picture per key.
std::optional<scenery::scene::BlurredBackdrop> bake_backdrop_frame(scenery::glass::SkyKey const& key);

struct Shell {
    ui::Entity<Backdrop> backdrop;
    ui::Entity<launcher::Launcher> launcher;
    std::optional<BackdropInputs> backdrop_cache{};  // the inputs the scenery was last given
    ui::Element render(ui::Window& window);
    // Hands changed inputs to the scenery views; true when they changed.
    bool update_backdrop(BackdropInputs const& inputs);
    // Asks the glass whether a sky backdrop must be made, and makes it in the background.
    void request_sky_backdrop(ui::Window& window);
};

// The window's base colour as the backdrop's look.
BackdropLook backdrop_look_of(launcher::Launcher const& launcher);

// The icons the window draws, by asset name ("icons/close.svg", ...); none when missing.
std::shared_ptr<std::string const> icon_source(std::string_view name);

// The application menus and the actions their items run.
struct MenuItem {
    std::string name;
    std::string action;
    bool operator==(MenuItem const&) const = default;
};
struct Menu {
    std::string name;
    std::vector<MenuItem> items;
    bool operator==(Menu const&) const = default;
};
// "Varneth Launcher" with "Quit Varneth Launcher" (translated), then "Window" with
// "Close Window"; the menu names stay English.
std::vector<Menu> app_menus();

// An open window with its `Shell`, ready to run.
struct WindowSession {
    std::unique_ptr<ui::shaping::FontCollection> fonts;
    std::unique_ptr<ui::window::App> app;
    std::unique_ptr<Shell> shell;
    // The desktops the window runs on (X11, Wayland) show no global menu bar; the menus
    // are kept for the session, and their actions are registered with the window.
    std::vector<Menu> menus;
    ~WindowSession();
    int run();
};
// Opens "Varneth Launcher" and builds the `Launcher` in it.
Result<std::unique_ptr<WindowSession>> start_launcher_window(std::chrono::steady_clock::time_point process_start);

// Opens the window and runs it until it closes; the process's exit status.
int run_window(std::chrono::steady_clock::time_point process_start);

}  // namespace varneth::window_root
