// The scenery's cost per frame, off-screen (EGL, Mesa's software rasteriser where there
// is no GPU). A page of frosted glass cards is built, laid out and rendered for 200
// frames over the animating dusk Scene, and the same page over the flat backdrop in
// the same run, the two taking turns; the first should stay within 1.5 times the second. Also printed: the
// landscape's generation and bake at two window sizes (under one 31 ms tick), one
// frame's moving parts (under 1 ms), the glass backdrop's still picture and blur and
// the sky's snapshot and blur (each under 16 ms). Build with the release preset for figures worth comparing.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include <time.h>

#include "ui/entity.hpp"
#include "ui/render/testing/offscreen.hpp"
#include "ui/shaping/shaping_text_system.hpp"
#include "ui/tasks.hpp"
#include "ui/window.hpp"
#include "window/scenery/colour/motion.hpp"
#include "window/scenery/glass/glass.hpp"
#include "window/scenery/scene/scene.hpp"
#include "window/scenery/scene/view/scene_view.hpp"
#include "window/scenery/sky/sky.hpp"

namespace {

using namespace varneth;
using Clock = std::chrono::steady_clock;
using scenery::ThemeBase;

double ms_since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// The best of five runs of `work`, in milliseconds: a one-off figure on a shared
// machine says more about the neighbours than about the code.
template <typename Work>
double best_of_five(Work&& work) {
    double best = 1e300;
    for (int i = 0; i < 5; ++i) {
        auto start = Clock::now();
        work();
        best = std::min(best, ms_since(start));
    }
    return best;
}

// Twelve glass cards with a title and three rows each, the shape of the home page's.
ui::Element page() {
    auto cards = ui::div().id("cards").flex().flex_wrap().gap(16).p(24).pl(110).pt(110);
    for (int i = 0; i < 12; ++i) {
        auto card = scenery::glass::panel(20).id(ui::ElementId("card", static_cast<std::uint64_t>(i))).w(260).h(170)
                        .flex_col().gap(8).p(16).child(ui::text("Instance " + std::to_string(i)).text_size(18));
        for (int row = 0; row < 3; ++row) {
            card = std::move(card).child(scenery::glass::inset_panel(10).h(28).px(10).flex().items_center()
                                             .child(ui::text("Fabric 0.16 · 42 mods").text_size(12)));
        }
        cards = std::move(cards).child(std::move(card));
    }
    return cards;
}

double cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void print_stats(char const* what, ui::render::FrameStats const& s) {
    std::printf("scenery: %s, one frame: %u draws, %u flushes, %u instances, %.2f M pixels shaded (%.2f M of "
                "pictures, %.2f M by the plain shaders), %u clears of %.2f M pixels, %u copies of %.2f M pixels, %u "
                "filtered pieces read back of %.2f M pixels\n",
                what, s.draw_calls, s.flushes, s.instances, s.shaded_pixels / 1e6, s.picture_pixels / 1e6,
                s.cheap_pixels / 1e6, s.clears, s.cleared_pixels / 1e6, s.copies, s.copied_pixels / 1e6,
                s.reused_pieces, s.reused_pixels / 1e6);
}

}  // namespace

// Called where each measured block of frames starts and ends, so that
// `valgrind --tool=callgrind --dump-before=scenery_bench_mark` counts each block apart.
extern "C" __attribute__((noinline)) void scenery_bench_mark() { asm volatile(""); }

// `scenery page` measures only the pages over the two backdrops; `scenery page N` over
// N frames a side instead of 200, in ten rounds (a short run for an instruction count
// under callgrind).
int main(int argc, char** argv) {
    bool page_only = argc > 1 && std::string(argv[1]) == "page";
    int page_frames = 200;
    if (page_only && argc > 2) page_frames = std::max(1, std::atoi(argv[2]));
    auto fonts = ui::shaping::FontCollection::create();
    if (!fonts) {
        std::fprintf(stderr, "scenery: %s\n", fonts.error().c_str());
        return 1;
    }
    auto offscreen = ui::render::OffscreenRenderer::create(**fonts);
    if (!offscreen) {
        std::fprintf(stderr, "scenery: %s\n", offscreen.error().c_str());
        return 1;
    }
    ui::shaping::ShapingTextSystem text_system(**fonts);
    scenery::set_motion_setting(false);  // full motion, whatever the desktop says

    for (auto [w, h, s] : {std::tuple{1920.0f, 1080.0f, 1.0f}, std::tuple{2560.0f, 1440.0f, 2.0f}}) {
        if (page_only) break;
        scenery::scene::BakedLayers baked;
        double bake_ms = best_of_five([&] { baked = scenery::scene::bake_layers({}, false, w, h, s); });
        std::printf("scenery: generate_layout + bake_layers at %.0f × %.0f scale %.0f: %.2f ms (target under 31)\n", w, h,
                    s, bake_ms);
        auto const& layout = *baked.layout;
        auto start = Clock::now();
        constexpr int frames = 100;
        std::size_t shapes = 0;
        for (int i = 0; i < frames; ++i) {
            double t = 3 + i * 0.031;
            shapes += scenery::scene::frame_quads(layout, t, 0.3, {}).size();
            shapes += scenery::scene::frame_runs(layout, t, 0.3, {}).size();
            shapes += scenery::scene::frame_fireflies(layout, t, 0.3).size();
        }
        std::printf("scenery: frame_quads + frame_runs + frame_fireflies: %.3f ms per frame, %zu shapes (target under 1)\n",
                    ms_since(start) / frames, shapes / frames);
        scenery::scene::BlurredBackdrop still;
        double still_ms = best_of_five([&] { still = scenery::scene::compose_still(layout, 24); });
        std::printf("scenery: the glass backdrop's still picture and two blurs: %.2f ms, %llu cells (target under 16)\n",
                    still_ms, static_cast<unsigned long long>(still.cols * still.rows));
        ThemeBase sky;
        sky.sky_style = 1;
        sky.dark = true;
        scenery::scene::BlurredBackdrop sky_backdrop;
        double sky_ms = best_of_five([&] { sky_backdrop = scenery::sky::sky_backdrop(sky, w, h, 24); });
        std::printf("scenery: the sky's snapshot and two blurs: %.2f ms, %llu cells (target under 16)\n", sky_ms,
                    static_cast<unsigned long long>(sky_backdrop.cols * sky_backdrop.rows));
    }

    ui::ManualClock clock;
    ui::TaskQueue tasks(clock);
    ui::WindowOptions options;
    options.viewport = {1280, 800};
    options.text_system = &text_system;
    options.clock = &clock;
    ui::Window window(options);
    auto scene = ui::Entity<scenery::Scene>::make(scenery::SceneServices{&tasks, nullptr, [] {}});
    scene.update([&](scenery::Scene& s) { s.set_self(scene.downgrade()); s.set_tint(0, 0, 24); });

    // One side of the comparison: the page over the animating scene with frosted
    // panels, over the flat backdrop (panels filled flat, as without the scene), or the
    // scene alone.
    struct Side {
        bool scene = false, page = false;
        std::vector<double> frames;  // whole frames, build and render
        double build_ms = 0, render_ms = 0, cpu_ms = 0;
        ui::render::FrameStats stats;  // the last frame's
    };
    Side flat_side, scene_side, alone_side;
    flat_side.page = scene_side.scene = scene_side.page = alone_side.scene = true;
    // Two frames to settle after each switch of side: the bake, the published backdrop,
    // the glass pictures and the glyphs, and the sky drawn once and kept for the frames after.
    constexpr int settle = 2;
    bool failed = false;
    auto run = [&](Side& side, int frames) {
        scenery::glass::set_flat(!side.scene);
        auto root = [&](ui::Window&) {
            auto frame = ui::div().id("root").relative().size_full().bg(ui::Rgba::hex(0x0E0B26));
            if (side.scene) frame = std::move(frame).child(ui::view(scene));
            if (side.page) frame = std::move(frame).child(page());
            return frame;
        };
        auto one = [&](bool measured) {
            clock.advance(std::chrono::milliseconds(31));
            tasks.run_due();
            double cpu_start = cpu_ms();
            auto start = Clock::now();
            scenery::glass::release_retired_images(window);
            auto const& list = window.draw(root);
            double build = ms_since(start);
            start = Clock::now();
            if (!(*offscreen)->draw_only(list)) failed = true;
            double render = ms_since(start);
            if (!measured) return;
            side.build_ms += build;
            side.render_ms += render;
            side.cpu_ms += cpu_ms() - cpu_start;
            side.frames.push_back(build + render);
        };
        for (int i = 0; i < settle; ++i) one(false);
        scenery_bench_mark();
        for (int i = 0; i < frames; ++i) one(true);
        scenery_bench_mark();
        side.stats = (*offscreen)->renderer().last_frame_stats();
    };
    // The two pages take turns in rounds, each round in the other order, so that both
    // meet the same neighbours on a shared machine; each side is measured over the same
    // number of frames after the same settling.
    scenery::glass::set_light(false);
    constexpr int rounds = 10;
    int per_round = std::max(1, page_frames / rounds);
    for (int round = 0; round < rounds && !failed; ++round) {
        run(round % 2 ? scene_side : flat_side, per_round);
        run(round % 2 ? flat_side : scene_side, per_round);
    }
    run(alone_side, page_frames);
    if (failed) {
        std::fprintf(stderr, "scenery: a frame could not be rendered off-screen\n");
        return 1;
    }
    auto finish = [](Side& side) {
        auto n = static_cast<double>(side.frames.size());
        side.build_ms /= n;
        side.render_ms /= n;
        side.cpu_ms /= n;
        std::sort(side.frames.begin(), side.frames.end());
        return side.frames[side.frames.size() / 2];
    };
    double flat_median = finish(flat_side), scene_median = finish(scene_side);
    finish(alone_side);
    auto const& flat = flat_side;
    auto const& animated = scene_side;
    std::printf("scenery: 12 glass cards at 1280 × 800 over the flat backdrop: build and layout %.3f ms, render %.3f ms "
                "(means); median frame %.3f ms; processor time %.3f ms a frame\n",
                flat.build_ms, flat.render_ms, flat_median, flat.cpu_ms);
    std::printf("scenery: the same over the animating scene: build and layout %.3f ms, render %.3f ms (means); median "
                "frame %.3f ms; processor time %.3f ms a frame; %.2f× by the medians, %.2f× by processor time (target "
                "within 1.5×); %zu frames each, in %d alternating rounds\n",
                animated.build_ms, animated.render_ms, scene_median, animated.cpu_ms, scene_median / flat_median,
                animated.cpu_ms / flat.cpu_ms, flat.frames.size(), rounds);
    std::printf("scenery: the animating scene alone: build and layout %.3f ms, render %.3f ms\n", alone_side.build_ms,
                alone_side.render_ms);
    print_stats("over the flat backdrop", flat.stats);
    print_stats("over the animating scene", animated.stats);
    print_stats("the scene alone", alone_side.stats);
    return 0;
}
