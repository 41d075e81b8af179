#include "window/scenery/scene/view/scene_view.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

#include "support/test_frame.hpp"
#include "ui/render/testing/offscreen.hpp"
#include "ui/shaping/font_collection.hpp"
#include "ui/tasks.hpp"
#include "window/scenery/colour/colour.hpp"
#include "window/scenery/colour/motion.hpp"
#include "window/scenery/glass/glass.hpp"

namespace varneth::scenery {
namespace {

using namespace std::chrono_literals;

// A Scene in a real element tree, its timers on the test's clock and its background
// work done at once.
struct SceneFrame {
    int redraws = 0;
    ui::testing::TestWindow frame{[](ui::Window&) { return ui::div(); }, {800, 600}};
    ui::TaskQueue tasks{frame.clock};
    ui::Entity<Scene> scene = ui::Entity<Scene>::make(SceneServices{&tasks, nullptr, [this] { ++redraws; }});
    SceneFrame() {
        scene.update([&](Scene& s) { s.set_self(scene.downgrade()); });
        frame.root = [scene = scene](ui::Window&) { return ui::div().id("root").size_full().child(ui::view(scene)); };
    }
    Scene const& read() const { return scene.read(); }
    ui::DisplayList const& draw() { return frame.draw(); }
};

// A Scene drawn with no services, under the tint the frosted-card tests use.
ui::Entity<Scene> tinted_scene() {
    auto scene = ui::Entity<Scene>::make(SceneServices{});
    scene.update([&](Scene& s) {
        s.set_self(scene.downgrade());
        s.set_tint(0, 0, 24);
    });
    return scene;
}

// The same frame with every shape drawn apart, in the list's order (a blur before each),
// after a black pixel before the first picture, releasing nothing.
ui::DisplayList drawn_in_order(ui::DisplayList const& list) {
    ui::DisplayList in_order = list;
    in_order.released_images.clear();
    in_order.primitives.clear();
    bool cleared = false;
    for (auto const& primitive : list.primitives) {
        if (!cleared && std::holds_alternative<ui::Image>(primitive)) {
            in_order.primitives.push_back(ui::Quad{{{0, 0}, {1, 1}}, ui::Rgba::hex(0x000000)});
            cleared = true;
        }
        in_order.primitives.push_back(ui::BackdropBlur{{}, {}, 0});
        in_order.primitives.push_back(primitive);
    }
    return in_order;
}

// Six frosted cards of three inset rows each over the scene.
auto frosted_cards_over(ui::Entity<Scene> const& scene) {
    return [&scene](ui::Window&) {
        auto cards = ui::div().id("cards").flex().flex_wrap().gap(16).p(24).pl(110).pt(110);
        for (std::uint64_t i = 0; i < 6; ++i) {
            auto card = glass::panel(20).id(ui::ElementId("card", i)).w(260).h(170).flex_col().gap(8).p(16);
            for (int row = 0; row < 3; ++row) card = std::move(card).child(glass::inset_panel(10).h(28));
            cards = std::move(cards).child(std::move(card));
        }
        return ui::div().id("root").relative().size_full().bg(ui::Rgba::hex(0x0E0B26)).child(ui::view(scene))
            .child(std::move(cards));
    };
}

TEST(SceneView, TheFirstRenderBakesAtOnceAndPublishesTheGlassBackdrop) {
    SceneFrame s;
    s.frame.window.resize({800, 600}, 1);
    s.draw();
    ASSERT_TRUE(s.read().has_baked());
    EXPECT_EQ(s.read().baked()->key, (scene::BakeKey{800, 600, 100}));
    EXPECT_FALSE(s.read().baked()->coarse);
    EXPECT_TRUE(glass::has_scene_backdrop());
    std::vector<std::uint64_t> images;
    for (auto const& p : s.frame.window.display_list().primitives) {
        if (auto const* image = std::get_if<ui::Image>(&p)) images.push_back(image->data->id);
    }
    // The sky, the glow, the runs and the three ridges as one picture of a pixel per cell.
    ASSERT_EQ(images.size(), 1u);

    // Widening the window bakes again before the frame: no stretched landscape.
    auto before = s.read().baked()->image_ids();
    before.push_back(images[0]);
    s.frame.window.resize({1000, 600}, 1);
    s.draw();
    EXPECT_EQ(s.read().baked()->key.width, 1000u);
    // The old pictures leave with the next frame, not the one that replaced them.
    EXPECT_EQ(s.draw().released_images, before);
}

TEST(SceneView, PerformanceModeRepublishesOnTheRenderAfterItEnds) {
    SceneFrame s;
    s.draw();
    s.scene.update([](Scene& scene) { scene.set_performance_mode(true); });
    EXPECT_EQ(s.read().republish(), 2);
    s.draw();
    EXPECT_TRUE(s.read().baked()->coarse);
    EXPECT_EQ(s.read().republish(), 2);  // nothing is published in performance mode
    s.scene.update([](Scene& scene) {
        scene.set_performance_mode(false);
        scene.set_tint(1, 0x2EA043, 24);
    });
    EXPECT_EQ(s.read().republish(), 2);
    s.draw();
    EXPECT_EQ(s.read().republish(), 0);
    EXPECT_FALSE(s.read().baked()->coarse);
    EXPECT_EQ(s.read().published_key(), (PublishedKey{{800, 600, 100}, 24}));
    EXPECT_EQ(s.read().baked()->tint, (scene::Tint{1, 0x2EA043}));
}

// A background bake that lands after the tint changed again is dropped; the next
// render bakes the tint in force.
TEST(SceneView, ABakeForATintNoLongerWantedIsDropped) {
    ui::testing::TestWindow frame{[](ui::Window&) { return ui::div(); }, {800, 600}};
    ui::TaskQueue tasks{frame.clock};
    ui::Executor executor{tasks, 1};
    auto scene = ui::Entity<Scene>::make(SceneServices{&tasks, &executor, [] {}});
    scene.update([&](Scene& s) { s.set_self(scene.downgrade()); });
    frame.root = [scene](ui::Window&) { return ui::div().id("root").size_full().child(ui::view(scene)); };
    auto settle = [&] {
        for (int i = 0; i < 2000 && scene.read().bake_pending(); ++i) {
            tasks.run_due();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
    frame.draw();
    ASSERT_TRUE(scene.read().has_baked());
    scene.update([](Scene& s) { s.set_tint(1, 0x2EA043, 24); });
    frame.draw();
    ASSERT_TRUE(scene.read().bake_pending());
    scene.update([](Scene& s) { s.set_tint(1, 0x1F6FEB, 24); });
    settle();
    EXPECT_NE(scene.read().baked()->tint, (scene::Tint{1, 0x2EA043}));
    frame.draw();
    settle();
    EXPECT_EQ(scene.read().baked()->tint, (scene::Tint{1, 0x1F6FEB}));
}

TEST(SceneView, TheClockRunsWithMotionAndStopsTenSecondsAfterTheWindowGoesQuiet) {
    if (motion_env_override()) GTEST_SKIP() << "VARNETH_LAUNCHER_MOTION decides here";
    set_motion_setting(false);  // full motion
    SceneFrame s;
    s.draw();
    EXPECT_TRUE(s.read().tick_pending());
    s.frame.clock.advance(31ms);
    s.tasks.run_due();
    EXPECT_FALSE(s.read().tick_pending());
    // The tick asks for a frame that paints the landscape alone, not the whole window.
    EXPECT_EQ(s.redraws, 0);
    EXPECT_TRUE(s.frame.window.needs_frame());
    s.draw();
    EXPECT_EQ(s.frame.window.repainted_frames(), 1u);
    EXPECT_NEAR(s.read().scene_time(s.frame.clock.now()), 0.031, 1e-9);

    s.frame.window.set_active(false);
    s.draw();
    s.frame.clock.advance(10s);
    s.draw();  // ten whole seconds inactive: the clock stops here
    double stopped = s.read().scene_time(s.frame.clock.now());
    s.frame.clock.advance(5s);
    EXPECT_EQ(s.read().scene_time(s.frame.clock.now()), stopped);
    s.frame.window.set_active(true);
    s.draw();
    s.frame.clock.advance(1s);
    EXPECT_NEAR(s.read().scene_time(s.frame.clock.now()), stopped + 1, 1e-9);  // no jump

    // Reduced motion: no time passes and the pointer is ignored.
    set_motion_setting(true);
    s.draw();
    double frozen = s.read().scene_time(s.frame.clock.now());
    s.scene.update([](Scene& scene) { scene.pointer_moved(800, 600, 800, 600); });
    s.frame.clock.advance(3s);
    s.draw();
    EXPECT_EQ(s.read().scene_time(s.frame.clock.now()), frozen);
    EXPECT_EQ(s.read().offset_x(), 0);
    set_motion_setting(std::nullopt);
}

TEST(SceneView, TheParallaxFollowsThePointerSmoothly) {
    if (motion_env_override()) GTEST_SKIP() << "VARNETH_LAUNCHER_MOTION decides here";
    set_motion_setting(false);
    SceneFrame s;
    s.draw();
    // A window of width 0 divides by 1 rather than by 0.
    s.scene.update([](Scene& scene) { scene.pointer_moved(0.5f, 0, 0, 0); });
    s.scene.update([](Scene& scene) { scene.pointer_moved(800, 300, 800, 600); });  // target x 1
    s.frame.clock.advance(50ms);
    s.draw();
    EXPECT_NEAR(s.read().offset_x(), 0.15, 1e-9);  // k = 0.05 × 3
    s.frame.clock.advance(1s);
    s.draw();  // the delta is capped at 0.1 s: k = 0.3
    EXPECT_NEAR(s.read().offset_x(), 0.15 + 0.3 * 0.85, 1e-9);
    set_motion_setting(std::nullopt);
}

// `VARNETH_LAUNCHER_MOTION` is read once per process, so each value is tried in a child
// of its own; the child's exit status carries the verdict, its standard error the why.
void expect_in_child_with_motion(char const* value, std::function<char const*()> const& body) {
    EXPECT_EXIT(
        {
            setenv("VARNETH_LAUNCHER_MOTION", value, 1);
            char const* fault = motion_mode() == (std::string_view(value) == "always" ? 2 : 0) ? body() : "mode";
            if (fault) std::fprintf(stderr, "%s\n", fault);
            std::_Exit(fault ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "")
        << value;
}

TEST(SceneView, TheMotionVariableKeepsAnInactiveWindowMovingOrStopsEverything) {
    // Each child starts the test program afresh: a child forked from a process whose
    // earlier tests read the variable would keep what they read.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    expect_in_child_with_motion("always", []() -> char const* {
        SceneFrame s;
        s.frame.window.set_active(false);
        s.draw();
        for (int i = 0; i < 12; ++i) {
            s.frame.clock.advance(1s);
            s.tasks.run_due();
            s.draw();
        }
        if (s.read().scene_time(s.frame.clock.now()) < 11.9) return "the clock stopped";
        if (!s.read().tick_pending()) return "no next frame";
        return nullptr;
    });
    expect_in_child_with_motion("off", []() -> char const* {
        SceneFrame s;
        s.draw();
        s.scene.update([](Scene& scene) { scene.pointer_moved(800, 600, 800, 600); });
        s.frame.clock.advance(3s);
        s.draw();
        if (s.read().scene_time(s.frame.clock.now()) != 0) return "the clock ran";
        if (s.read().tick_pending()) return "a frame was asked for";
        if (s.read().offset_x() != 0) return "the pointer moved the landscape";
        return nullptr;
    });
}

TEST(SceneView, ShiftedRidgesGetAPictureOfTheirOwnThatLeavesAFrameAfterTheyMoveOn) {
    if (motion_env_override()) GTEST_SKIP() << "VARNETH_LAUNCHER_MOTION decides here";
    set_motion_setting(false);
    SceneFrame s;
    // The ridges' picture the frame's cells were painted from.
    auto ridges_of = [&s](ui::DisplayList const&) { return s.read().ridges_painted(); };
    auto at_rest = ridges_of(s.draw());
    EXPECT_EQ(at_rest, s.read().baked()->ridge_stack.image->id);
    s.scene.update([](Scene& scene) { scene.pointer_moved(800, 600, 800, 600); });
    // The offset eases towards the pointer; each new set of shifts brings a new picture
    // and retires the one before it, released with the frame after.
    struct Frame {
        std::uint64_t ridges;
        std::vector<std::uint64_t> released;
    };
    std::vector<Frame> frames;
    for (int i = 0; i < 40; ++i) {
        s.frame.clock.advance(50ms);
        auto const& list = s.draw();
        frames.push_back({ridges_of(list), list.released_images});
    }
    auto first = std::find_if(frames.begin(), frames.end(), [&](Frame const& f) { return f.ridges != at_rest; });
    ASSERT_NE(first, frames.end());
    auto next = std::find_if(first, frames.end(), [&](Frame const& f) { return f.ridges != first->ridges; });
    ASSERT_TRUE(next != frames.end() && next + 1 != frames.end());
    auto released = [](Frame const& f, std::uint64_t id) {
        return std::find(f.released.begin(), f.released.end(), id) != f.released.end();
    };
    EXPECT_FALSE(released(*next, first->ridges));
    EXPECT_TRUE(released(*(next + 1), first->ridges));
    EXPECT_FALSE(std::any_of(frames.begin(), frames.end(), [&](Frame const& f) { return released(f, at_rest); }));
    set_motion_setting(std::nullopt);
}

// The landscape's picture in cells is made again only in a frame whose glow took a
// step of its eight-bit pulse or whose runs moved: of frames 31 ms apart over the
// pulse's rise and its top, where a step comes every frame or two and then seconds
// apart, those that take none and move no run keep the picture the frame before drew.
TEST(SceneView, TheCellsPictureIsMadeAgainOnlyWhenTheGlowStepsOrTheRunsMove) {
    if (motion_env_override()) GTEST_SKIP() << "VARNETH_LAUNCHER_MOTION decides here";
    set_motion_setting(false);  // full motion
    SceneFrame s;
    auto cells_of = [&s](ui::DisplayList const& list) -> std::shared_ptr<ui::ImageData const> {
        auto const& layout = *s.read().baked()->layout;
        for (auto const& p : list.primitives) {
            auto const* image = std::get_if<ui::Image>(&p);
            if (image && image->nearest && image->data->width == std::uint32_t(layout.cols)) return image->data;
        }
        return nullptr;
    };
    auto step_of = [](double t) { return std::lround(static_cast<float>(0.9 + 0.1 * std::sin(0.9 * t)) * 255); };
    auto last = cells_of(s.draw());
    ASSERT_TRUE(last);
    double t = s.read().scene_time(s.frame.clock.now());
    auto runs = scene::frame_runs(*s.read().baked()->layout, t, 0, {});
    int kept = 0, stepped = 0;
    for (int i = 0; i < 120; ++i) {
        s.frame.clock.advance(31ms);
        s.tasks.run_due();
        auto cells = cells_of(s.draw());
        ASSERT_TRUE(cells);
        double now = s.read().scene_time(s.frame.clock.now());
        auto now_runs = scene::frame_runs(*s.read().baked()->layout, now, 0, {});
        SCOPED_TRACE(now);
        if (step_of(now) != step_of(t)) {
            ++stepped;
            EXPECT_NE(cells->revision, last->revision);
        } else if (now_runs == runs) {
            ++kept;
            EXPECT_EQ(cells, last);
        }
        last = cells;
        t = now;
        runs = now_runs;
    }
    EXPECT_GT(kept, 10);
    EXPECT_GT(stepped, 10);
    set_motion_setting(std::nullopt);
}

// The ridges as one picture must paint what the three paint one after another, at
// rest and shifted by the pointer, at both scales, over the sky they hide.
TEST(SceneView, TheRidgesAsOnePicturePaintWhatTheyPaintOneByOne) {
    auto fonts = ui::shaping::FontCollection::create();
    ASSERT_TRUE(fonts) << fonts.error();
    auto offscreen = ui::render::OffscreenRenderer::create(**fonts);
    if (!offscreen) GTEST_SKIP() << "no off-screen renderer here";
    struct Case {
        float width, height, scale;
        scene::Tint tint;
        std::vector<std::array<std::int32_t, 2>> shifts;
    };
    std::vector<Case> cases = {
        {800, 600, 1, {}, {{0, 0}, {0, 0}, {0, 0}}},
        {1001, 643, 1, {1, 0x2EA043}, {{-1, 0}, {-3, 1}, {-6, 2}}},
        {640, 400, 2, {}, {{2, -1}, {4, -1}, {8, -2}}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.width);
        auto baked = scene::bake_layers(c.tint, false, c.width, c.height, c.scale);
        auto stack = scene::stack_ridges(baked.ridges, c.shifts);
        ASSERT_TRUE(stack.image);
        float cell = static_cast<float>(baked.layout->cell);
        auto picture = [&](bool stacked) {
            ui::DisplayList list;
            list.viewport = {c.width, c.height};
            list.scale_factor = c.scale;
            ui::Bounds all{{0, 0}, {c.width, c.height}};
            list.primitives.push_back(ui::Image{all, baked.sky});
            if (stacked) {
                list.primitives.push_back(ui::Image{{{stack.left * cell, stack.top * cell}, {stack.width * cell, stack.height * cell}},
                                                    stack.image, {}, 1, false, true});
            }
            for (std::size_t i = 0; i < baked.ridges.size() && !stacked; ++i) {
                auto const& ridge = baked.ridges[i];
                ui::Bounds at{{(c.shifts[i][0] - 20) * cell, (ridge.top + c.shifts[i][1]) * cell},
                              {ridge.width * cell, ridge.height * cell}};
                list.primitives.push_back(ui::Image{at, ridge.image, {}, 1, false, true});
            }
            auto drawn = (*offscreen)->render(list);
            EXPECT_TRUE(drawn) << drawn.error();
            return drawn ? drawn->rgba : std::vector<std::uint8_t>{};
        };
        auto one_by_one = picture(false);
        EXPECT_FALSE(one_by_one.empty());
        EXPECT_TRUE(picture(true) == one_by_one);
    }
}

// The frame drawn at one picture pixel per cell (sky, glow, runs and ridges in one
// picture, the stars over it clipped where a run or a ridge fills their cells) shows
// what drawing every layer at the window's size one after another shows: the runs,
// ridges, stars and fireflies exactly where the cells' edges fall on whole pixels, the
// sky and glow as they stand at each cell's centre, so within a few units at the edges
// of a cell and a fraction of one on the whole. Untinted and tinted, at both scales, at moments
// with and without the meteor.
TEST(SceneView, TheFrameInCellsShowsWhatEveryLayerAtWindowSizeShows) {
    if (motion_env_override()) GTEST_SKIP() << "VARNETH_LAUNCHER_MOTION decides here";
    auto fonts = ui::shaping::FontCollection::create();
    ASSERT_TRUE(fonts) << fonts.error();
    auto offscreen = ui::render::OffscreenRenderer::create(**fonts);
    if (!offscreen) GTEST_SKIP() << "no off-screen renderer here";
    set_motion_setting(false);  // full motion
    struct Case {
        float width, height, scale;
        scene::Tint tint;
        double seconds;
    };
    std::vector<Case> cases = {
        {1180, 760, 1, {}, 2.5},
        {1180, 760, 1, {1, 0x7A8FB0}, 4.2},
        {900, 600, 2, {}, 3.1},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " × " << c.height << " at " << c.scale << ", tint " << c.tint.mode);
        ui::testing::TestWindow frame{[](ui::Window&) { return ui::div(); }, {c.width, c.height}};
        frame.window.resize({c.width, c.height}, c.scale);
        ui::TaskQueue tasks{frame.clock};
        auto scene = ui::Entity<Scene>::make(SceneServices{&tasks, nullptr, [] {}});
        scene.update([&](Scene& s) {
            s.set_self(scene.downgrade());
            s.set_tint(c.tint.mode, c.tint.colour, 24);
        });
        frame.root = [scene](ui::Window&) { return ui::div().id("root").size_full().child(ui::view(scene)); };
        frame.draw();
        frame.clock.advance(std::chrono::duration_cast<ui::Duration>(std::chrono::duration<double>(c.seconds)));
        auto const& cells_list = frame.draw();
        double t = scene.read().scene_time(frame.clock.now());
        auto const& baked = *scene.read().baked();
        auto const& layout = *baked.layout;
        bool in_cells = std::any_of(cells_list.primitives.begin(), cells_list.primitives.end(), [&](auto const& p) {
            auto const* image = std::get_if<ui::Image>(&p);
            return image && image->nearest && image->data->width == std::uint32_t(layout.cols);
        });
        EXPECT_TRUE(in_cells);

        // Every layer at the window's size, as the scene drew them one after another.
        ui::DisplayList layers;
        layers.viewport = {c.width, c.height};
        layers.scale_factor = c.scale;
        ui::Bounds all{{0, 0}, {c.width, c.height}};
        float cell = static_cast<float>(layout.cell);
        layers.primitives.push_back(ui::Quad{all, ui::Rgba::hex(0x0A0919)});
        layers.primitives.push_back(ui::Image{all, baked.sky});
        layers.primitives.push_back(ui::Image{baked.glow_rect, baked.glow, {}, static_cast<float>(0.9 + 0.1 * std::sin(0.9 * t))});
        for (auto const& q : scene::frame_quads(layout, t, 0, c.tint)) {
            layers.primitives.push_back(ui::Quad{{{q.left, q.top}, {q.width, q.height}}, ui::Rgba::hex(q.colour, q.alpha / 255.0f),
                                                 {q.radius, q.radius, q.radius, q.radius}});
        }
        for (auto const& run : scene::frame_runs(layout, t, 0, c.tint)) {
            layers.primitives.push_back(ui::Quad{{{run.x * cell, run.y * cell}, {run.length * cell, cell}}, ui::Rgba::hex(run.colour)});
        }
        auto const& stack = baked.ridge_stack;
        layers.primitives.push_back(ui::Image{{{stack.left * cell, stack.top * cell}, {stack.width * cell, stack.height * cell}},
                                              stack.image, {}, 1, false, true});
        auto firefly = tint_colour_of(scene::k_firefly_colour, c.tint.mode, c.tint.colour);
        for (auto const& fly : scene::frame_fireflies(layout, t, 0)) {
            auto at = [&](std::int32_t col, std::int32_t row, double alpha) {
                layers.primitives.push_back(ui::Quad{{{col * cell, row * cell}, {cell, cell}}, ui::Rgba::hex(firefly, float(alpha))});
            };
            at(fly.column, fly.row, fly.brightness);
            for (auto [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) at(fly.column + dx, fly.row + dy, 0.25 * fly.brightness);
        }

        auto drawn_cells = (*offscreen)->render(cells_list);
        auto drawn_layers = (*offscreen)->render(layers);
        ASSERT_TRUE(drawn_cells && drawn_layers);
        ASSERT_EQ(drawn_cells->rgba.size(), drawn_layers->rgba.size());
        int worst = 0;
        double sum = 0;
        for (std::size_t i = 0; i < drawn_cells->rgba.size(); ++i) {
            int d = std::abs(int(drawn_cells->rgba[i]) - int(drawn_layers->rgba[i]));
            worst = std::max(worst, d);
            sum += d;
        }
        double mean = sum / static_cast<double>(drawn_cells->rgba.size());
        EXPECT_LE(worst, 6);
        EXPECT_LE(mean, 0.25);
    }
    set_motion_setting(std::nullopt);
}

// A page of frosted cards over the scene paints what drawing every shape in order
// paints, though the landscape's picture takes the place of the frame's clear, the
// opaque pictures' plain insides are drawn without blending and what later opaque
// shapes hide is left unshaded; at whole and fractional frost cells and at scale 2. The
// reference puts an empty blur before every shape, so that nothing hides anything drawn
// before it, and an opaque pixel before the landscape, so that the frame is cleared. At
// scale 2, where a hidden part cut out of a filtered picture rounds a few texel weights
// the other way, a unit of difference is allowed in a few pixels. The landscape's
// picture, sampled nearest, is drawn where the cards leave it in sight in every frame
// rather than copied in.
TEST(SceneView, FrostedCardsOverTheScenePaintWhatDrawingEveryShapeInOrderPaints) {
    auto fonts = ui::shaping::FontCollection::create();
    ASSERT_TRUE(fonts) << fonts.error();
    auto offscreen = ui::render::OffscreenRenderer::create(**fonts);
    if (!offscreen) GTEST_SKIP() << "no off-screen renderer here";
    glass::set_light(false);
    struct Case {
        float width, height, scale;
        int differing;  // channels allowed a unit of difference
    };
    for (auto c : {Case{800, 600, 1, 0}, Case{1001, 643, 1, 0}, Case{640, 400, 2, 16}}) {
        SCOPED_TRACE(c.width);
        ui::ManualClock clock;
        ui::FixedTextSystem text{6};
        ui::WindowOptions options;
        options.viewport = {c.width, c.height};
        options.scale_factor = c.scale;
        options.text_system = &text;
        options.clock = &clock;
        ui::Window window(options);
        auto scene = tinted_scene();
        auto root = frosted_cards_over(scene);
        window.draw(root);
        clock.advance(3s);
        ui::DisplayList culled = window.draw(root);
        ui::DisplayList in_order = drawn_in_order(culled);
        // Three frames in a row, each drawing the landscape's picture in parts.
        std::vector<ui::ImageData> fast;
        std::vector<ui::render::FrameStats> fast_stats;
        for (int frame = 0; frame < 3; ++frame) {
            auto drawn = (*offscreen)->render(culled);
            ASSERT_TRUE(drawn) << drawn.error();
            fast.push_back(std::move(*drawn));
            fast_stats.push_back((*offscreen)->renderer().last_frame_stats());
        }
        auto reference = (*offscreen)->render(in_order);
        ASSERT_TRUE(reference) << reference.error();
        auto const& reference_stats = (*offscreen)->renderer().last_frame_stats();
        EXPECT_EQ(reference_stats.clears, 1u);
        EXPECT_EQ(reference_stats.copies, 0u);
        std::vector<int> differing;
        for (int frame = 0; frame < 3; ++frame) {
            SCOPED_TRACE(frame);
            EXPECT_EQ(fast_stats[frame].clears, 0u);
            EXPECT_EQ(fast_stats[frame].copies, 0u);
            // Less is shaded than in order, but in the frame that first holds the cards'
            // insides (the third alike), which draws them into the target too.
            if (frame != 2) { EXPECT_LT(fast_stats[frame].shaded_pixels, reference_stats.shaded_pixels); }
            ASSERT_EQ(fast[frame].rgba.size(), reference->rgba.size());
            int most = 0;
            differing.push_back(0);
            for (std::size_t i = 0; i < reference->rgba.size(); ++i) {
                int d = std::abs(int(fast[frame].rgba[i]) - int(reference->rgba[i]));
                differing.back() += d > 0;
                most = std::max(most, d);
            }
            EXPECT_LE(differing.back(), c.differing);
            EXPECT_LE(most, c.differing > 0 ? 1 : 0);
        }
        // Every frame draws alike.
        EXPECT_EQ(differing[1], differing[0]);
        EXPECT_EQ(differing[2], differing[1]);
    }
}

// While the scene moves behind a page that stands still, the cards' insides are read
// back from the renderer's held target once three frames in a row have drawn them alike
// (the landscape is one picture drawn the same way every frame, so from the third on),
// though the landscape's picture of each frame replaces the last one's; each frame
// still paints what drawing its shapes in order paints.
TEST(SceneView, FrostedCardsReadBackWhileTheSceneMovesPaintWhatDrawingEveryShapeInOrderPaints) {
    auto fonts = ui::shaping::FontCollection::create();
    ASSERT_TRUE(fonts) << fonts.error();
    auto offscreen = ui::render::OffscreenRenderer::create(**fonts);
    if (!offscreen) GTEST_SKIP() << "no off-screen renderer here";
    glass::set_light(false);
    for (auto size : {ui::Size{800, 600}, ui::Size{1001, 643}}) {
        SCOPED_TRACE(size.width);
        ui::ManualClock clock;
        ui::FixedTextSystem text{6};
        ui::WindowOptions options;
        options.viewport = size;
        options.text_system = &text;
        options.clock = &clock;
        ui::Window window(options);
        auto scene = tinted_scene();
        auto root = frosted_cards_over(scene);
        window.draw(root);
        clock.advance(3s);
        // The frames in a row first: a reference drawn between them would break the row.
        std::vector<ui::DisplayList> lists;
        std::vector<ui::ImageData> fast;
        for (int frame = 0; frame < 5; ++frame) {
            clock.advance(31ms);
            lists.push_back(window.draw(root));
            auto drawn = (*offscreen)->render(lists.back());
            ASSERT_TRUE(drawn) << drawn.error();
            EXPECT_EQ((*offscreen)->renderer().last_frame_stats().reused_pieces > 0, frame >= 2);
            fast.push_back(std::move(*drawn));
        }
        for (std::size_t frame = 2; frame < lists.size(); ++frame) {
            SCOPED_TRACE(frame);
            ui::DisplayList in_order = drawn_in_order(lists[frame]);
            // A frame without pieces first gives back what was held: the reference draws every shape.
            ui::DisplayList blank;
            blank.viewport = size;
            ASSERT_TRUE((*offscreen)->render(blank));
            auto reference = (*offscreen)->render(in_order);
            ASSERT_TRUE(reference) << reference.error();
            EXPECT_EQ((*offscreen)->renderer().last_frame_stats().reused_pieces, 0u);
            EXPECT_TRUE(fast[frame].rgba == reference->rgba);
        }
    }
}

// The pictures of two bakes, byte for byte.
void expect_same_pictures(scene::BakedLayers const& a, scene::BakedLayers const& b) {
    auto same = [](std::shared_ptr<ui::ImageData const> const& x, std::shared_ptr<ui::ImageData const> const& y) {
        return x && y && x->width == y->width && x->height == y->height && x->rgba == y->rgba;
    };
    EXPECT_TRUE(same(a.sky, b.sky));
    EXPECT_TRUE(same(a.glow, b.glow));
    EXPECT_TRUE(same(a.ridge_stack.image, b.ridge_stack.image));
    ASSERT_EQ(a.ridges.size(), b.ridges.size());
    for (std::size_t i = 0; i < a.ridges.size(); ++i) EXPECT_TRUE(same(a.ridges[i].image, b.ridges[i].image)) << "ridge " << i;
}

// The window's start bakes the first landscape on a thread of its own while the window
// opens: the first Scene's first bake shows those layers when it asks for the same, and
// its first frame the pixels of a Scene that baked its own.
TEST(SceneBakeAhead, TheFirstBakeShowsTheLayersBakedAheadForItsInputs) {
    auto fonts = ui::shaping::FontCollection::create();
    ASSERT_TRUE(fonts) << fonts.error();
    auto offscreen = ui::render::OffscreenRenderer::create(**fonts);
    if (!offscreen) GTEST_SKIP() << "no off-screen renderer here";
    set_motion_setting(true);  // reduced: both first frames at the same moment of the landscape
    std::thread([] { bake_ahead({.tint = {}, .coarse = false, .width = 800, .height = 600, .scale = 1, .max_side = 8192}); }).join();
    auto made_later = ui::next_image_id();
    SceneFrame ahead;
    auto first = (*offscreen)->render(ahead.draw());
    ASSERT_TRUE(first) << first.error();
    ASSERT_TRUE(ahead.read().baked());
    EXPECT_LT(ahead.read().baked()->sky->id, made_later);
    SceneFrame own;
    auto own_first = (*offscreen)->render(own.draw());
    ASSERT_TRUE(own_first) << own_first.error();
    ASSERT_TRUE(own.read().baked());
    EXPECT_GT(own.read().baked()->sky->id, made_later);
    expect_same_pictures(*ahead.read().baked(), *own.read().baked());
    EXPECT_TRUE(first->rgba == own_first->rgba);
    set_motion_setting(std::nullopt);
}

// A bake ahead for another size (the desktop gave the window one of its own) is not
// shown: the first bake makes its own, and a bake ahead after the first bake makes none.
TEST(SceneBakeAhead, AFirstBakeOfAnotherSizeBakesItsOwn) {
    bake_ahead({.tint = {}, .coarse = false, .width = 1180, .height = 760, .scale = 1, .max_side = 8192});
    auto made_later = ui::next_image_id();
    SceneFrame s;
    s.draw();
    ASSERT_TRUE(s.read().baked());
    EXPECT_GT(s.read().baked()->sky->id, made_later);
    made_later = ui::next_image_id();
    bake_ahead({.tint = {}, .coarse = false, .width = 800, .height = 600, .scale = 1, .max_side = 8192});
    EXPECT_EQ(ui::next_image_id(), made_later + 1) << "a bake ahead made pictures";
}

}  // namespace
}  // namespace varneth::scenery
