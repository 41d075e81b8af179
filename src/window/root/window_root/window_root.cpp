#include "window/root/window_root/window_root.hpp"

#include <fmt/core.h>

#include <thread>

#include "base/env.hpp"
#include "content/shader_api/game_shader_api.hpp"
#include "window/scenery/colour/colour.hpp"
#include "window/scenery/colour/motion.hpp"
#include "window/scenery/glass/glass.hpp"
#include "window/kit/palette/palette.hpp"
#include "services/settings/settings_file.hpp"
#include "services/i18n/i18n.hpp"
#include "window/root/launcher/launcher.hpp"
#include "window/instances/instances_page/instances_page.hpp"
#include "window/root/launcher_render/render.hpp"
#include "ui/render/renderer.hpp"
#include "ui/shaping/font_collection.hpp"
#include "ui/window/app.hpp"
#include "window/root/window_root/quit_road.hpp"
#include "window/root/window_root/wheel_ease.hpp"

namespace varneth::window_root {

using launcher::Launcher;
using ui::div;
using ui::Element;

void Backdrop::set_look(BackdropLook const& next) {
    if (look && *look == next) return;
    look = next;
    ++redraws;
}

Element Backdrop::render(ui::Window&) {
    auto layer = div().id("backdrop").absolute().top(0).left(0).size_full();
    if (!look) return layer;
    layer = std::move(layer).bg(ui::hsla(look->hue * 360, look->saturation, look->lightness, look->alpha));
    if (plain) return layer;
    layer = look->scene_layer ? std::move(layer).child(ui::view(scene)) : std::move(layer).child(ui::view(sky));
    if (look->rain_layer) layer = std::move(layer).child(ui::view(rain));
    if (look->veil) layer = std::move(layer).child(div().absolute().top(0).left(0).size_full().bg(ui::hsla(0, 0, 0, 0.38f)));
    return layer;
}

ui::Entity<Backdrop> Backdrop::make(scenery::SceneServices services, ui::TimePoint start) {
    auto sky = ui::Entity<scenery::sky::SkyView>::make(services.tasks, services.redraw);
    sky.update([&](scenery::sky::SkyView& s) { s.set_self(sky.downgrade()); });
    auto* executor = services.executor;
    auto redraw = services.redraw;
    auto scene = ui::Entity<scenery::Scene>::make(std::move(services));
    scene.update([&](scenery::Scene& s) { s.set_self(scene.downgrade()); });
    return ui::Entity<Backdrop>::make(
        Backdrop{scene, ui::Entity<scenery::Rain>::make(start), sky, executor, std::move(redraw), std::nullopt, 0});
}

BackdropLook backdrop_look_of(Launcher const& launcher) {
    auto const& palette = launcher.shared.palette;
    auto base = palette.window_base();
    auto hsl = scenery::hsl_from_rgb(base.rgb);
    bool performance = launcher.shared.settings.performance.value_or(false);
    bool rain = palette.scene_glow && palette.dark && !performance;
    return {hsl.h, hsl.s, hsl.l, base.alpha, !palette.accent_set.sky_glass, rain, false};
}

namespace {

// The landscape's tint in a look: the dark look's own accent, greyed.
std::optional<std::uint32_t> scene_tint_of(palette::Palette const& palette) {
    auto accent = palette.accent_set.accent;
    if (palette.dark && accent != scenery::default_accent) return scenery::mix_rgb(accent, 0x767676, 0.58f);
    return std::nullopt;
}

}  // namespace

BackdropInputs backdrop_inputs_of(Launcher const& launcher, ui::Size window_size, float window_scale) {
    auto const& palette = launcher.shared.palette;
    BackdropInputs inputs;
    inputs.look = backdrop_look_of(launcher);
    inputs.performance = launcher.shared.settings.performance.value_or(false);
    auto accent = palette.accent_set.accent;
    inputs.tint = scene_tint_of(palette);
    inputs.window_size = window_size;
    inputs.window_scale = window_scale;
    inputs.rain_on = inputs.look.rain_layer;
    inputs.accent = accent;
    inputs.blur = inputs.performance ? 0 : palette.accent_set.blur;
    inputs.glass_rects = scenery::keep_out_rects(window_size.width, window_size.height, launcher.nav.page == launcher::Page::Home);
    if (!inputs.look.scene_layer) inputs.sky_base = palette.theme_base();
    return inputs;
}

bool Shell::update_backdrop(BackdropInputs const& inputs) {
    if (backdrop_cache == inputs) return false;
    backdrop_cache = inputs;
    backdrop.update([&](Backdrop& views) {
        views.scene.update([&](scenery::Scene& scene) {
            scene.set_max_image_side(launcher::max_picture_side());
            scene.set_performance_mode(inputs.performance);
            scene.set_tint(inputs.tint ? 1 : 0, inputs.tint.value_or(0), inputs.blur);
        });
        views.rain.update([&](scenery::Rain& rain) { rain.set_inputs(inputs.rain_on, inputs.accent, inputs.glass_rects); });
        if (inputs.sky_base) {
            views.sky.update([&](scenery::sky::SkyView& sky) {
                sky.set_max_image_side(launcher::max_picture_side());
                sky.set_inputs(*inputs.sky_base, inputs.glass_rects, inputs.window_size.width, inputs.window_size.height,
                               inputs.window_scale);
            });
        }
        views.set_look(inputs.look);
    });
    return true;
}

std::optional<scenery::scene::BlurredBackdrop> bake_backdrop_frame(scenery::glass::SkyKey const& key) {
    try {
        return scenery::sky::sky_backdrop(key.theme, static_cast<float>(key.width), static_cast<float>(key.height),
                                          key.blur);
    } catch (std::exception const&) {
        return std::nullopt;  // the panels keep the sky they have
    }
}

namespace {

// One bake of the sky's glass backdrop on the background executor (at once without
// one): the pictures reach the glass's store even when the window has gone meanwhile,
// then the window is asked for the frame that shows them.
void sky_bake_task(ui::Executor* executor, scenery::glass::SkyKey key, std::function<void()> redraw) {
    auto make = [key] { return bake_backdrop_frame(key); };
    auto land = [key, redraw = std::move(redraw)](std::optional<scenery::scene::BlurredBackdrop> made) {
        if (made) scenery::glass::publish_sky_backdrop(key, std::move(*made));
        else scenery::glass::forget_sky_request();
        if (redraw) redraw();
    };
    if (!executor) return land(make());
    executor->spawn(std::move(make), std::move(land));
}

}  // namespace

void Shell::request_sky_backdrop(ui::Window& window) {
    if (backdrop.read().plain) return;
    auto size = window.viewport();
    auto key = scenery::glass::request_sky_backdrop(launcher.read().shared.palette.theme_base(), size.width, size.height);
    if (!key) return;
    sky_bake_task(backdrop.read().executor, *key, backdrop.read().redraw);
}

namespace {

// The desktop's name for the window: its class on X11 and its app id on Wayland.
constexpr std::string_view k_app_id = "varneth-launcher";
// The size the window opens at.
constexpr ui::Size k_window_size{1180, 760};

// Every pointer move over the window turns the landscape a little (the parallax) and
// lets the rain paint again. It listens window-wide, before any element, so a control
// that stops the move still lets the scenery see it.
void scenery_follow_pointer(ui::MouseMoveEvent const& move, ui::Window& window, ui::Entity<scenery::Scene>& scene,
                            ui::Entity<scenery::Rain>& rain) {
    auto size = window.viewport();
    scene.update([&](scenery::Scene& s) { s.pointer_moved(move.position.x, move.position.y, size.width, size.height); });
    rain.update([](scenery::Rain& r) { r.pointer_moved(); });
}

}  // namespace

Element Shell::render(ui::Window& window) {
    // The launcher's look is built with it, before any frame: the first frame stands on
    // the look's base colour and its scenery, not on an empty layer over the window's
    // clear while the page is built.
    bool first = !backdrop_cache;
    if (first) update_backdrop(backdrop_inputs_of(launcher.read(), window.viewport(), window.scale_factor()));
    bool eased = !launcher.read().shared.settings.performance.value_or(false) && scenery::motion_mode() != 0;
    wheel_ease::install_listeners(window, eased);
    window.on_event<ui::MouseMoveEvent>([scene = backdrop.read().scene, rain = backdrop.read().rain](
                                            ui::MouseMoveEvent const& move, ui::DispatchPhase phase, ui::Window& w) mutable {
        if (phase == ui::DispatchPhase::Capture) scenery_follow_pointer(move, w, scene, rain);
    });
    return div().id("shell").relative().size_full().child(ui::view(backdrop)).child(
        ui::deferred_child([this, first](ui::Window& window) {
            auto pictures = launcher.read().caches.icon_images.size();
            auto page = launcher_render::render(launcher, window);
            // The marks a page asks for are drawn after it is built, for the next frame;
            // the first page is built again with them, so its first frame shows them.
            if (first && launcher.read().caches.icon_images.size() != pictures) page = launcher_render::render(launcher, window);
            // What this frame's input changed reaches the drain soon, as a send does.
            launcher.update([](Launcher& l) { l.channels.drain_pump.request(l.now(), l.now()); });
            // The look is settled by the launcher's frame; a change reaches the scenery
            // now and shows from the next frame on.
            if (update_backdrop(backdrop_inputs_of(launcher.read(), window.viewport(), window.scale_factor()))) {
                window.refresh();
            }
            request_sky_backdrop(window);
            return page;
        }));
}

std::vector<Menu> app_menus() {
    return {
        {"Varneth Launcher", {{std::string(i18n::tr("Quit Varneth Launcher")), "varneth_launcher::Quit"}}},
        // Only the quit item speaks the interface language; the menu names and the Window
        // menu's item stay as the desktop's own menus name them.
        {"Window", {{"Close Window", "varneth_launcher::CloseWindow"}}},
    };
}

WindowSession::~WindowSession() {
    // The launcher's tasks and views go before the window they draw into.
    shell.reset();
    app.reset();
}

int WindowSession::run() {
    return app->run([shell = shell.get()](ui::Window& window) { return shell->render(window); });
}

Result<std::unique_ptr<WindowSession>> start_launcher_window(std::chrono::steady_clock::time_point process_start) {
    auto session = std::make_unique<WindowSession>();
    auto fonts = ui::shaping::FontCollection::create();
    if (!fonts) return fail("bundled fonts: {}", fonts.error());
    session->fonts = std::move(*fonts);
    ui::window::AppOptions options;
    options.window.title = std::string(i18n::tr("Varneth Launcher"));
    options.window.app_id = std::string(k_app_id);
    options.window.size = k_window_size;
    options.window.min_size = {960, 600};
    options.icon_source = icon_source;
    // The window shows its look's deepest colour from the moment it maps, while the
    // shaders and the first page are still being made, rather than the driver's black.
    // The desktop's light or dark preference is not known yet: the look as the launcher
    // first builds it.
    auto look = palette::build_palette(settings::load_settings(), palette::WindowAppearance::Unknown).window_base();
    ui::render::set_opening_colour(ui::Rgba::hex(look.rgb));
    // The benchmark draws as fast as it can: the redraw limit is dropped.
    if (base::env_raw("VARNETH_LAUNCHER_BENCH")) options.intervals.minimum[0] = ui::window::k_no_interval;
    auto opened = ui::window::App::open(options, *session->fonts);
    if (!opened) return fail("window: {}", opened.error());
    session->app = std::move(*opened);
    auto& app = *session->app;
    scenery::follow_desktop_motion(app.native().desktop_animations());
    app.on_desktop_animations([](bool enabled) { scenery::set_desktop_animations(enabled); });
    app.register_action("varneth_launcher::Quit", [&app] {
        run_quit_road();
        app.quit(0);
    });
    app.register_action("CloseWindow", [&app] { app.quit(0); });
    app.register_action("varneth_launcher::CloseWindow", [&app] { app.dispatch_action("CloseWindow"); });
    session->menus = app_menus();

    launcher::LauncherContext context;
    context.tasks = &app.tasks();
    context.ops = &app.ops();
    context.redraw = [&app] { app.ui().refresh(); };
    context.quit = [&app] { app.dispatch_action("varneth_launcher::Quit"); };
    context.clock = &app.clock();
    context.process_start = process_start;
    context.workers_after_first_frame = true;
    context.watch_records = true;
    scenery::SceneServices scenery_services{&app.tasks(), &app.executor(), [&app] { app.ui().refresh(); }};
    session->shell = std::make_unique<Shell>(
        Shell{.backdrop = Backdrop::make(std::move(scenery_services), app.clock().now()),
              .launcher = launcher::create_launcher(std::move(context))});
    // The forms `VARNETH_LAUNCHER_PAGE` asks for open with the window.
    session->shell->launcher.update(
        [](Launcher& l) { instances_page::open_start_form(launcher_render::instances_parts(l), base::env_raw("VARNETH_LAUNCHER_PAGE")); });
    app.on_appearance([launcher = session->shell->launcher](ui::window::Appearance) mutable {
        launcher.update([](Launcher& l) { l.shared.palette_dirty = true; });
    });
    // The start lasts until the first frame is on the screen; the workers start then.
    app.on_presented([launcher = session->shell->launcher.downgrade()](bool first) {
        if (!first) return;
        best_effort(launcher.update([](Launcher& l) {
            launcher::perf::on_shown(l.perf, l.context.process_start);
            launcher::start_background_work(l);
        }));
    });
    return session;
}

namespace {

// The first bake of the landscape the look shows behind the page, at the size the
// window opens at and the scale of a desktop without one of its own (X11's); none when
// the look shows the themed sky. The largest picture side is the probe's to tell.
std::optional<scenery::BakeInputs> first_scene_bake() {
    auto settings = settings::load_settings();
    auto palette = palette::build_palette(settings, palette::WindowAppearance::Unknown);
    if (palette.accent_set.sky_glass) return std::nullopt;
    auto tint = scene_tint_of(palette);
    return scenery::BakeInputs{.tint = {tint ? 1u : 0u, tint.value_or(0)},
                               .coarse = settings.performance.value_or(false),
                               .width = k_window_size.width,
                               .height = k_window_size.height,
                               .scale = 1,
                               .max_side = 0};
}

}  // namespace

int run_window(std::chrono::steady_clock::time_point process_start) {
    // The window's thread never waits for a game program to say its shader API.
    game_shader_api::mark_ui_thread();
    // The GPU's picture limit is asked beside the window's start, so the window can
    // know it by its first frame; until then pictures keep the default side.
    // Named before the probe's thread loads the GL driver, which reads the environment.
    ui::window::name_app_for_desktop(std::string(k_app_id));
    // The landscape of the first frame is baked on the probe's thread once the side it
    // is baked for is known, while this thread opens the window; the first frame takes
    // it when it asks for the same, else bakes its own.
    auto probe = launcher::spawn_gpu_limit_probe([bake = first_scene_bake()] {
        auto side = launcher::probe_max_texture_side();
        if (bake) {
            auto inputs = *bake;
            inputs.max_side = launcher::max_picture_side();
            scenery::bake_ahead(inputs);
        }
        return side;
    });
    if (!probe) {
        fmt::print(stderr, "{}\n", probe.error());
        return 1;
    }
    auto session = start_launcher_window(process_start);
    if (!session) {
        fmt::print(stderr, "{}\n", session.error());
        return 1;
    }
    auto status = (*session)->run();
    // Closing the window ends the loop without the Quit action: the same road runs.
    run_quit_road();
    session->reset();
    return status;  // the probe is joined on the way out
}

}  // namespace varneth::window_root
