// The move window drawn off-screen, its progress bookkeeping, and the small shared
// progress and look functions.
#include "window/root/move_window/move_window.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "window/root/move_window/progress_look.hpp"
#include "support/private_display.hpp"
#include "support/temp_root.hpp"
#include "support/test_paths.hpp"
#include "ui/clock.hpp"
#include "ui/render/testing/offscreen.hpp"
#include "ui/shaping/font_collection.hpp"
#include "ui/shaping/shaping_text_system.hpp"
#include "support/test_frame.hpp"

namespace varneth::move_window {
namespace {

// A frame of the view with real text shaping, as the window draws it.
ui::WindowOptions window_options(ui::TextSystem& text, ui::Clock const& clock, ui::Size viewport) {
    ui::WindowOptions options;
    options.viewport = viewport;
    // Only the addresses of the text system and the clock are stored, so both must outlive the
    // window made from these options. The tests below declare them before the window for that
    // reason.
    options.text_system = &text;
    options.clock = &clock;
    return options;
}

// Lays the view out before a byte has arrived: the step is still 255 and must show the text of
// step 0, and the count must read 0. Each line is looked up by its id and checked for text, type
// and place.
TEST(MoveWindow, FiveLinesInTheirTypeBeforeTheFirstByte) {
    testing::TempRoot root;
    // The variable wins over the `false` passed below as the desktop's preference, so the palette
    // is the dark one.
    root.env().set("VARNETH_LAUNCHER_APPEARANCE", "dark");
    MoveWindow view{.target = "/data/new", .palette = move_window_palette(false), .progress = {}};
    ui::testing::TestWindow frame([&](ui::Window&) { return view.render(); }, {520, 220});
    struct Line {
        char const* id;
        float size;
        float line_height;
        char const* family;
        ui::FontWeight weight;
        std::string text;
    } const lines[] = {
        {"title", 20, 25, "Bricolage Grotesque", ui::FontWeight::Bold, "Moving Varneth's data"},
        {"target", 11, 17, "Geist Mono", ui::FontWeight::Normal, "/data/new"},
        {"step", 14, 20, "Bricolage Grotesque", ui::FontWeight::Medium, "Checking for running games and builds"},
        {"count", 12, 17, "Geist Mono", ui::FontWeight::Normal, "0 files copied"},
        {"note", 12, 17, "Bricolage Grotesque", ui::FontWeight::Normal,
         "Your data stays where it is until the copy is verified. The launcher opens again when the move ends."},
    };
    auto column = frame.window.find("move-window").value();
    EXPECT_EQ(column.bounds.size.width, 520);
    // Takes on each line's top edge in turn, so the strict comparison below checks the order of
    // the lines and that no two start at the same height.
    float top = 0;
    for (auto const& line : lines) {
        SCOPED_TRACE(line.text);
        auto info = frame.window.find(fmt::format("move-window/{}/text", line.id));
        ASSERT_TRUE(info);
        EXPECT_EQ(info->text, line.text);
        EXPECT_EQ(info->text_style.size, line.size);
        EXPECT_EQ(info->text_style.line_height, line.line_height);
        EXPECT_EQ(info->text_style.family, line.family);
        EXPECT_EQ(info->text_style.weight, line.weight);
        EXPECT_GT(info->bounds.origin.y, top);
        top = info->bounds.origin.y;
    }
}

// One burst mixes both kinds of byte: 2 sets the step, three 255s count three files, 3 replaces
// the step and the last 255 counts one more. That leaves 4 files and step 3, so a change of step
// keeps the count and a 255 doesn't touch the step.
TEST(MoveWindow, BytesCountFilesAndSetTheStep) {
    MoveProgress progress;
    std::vector<std::uint8_t> const burst{2, 255, 255, 255, 3, 255};
    take_step_bytes(progress, burst);
    EXPECT_EQ(progress.files_copied, 4u);
    EXPECT_EQ(progress.step, 3);

    testing::TempRoot root;
    MoveWindow view{.target = "", .palette = move_window_palette(true), .progress = progress};
    ui::testing::TestWindow frame([&](ui::Window&) { return view.render(); }, {520, 220});
    EXPECT_EQ(frame.window.find("move-window/step/text")->text, "Copying game data");
    EXPECT_EQ(frame.window.find("move-window/count/text")->text, "4 files copied");
    // An empty target still gives its line.
    EXPECT_EQ(frame.window.find("move-window/target/text")->text, "");
}

// Renders the light look to pixels, so that its colours are checked and not only its layout.
// Skipped where no off-screen renderer can be made.
TEST(MoveWindow, DrawsOffScreen) {
    testing::TempRoot root;
    root.env().set("VARNETH_LAUNCHER_APPEARANCE", "light");
    auto fonts = ui::shaping::FontCollection::create().value();
    auto offscreen = ui::render::OffscreenRenderer::create(*fonts);
    if (!offscreen) GTEST_SKIP() << offscreen.error();
    ui::shaping::ShapingTextSystem text(*fonts);
    ui::ManualClock clock;
    ui::Window window(window_options(text, clock, {520, 220}));
    MoveWindow view{.target = "/data/new", .palette = move_window_palette(false), .progress = {.files_copied = 12, .step = 2}};
    auto picture = (*offscreen)->render(window.draw([&](ui::Window&) { return view.render(); }));
    ASSERT_TRUE(picture) << picture.error();
    ASSERT_TRUE(ui::render::write_png(*picture, testing::artefact_folder() / "move_window.png"));
    EXPECT_EQ(picture->width, 520u);
    EXPECT_EQ(picture->height, 220u);
    // Light look: a pale background with dark ink where the title is.
    auto pixel = [&](int x, int y) { return &picture->rgba[(std::size_t(y) * picture->width + x) * 4]; };
    EXPECT_GT(pixel(5, 5)[0], 150);
    int dark = 0;
    // Rows 24 to 48 are 25 rows, the title's line height. Only the red channel is read: below 100
    // counts as ink, and more than 50 such pixels show that the title was drawn.
    for (int y = 24; y < 49; ++y) {
        for (int x = 24; x < 250; ++x) dark += pixel(x, y)[0] < 100;
    }
    EXPECT_GT(dark, 50);
}

TEST(MoveWindow, ShowsOnADisplay) {
    testing::PrivateDisplay display;
    if (!display.display()) GTEST_SKIP() << display.problem();
    testing::TempRoot root;
    // The variables are set before the window opens, because SDL chooses its video driver when
    // video starts. With x11 named and no Wayland display, the window goes to the private display.
    root.env().set("DISPLAY", *display.display());
    root.env().unset("WAYLAND_DISPLAY");
    root.env().set("SDL_VIDEODRIVER", "x11");
    auto fonts = ui::shaping::FontCollection::create().value();
    auto native = ui::window::NativeWindow::open(move_window_options(), *fonts);
    ASSERT_TRUE(native) << native.error();
    EXPECT_EQ((*native)->size(), (ui::Size{520, 220}));
    ui::shaping::ShapingTextSystem text(*fonts);
    ui::ManualClock clock;
    ui::Window window(window_options(text, clock, (*native)->size()));
    MoveWindow view{.target = "/data/new", .palette = move_window_palette(true), .progress = {.files_copied = 3, .step = 3}};
    auto picture = (*native)->capture(window.draw([&](ui::Window&) { return view.render(); }));
    ASSERT_TRUE(picture) << picture.error();
    ASSERT_TRUE(ui::render::write_png(*picture, testing::artefact_folder() / "move_window_capture.png"));
    EXPECT_EQ(picture->width, 520u);
}

TEST(ProgressLook, RemainingTime) {
    struct Case {
        std::uint64_t seconds;
        std::uint32_t nanoseconds;
        std::uint64_t start, current, total;
        std::optional<double> estimate;
    } const cases[] = {
        {4, 900'000'000, 0, 50, 100, std::nullopt},
        {10, 0, 20, 20, 100, std::nullopt},
        {10, 0, 0, 120, 100, 0.0},
        {10, 0, 0, 50, 100, 10.0},
        {5, 500'000'000, 10, 30, 50, 5.5},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.seconds);
        auto estimate = remaining_time_estimate(c.seconds, c.nanoseconds, c.start, c.current, c.total);
        ASSERT_EQ(estimate.has_value(), c.estimate.has_value());
        if (estimate) { EXPECT_DOUBLE_EQ(estimate->count(), *c.estimate); }
    }
}

// Half of stage 1 is 15 + 0.5 × 80 = 55. A fraction of 1.7 is cut to 1 and gives 100; -3 is raised
// to 0 and gives the start of stage 2, 95. Kind 0 ignores its 0.9 and stays at 15, kind 2 gives 0,
// NaN counts as 0, and 7.5 rounds to 8.
TEST(ProgressLook, StagePercent) {
    struct Case {
        StageProgress progress;
        std::uint32_t percent;
    } const cases[] = {
        {{1, 0.5f, 1}, 55}, {{1, 1.7f, 2}, 100}, {{0, 0.9f, 1}, 15}, {{2, 0.5f, 1}, 0},
        {{1, NAN, 0}, 0},   {{1, -3.0f, 2}, 95}, {{1, 0.5f, 0}, 8},
    };
    for (auto const& c : cases) {
        // The stage is cast because a stream would print a `std::uint8_t` as a character.
        SCOPED_TRACE(::testing::Message() << c.progress.kind << " " << c.progress.fraction << " " << int(c.progress.stage));
        EXPECT_EQ(stage_percent(c.progress), c.percent);
    }
}

// Each field the reset touches first gets a value it must take away, so a forgotten one shows. The
// language is no part of the look and must keep its 1.
TEST(ProgressLook, LookReset) {
    settings::Settings settings;
    settings.appearance = settings::Appearance::Light;
    settings.accent.hue = 120;
    settings.glass = 0.5f;
    settings.blur = 3;
    settings.theme = "nord";
    settings.background = "/p.png";
    settings.theme_accents["nord"] = {};
    settings.language = 1;
    reset_look(settings);
    EXPECT_EQ(settings.appearance, settings::Appearance::Dark);
    EXPECT_EQ(settings.accent, themes::Accent{});
    // An optional used as a condition tells whether it holds a value, not whether that value is
    // zero.
    EXPECT_FALSE(settings.glass || settings.blur || settings.theme || settings.background);
    EXPECT_TRUE(settings.theme_accents.empty());
    EXPECT_EQ(settings.language, 1);
}

}  // namespace
}  // namespace varneth::move_window
