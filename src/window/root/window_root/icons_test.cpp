// The window's icons: each set answers by its own path, the glass look's tabs and
// strip arrow draw theirs, and every page of both looks asks only for icons the sets hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "services/settings/settings.hpp"
#include "support/both_looks.hpp"
#include "support/temp_root.hpp"
#include "support/fixed_text_system.hpp"
#include "ui/window_ops.hpp"
#include "window/root/launcher/launcher.hpp"
#include "window/root/launcher_render/render.hpp"
#include "ui/clock.hpp"
#include "ui/render/testing/offscreen.hpp"
#include "ui/shaping/font_collection.hpp"
#include "ui/shaping/shaping_text_system.hpp"
#include "ui/window.hpp"
#include "window/kit/glass_ui/page_tabs.hpp"
#include "window/kit/nav_strip/nav_strip.hpp"
#include "window/kit/palette/palette.hpp"
#include "support/window_test_launcher.hpp"
#include "window/root/window_root/window_root.hpp"

namespace varneth::window_root {
namespace {

// The tests that hold in both looks: each runs once in the glass look and once in the blocks look.
class IconsLooks : public testing::LookTest {};
// Runs each TEST_P of this class once per look; the parameter reaches the test through `GetParam`
// as true for the glass look.
INSTANTIATE_TEST_SUITE_P(BothLooks, IconsLooks, testing::k_both_looks, testing::look_name);

// The two sets hold different icons: puzzle is found under `icons/glass/` but not under `icons/`.
// Paths match exactly, so a capital letter, another ending, a bare name or an empty one finds
// nothing.
TEST(Icons, EachSetAnswersByItsOwnPath) {
    struct Case {
        char const* path;
        bool found;
    };
    Case const cases[] = {
        {"icons/play.svg", true},           {"icons/glass/play.svg", true},   {"icons/close.svg", true},
        {"icons/glass/tick-02.svg", true},  {"icons/sliders.svg", true},      {"icons/glass/discord.svg", true},
        {"icons/glass/archive.svg", false}, {"icons/glass.svg", false},       {"icons/archive.png", false},
        {"icons/.svg", false},              {"archive", false},               {"icons/glass/.svg", false},
        {"icons/Play.svg", false},          {"icons/glass/puzzle.svg", true}, {"icons/puzzle.svg", false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(icon_source(c.path) != nullptr, c.found);
    }
    // This line compares the texts, the next one the pointers: asking twice for a path must give
    // the same shared text, not a second copy.
    EXPECT_NE(*icon_source("icons/play.svg"), *icon_source("icons/glass/play.svg"));
    EXPECT_EQ(icon_source("icons/glass/map.svg"), icon_source("icons/glass/map.svg"));
    EXPECT_NE(icon_source("icons/glass/user.svg")->find("stroke-width=\"1.6\""), std::string::npos);
    // `stroke-width=` contains `width=` too, so this rules out both in that icon.
    EXPECT_EQ(icon_source("icons/sliders.svg")->find("width="), std::string::npos);
}

// Draws the glass tab strip and a strip arrow, with the icons or without them.
struct Drawn {
    ui::ImageData picture;
    // Where each piece lies, in the order of the lookups; the positions are used directly as pixel
    // positions in `picture`.
    std::vector<ui::Bounds> boxes;
};

// Builds the same tree on each call, on black, so that a drawing with icons and one without differ
// by the icons alone. Answers nothing when no renderer can be made or the rendering fails.
std::optional<Drawn> draw_glass_pieces(bool with_icons) {
    auto fonts = ui::shaping::FontCollection::create().value();
    auto offscreen = ui::render::OffscreenRenderer::create(*fonts);
    if (!offscreen) return std::nullopt;
    ui::shaping::ShapingTextSystem text(*fonts);
    ui::ManualClock clock;
    ui::WindowOptions options;
    options.viewport = {900, 120};
    options.text_system = &text;
    options.clock = &clock;
    options.text_color = {1, 1, 1, 1};
    if (with_icons) options.icon_source = icon_source;
    ui::Window window(options);
    auto palette = palette::build_palette({}, palette::WindowAppearance::Dark);
    std::vector<glass_ui::HomeTabItem> items;
    for (auto kind : {glass_ui::HomeTab::Mods, glass_ui::HomeTab::Worlds, glass_ui::HomeTab::Console}) {
        items.push_back({kind, false, 0});
    }
    nav_strip::NavStripState state;
    auto list = window.draw([&](ui::Window&) {
        auto strip = glass_ui::home_content_strip(items, glass_ui::HomeTab::Mods, palette, 1400, {});
        return ui::div().id("root").w(900).h(120).bg(ui::Rgba{0, 0, 0, 1}).flex_row()
            .child(ui::div().w(700).child(std::move(strip.strip)))
            .child(ui::div().relative().w(120).h(48)
                       .child(nav_strip::arrow(state, nav_strip::Side::Right, false, palette, 1)));
    });
    auto picture = (*offscreen)->render(list);
    if (!picture) return std::nullopt;
    Drawn drawn{std::move(*picture), {}};
    // A piece that isn't found fails its check and leaves its box out, so the caller's count of 4
    // falls short as well.
    for (auto const* id : {"home-tab-Mods", "home-tab-Worlds", "home-tab-Console", "nav-scroll-right"}) {
        auto found = window.find(id);
        EXPECT_TRUE(found) << id;
        if (found) drawn.boxes.push_back(found->bounds);
    }
    return drawn;
}

TEST(Icons, GlassTabsAndTheStripArrowDrawTheirIcons) {
    testing::TempRoot root;
    auto with = draw_glass_pieces(true);
    if (!with) GTEST_SKIP() << "no off-screen renderer here";
    auto without = draw_glass_pieces(false);
    // The first drawing has shown that a renderer works here, so a failure now fails the test and
    // doesn't skip it.
    ASSERT_TRUE(without);
    ASSERT_EQ(with->boxes.size(), 4u);
    // Every box holds pixels that only its icon put there.
    for (auto const& box : with->boxes) {
        SCOPED_TRACE(box.origin.x);
        int inked = 0;
        for (int y = int(box.origin.y); y < int(box.origin.y + box.size.height); ++y) {
            for (int x = int(box.origin.x); x < int(box.origin.x + box.size.width); ++x) {
                // Both pictures have the same size, so one offset serves for both. It points at
                // the red byte of a four-byte pixel; whatever both drawings share cancels out, and
                // only a difference above 40 counts.
                auto at = (std::size_t(y) * with->picture.width + std::size_t(x)) * 4;
                inked += std::abs(int(with->picture.rgba[at]) - int(without->picture.rgba[at])) > 40;
            }
        }
        EXPECT_GT(inked, 10);
    }
}

// Every page of both looks, with the chrome around it, asks only for icons its set
// holds.
TEST_P(IconsLooks, EveryPageOfBothLooksAsksOnlyForIconsTheSetsHold) {
    bool glass = GetParam();
    TestLauncher made(glass);
    auto& launcher = made.launcher();
    ASSERT_EQ(launcher.read().shared.palette.glass, glass);

    ui::FixedTextSystem text(6);
    ui::ManualClock clock;
    std::set<std::string> missing;
    ui::WindowOptions options;
    options.viewport = {1280, 800};
    options.text_system = &text;
    options.clock = &clock;
    // Hands on the answer of the real source and notes the names it doesn't hold. The set keeps a
    // name once, however many frames ask for it.
    options.icon_source = [&missing](std::string_view name) {
        auto svg = icon_source(name);
        if (!svg) missing.emplace(name);
        return svg;
    };
    ui::Window window(options);
    auto root_view = [&](ui::Window& w) {
        return launcher_render::render(launcher, w);
    };
    auto frames = [&] {
        // The manual clock moves only here, a second after each frame, so the later frames see
        // timed changes further along without any real waiting.
        for (int frame = 0; frame < 3; ++frame) {
            window.draw(root_view);
            clock.advance(std::chrono::seconds(1));
        }
    };
    for (auto page : {launcher::Page::Home, launcher::Page::Versions, launcher::Page::Mods, launcher::Page::Servers, launcher::Page::Wardrobe,
                      launcher::Page::Settings}) {
        launcher.update([page](launcher::Launcher& l) { l.switch_page(page); });
        frames();
        // The rail opens under the pointer, with its labels and links.
        if (auto rail = window.find("rail")) window.dispatch(ui::MouseMoveEvent{ui::center(rail->bounds), std::nullopt, {}});
        // The pointer move is only an event; the icons of the opened rail are asked for when these
        // frames are drawn.
        frames();
    }
    // Compared with an empty set and not through `empty()`, so that a failure prints the missing
    // names.
    EXPECT_EQ(missing, std::set<std::string>{});
}

bool inside(ui::Bounds const& inner, ui::Bounds const& outer) {
    return inner.origin.x >= outer.origin.x - 0.5f && inner.origin.y >= outer.origin.y - 0.5f &&
           inner.origin.x + inner.size.width <= outer.origin.x + outer.size.width + 0.5f &&
           inner.origin.y + inner.size.height <= outer.origin.y + outer.size.height + 0.5f;
}

// Varneth's mark and the grass block on the glass edition switch, and the Microsoft
// logo on the narrow sign-in button of a copy that can sign in, are drawn: pictures
// and squares of their own.
TEST(Icons, TheMarksAndTheMicrosoftLogoAreDrawn) {
    TestLauncher made(true);
    // Set before the launcher is fetched and the first frame drawn, so that every frame here is
    // drawn with a client id present; the sign-in button checked below depends on it.
    made.root.env().set("VARNETH_MSA_CLIENT_ID", "test-client-id");
    auto& launcher = made.launcher();
    ui::FixedTextSystem text(6);
    ui::ManualClock clock;
    ui::WindowOptions options;
    options.viewport = {900, 600};
    options.text_system = &text;
    options.clock = &clock;
    options.icon_source = icon_source;
    ui::Window window(options);
    auto root_view = [&](ui::Window& w) {
        return launcher_render::render(launcher, w);
    };
    for (int frame = 0; frame < 3; ++frame) {
        window.draw(root_view);
        clock.advance(std::chrono::seconds(1));
    }
    // This fourth frame, after three seconds of clock time, gives both the primitives and the
    // boxes that `find` answers with, so the two belong to the same layout.
    auto const& list = window.draw(root_view);
    auto pictures_in = [&](std::string_view id) {
        auto box = window.find(id);
        EXPECT_TRUE(box) << id;
        if (!box) return 0;
        // An image without data isn't counted, so a place kept for a picture that never loaded
        // fails the test.
        return int(std::ranges::count_if(list.primitives, [&](ui::Primitive const& p) {
            auto const* image = std::get_if<ui::Image>(&p);
            return image && image->data && inside(image->bounds, box->bounds);
        }));
    };
    EXPECT_EQ(pictures_in("edition-switch-0"), 1);
    EXPECT_EQ(pictures_in("edition-switch-1"), 1);
    auto button = window.find("topbar-sign-in");
    ASSERT_TRUE(button);
    std::set<std::uint32_t> squares;
    for (auto const& p : list.primitives) {
        auto const* quad = std::get_if<ui::Quad>(&p);
        auto const* fill = quad ? std::get_if<ui::Rgba>(&quad->background) : nullptr;
        // Keeps the plain-coloured quads inside the button that are at most 10 wide, which leaves
        // out a background spanning the button.
        if (!fill || !inside(quad->bounds, button->bounds) || quad->bounds.size.width > 10) continue;
        // Packs the colour as 0xRRGGBB. The channels are rounded because a float product can land
        // just under the whole number: cutting 241.99 would give 241 where 242, or 0xF2, is meant.
        squares.insert(std::uint32_t(std::lround(fill->r * 255)) << 16 | std::uint32_t(std::lround(fill->g * 255)) << 8 |
                       std::uint32_t(std::lround(fill->b * 255)));
    }
    // The four colours of the Microsoft logo. In a set neither order nor repetition matters, but a
    // missing colour or a fifth one fails.
    EXPECT_EQ(squares, (std::set<std::uint32_t>{0xF25022, 0x7FBA00, 0x00A4EF, 0xFFB900}));
}

}  // namespace
}  // namespace varneth::window_root
