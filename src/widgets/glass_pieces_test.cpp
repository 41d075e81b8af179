/*
 * Checks pieces of the glass look by drawing them in a test window and reading back opacity,
 * place, padding, cursor and focus, and checks the tab, mods and picture choices by their values.
 * Motion runs on the window's own clock: a test advances it, draws again and reads the result. The
 * motion setting outlives the window, so a test that sets it hands it back with `nullopt` at its
 * end.
 */
#include <gtest/gtest.h>

#include "colour/motion.hpp"
#include "glass_ui/glass_ui.hpp"
#include "glass_ui/look.hpp"
#include "glass_ui/page_tabs.hpp"
#include "glass_ui/pictures.hpp"
#include "ui/test_frame.hpp"

namespace varneth::glass_ui {
namespace {

using namespace std::chrono_literals;

TEST(GlassPieces, MenuWidth) {
    ui::testing::TestWindow frame([](ui::Window&) { return ui::div(); });
    // The fixed text system gives 8.4 px a character at 14 px: twelve make 100.8.
    EXPECT_FLOAT_EQ(menu_width(frame.window, {"abcdefghijkl", "short"}), 166);
    // With no label only the fixed 65 px remain. Above, the widest label's 100.8 px is rounded up
    // to 101, and 101 + 65 gives 166; "short" (42 px) adds nothing.
    EXPECT_FLOAT_EQ(menu_width(frame.window, {}), 65);
}

TEST(GlassPieces, StaggeredEntrance) {
    scenery::set_motion_setting(false);
    struct Case {
        std::size_t position;
        std::chrono::milliseconds at;
        float opacity;  // -1: moving, neither 0 nor 1
    };
    // The cases fit a wait of 40 ms per position and a motion of 260 ms: position 3 starts at 3 ×
    // 40 = 120 ms and rests at 380 ms. The wait stops growing at 320 ms, so position 20 rests at
    // 580 ms, not at 1060 ms.
    Case const cases[] = {
        {0, 0ms, 0}, {0, 130ms, -1}, {0, 260ms, 1},
        {3, 119ms, 0}, {3, 200ms, -1}, {3, 380ms, 1},
        {20, 319ms, 0}, {20, 580ms, 1},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(c.position) + " at " + std::to_string(c.at.count()));
        // Each case has its own window, since the entrance counts from the part's first frame,
        // which the window draws as it is made.
        ui::testing::TestWindow frame([&](ui::Window&) {
            return ui::div().id("root").child(staggered_entrance("part", c.position, ui::div().h(20)));
        });
        frame.clock.advance(c.at);
        frame.draw();
        auto part = frame.window.find("part").value();
        if (c.opacity < 0) {
            EXPECT_GT(part.style.opacity, 0);
            EXPECT_LT(part.style.opacity, 1);
        } else {
            EXPECT_FLOAT_EQ(part.style.opacity, c.opacity);
            // The part rises as it fades in: it waits 12 px low at opacity 0 and reaches its place
            // at opacity 1.
            EXPECT_FLOAT_EQ(part.bounds.origin.y, (1 - c.opacity) * 12);
        }
    }
    scenery::set_motion_setting(true);
    ui::testing::TestWindow reduced([](ui::Window&) {
        return ui::div().id("root").child(staggered_entrance("part", 3, ui::div().id("part").h(20)));
    });
    // No clock advance here: with motion reduced, the part is fully there on the first frame,
    // whatever its position.
    EXPECT_FLOAT_EQ(reduced.window.find("part")->style.opacity, 1);
    scenery::set_motion_setting(std::nullopt);
}

TEST(GlassPieces, EntriesCardsAndTips) {
    glass_ui::look() = {};
    auto palette = palette::build_palette({}, palette::WindowAppearance::Dark);
    ui::testing::TestWindow frame(
        [&](ui::Window&) {
            return ui::div().id("root").w(300).flex_col()
                .child(option_card("card-off", "Off", "Not now", true, palette))
                .child(option_card("card-on", "On", "Now", false, palette))
                .child(rail_item("rail", false, palette, 28))
                .child(ui::div().id("tipped").h(20).tooltip(Tip{"A tip"}));
        },
        {400, 300});
    auto off = frame.window.find("card-off").value();
    EXPECT_FLOAT_EQ(off.style.opacity, 0.4f);
    EXPECT_NE(off.style.cursor, ui::Cursor::PointingHand);
    EXPECT_EQ(frame.window.find("card-on")->style.cursor, ui::Cursor::PointingHand);
    auto rail = frame.window.find("rail").value();
    EXPECT_FLOAT_EQ(rail.style.padding.right.value, 28);
    EXPECT_FLOAT_EQ(rail.style.padding.left.value, 8);
    // Tab reaches the enabled card and the rail item, never the disabled card.
    for (int i = 0; i < 4; ++i) {
        frame.key("tab");
        EXPECT_FALSE(frame.window.find("card-off")->focused);
    }
}

TEST(PageTabs, HomeStripShowsAListedTab) {
    auto palette = palette::build_palette({}, palette::WindowAppearance::Dark);
    struct Case {
        char const* name;
        std::vector<HomeTab> listed;
        HomeTab current;
        HomeTab shown;
    };
    // A listed current tab stays; otherwise Mods is taken when listed, else the first listed tab
    // other than Overview. In the last case Overview leads the list but is passed over, so Worlds
    // is shown.
    Case const cases[] = {
        {"the current tab", {HomeTab::Overview, HomeTab::Mods, HomeTab::Worlds}, HomeTab::Worlds, HomeTab::Worlds},
        {"mods when the current is gone", {HomeTab::Mods, HomeTab::Worlds}, HomeTab::Packs, HomeTab::Mods},
        {"the first listed without mods", {HomeTab::Overview, HomeTab::Worlds, HomeTab::Console}, HomeTab::Mods, HomeTab::Worlds},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<HomeTabItem> items;
        for (auto kind : c.listed) items.push_back({kind, true, 3});
        std::optional<HomeTab> clicked;
        HomeTab shown{};
        ui::testing::TestWindow frame(
            [&](ui::Window&) {
                auto strip = home_content_strip(items, c.current, palette, 1400, [&](HomeTab t, ui::Window&) { clicked = t; });
                shown = strip.shown;
                return ui::div().id("root").w(600).child(std::move(strip.strip));
            },
            {800, 200});
        EXPECT_EQ(shown, c.shown);
        EXPECT_FALSE(frame.window.find("home-tab-Overview"));
        if (frame.window.find("home-tab-Console")) {
            frame.click("home-tab-Console");
            EXPECT_EQ(clicked, HomeTab::Console);
        }
    }
}

TEST(PageTabs, ModsKindChoosesItsSource) {
    struct Case {
        std::uint8_t kind;
        ModsKindChoice expected;
    };
    Case const cases[] = {{0, {0, 0}}, {1, {1, 2}}, {2, {2, 2}}, {3, {3, 2}}, {4, {4, 0}}};
    for (auto const& c : cases) {
        SCOPED_TRACE(int(c.kind));
        // The earlier choice has kind 2, or 0 when 2 is asked for, so every case is a real change.
        // Its source is 1, which no expected answer holds, so a source carried over would show.
        EXPECT_EQ(choose_mods_kind({c.kind == 2 ? std::uint8_t(0) : std::uint8_t(2), 1}, c.kind), c.expected);
    }
    EXPECT_EQ(choose_mods_kind({2, 0}, 2), (ModsKindChoice{2, 0}));  // the same kind changes nothing
}

TEST(Pictures, PlaceholderSkin) {
    struct Case {
        int x, y;
        std::uint32_t rgba;
    };
    Case const cases[] = {
        {0, 0, 0xC4C4CCFF},  {32, 0, 0},  {0, 16, 0x5C5E6CFF},  {20, 16, 0x808494FF}, {44, 20, 0xC4C4CCFF},
        {60, 20, 0},         {40, 40, 0}, {20, 50, 0x5C5E6CFF}, {40, 50, 0xC4C4CCFF}, {50, 50, 0},
    };
    auto skin = placeholder_skin();
    ASSERT_EQ(skin->rgba.size(), 16384u);
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        // Rows of 64 pixels, 4 bytes each: (20, 16) lies at byte (16 × 64 + 20) × 4 = 4176. Red is
        // packed highest to match the table, where 0 is a fully clear pixel.
        auto const* p = &skin->rgba[(std::size_t(c.y) * 64 + std::size_t(c.x)) * 4];
        EXPECT_EQ((std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3], c.rgba);
    }
    EXPECT_EQ(placeholder_skin().get(), skin.get());
}

TEST(Pictures, PartnerArtwork) {
    // The stored form's chunk and its alpha flag: the extended form (VP8X) with alpha,
    // or lossless (VP8L), which always carries alpha.
    struct Case {
        char const* file;
        std::shared_ptr<ui::ImageData const> (*accessor)();
        std::uint32_t width, height;
        char const* chunk;
    };
    Case const cases[] = {
        {"partner-card-art.webp", partner_card_art, 456, 364, "VP8X"},
        {"partner-wordmark.webp", partner_wordmark, 191, 36, "VP8L"},
        {"partner-banner.webp", partner_banner, 1200, 441, "VP8X"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.file);
        auto bytes = detail::embedded_picture(c.file);
        ASSERT_GT(bytes.size(), 30u);
        EXPECT_EQ(bytes.substr(0, 4), "RIFF");
        EXPECT_EQ(bytes.substr(8, 4), "WEBP");
        // A WebP file opens with a 12-byte RIFF header. Bytes 12 to 15 then tag the first chunk,
        // 16 to 19 hold its length, and its data starts at byte 20, where VP8X keeps its flags.
        EXPECT_EQ(bytes.substr(12, 4), c.chunk);
        if (std::string_view(c.chunk) == "VP8X") {
            EXPECT_TRUE(bytes[20] & 0x10);  // the alpha flag
        }
        auto picture = c.accessor();
        EXPECT_EQ(picture->width, c.width);
        EXPECT_EQ(picture->height, c.height);
        EXPECT_EQ(picture->rgba.size(), std::size_t(c.width) * c.height * 4);
        EXPECT_EQ(c.accessor().get(), picture.get());  // one picture, made once
        EXPECT_EQ(picture->rgba[3], 0);                // the rounded or empty top-left corner is clear
    }
    EXPECT_TRUE(detail::embedded_picture("placeholder.webp").empty());
}

TEST(GlassPieces, SwitchKnobSlidesOnAChange) {
    scenery::set_motion_setting(false);
    bool on = true;
    ui::testing::TestWindow frame([&](ui::Window&) {
        return ui::div().id("root").child(switch_("knob-test", on, 0x6B4BFF, 0xFFFFFF));
    });
    auto left = [&] {
        return frame.window.find("knob-test/knob")->bounds.origin.x - frame.window.find("knob-test")->bounds.origin.x;
    };
    EXPECT_FLOAT_EQ(left(), 20);  // first shown: at rest, no motion
    on = false;
    struct Step {
        std::chrono::milliseconds advance;
        float low, high;
    };
    // The advances add up to 0, 100, 199 and 250 ms. The first draw after the change starts the
    // motion, so the knob is still at 20; at 199 ms it is within half a pixel of 4, and at 250 ms
    // it rests there.
    Step const steps[] = {{0ms, 20, 20}, {100ms, 4.01f, 19.99f}, {99ms, 4, 4.5f}, {51ms, 4, 4}};
    for (auto const& step : steps) {
        SCOPED_TRACE(step.advance.count());
        frame.clock.advance(step.advance);
        frame.draw();
        EXPECT_GE(left(), step.low);
        EXPECT_LE(left(), step.high);
    }
    scenery::set_motion_setting(std::nullopt);
}

}  // namespace
}  // namespace varneth::glass_ui
