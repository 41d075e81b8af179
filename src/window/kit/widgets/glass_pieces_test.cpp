/*
 * Checks the glass look's pieces one at a time: text measuring, tracks and dialogs, entrances and
 * slides, hover fills, rows, page tabs and the embedded pictures. A test builds a small tree in a
 * test window, sends pointer or key events, advances the window's clock, draws, and reads boxes
 * and styles back by id. The look, the motion setting and the hover records are shared by the
 * whole process. Tests that depend on them therefore set them first, and those that change the
 * motion setting lift it again at the end.
 */
#include <gtest/gtest.h>

#include "window/scenery/colour/motion.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/kit/glass_ui/look.hpp"
#include "window/kit/glass_ui/page_tabs.hpp"
#include "window/kit/glass_ui/pictures.hpp"
#include "window/kit/glass_ui/transitions.hpp"
#include "support/test_frame.hpp"

namespace varneth::glass_ui {
namespace {

using namespace std::chrono_literals;

// The width is the longest label plus 65 px, brought to a whole number: 100.8 + 65 = 165.8 gives
// 166. The shorter label has no effect.
TEST(GlassPieces, MenuWidth) {
    ui::testing::TestWindow frame([](ui::Window&) { return ui::div(); });
    // The fixed text system gives 8.4 px a character at 14 px: twelve make 100.8.
    EXPECT_FLOAT_EQ(menu_width(frame.window, {"abcdefghijkl", "short"}), 166);
    // With no labels just the fixed 65 px remain.
    EXPECT_FLOAT_EQ(menu_width(frame.window, {}), 65);
}

// The overflow test agrees with the window: a title the frame cut with "…" overflows,
// a title that fits does not, and nothing overflows before its box was laid out.
TEST(GlassPieces, TextOverflowsOnceTheBoxWasMeasured) {
    for (std::string title : {std::string("Survival world"), std::string("Sky")}) {
        SCOPED_TRACE(title);
        // Shared between frames: the measuring child writes the box's width here during layout,
        // and the overflow test reads it afterwards.
        auto widths = std::make_shared<std::map<std::string, float>>();
        // Starts true so that the later check also proves the question was really asked during the
        // first frame.
        bool asked_before = true;
        ui::testing::TestWindow frame(
            [&](ui::Window& window) {
                // Only while nothing has been recorded; on later frames the answer would already
                // rest on a measured box.
                if (widths->empty()) {
                    asked_before = text_overflows(window, widths, "home-title", title, 44, ui::FontWeight::Semibold,
                                                  "Bricolage Grotesque Display");
                }
                return ui::div().id("root").w(200).flex_col().child(
                    text(title, 44, ui::FontWeight::Semibold, 1).id("title").relative().truncate()
                        .child(record_width("home-title", widths)));
            },
            {400, 200});
        EXPECT_FALSE(asked_before);
        ASSERT_EQ(widths->count("home-title"), 1u);
        // The recorded width is that of the box, the full 200 px of the column, and not the text's
        // own.
        EXPECT_FLOAT_EQ(widths->at("home-title"), 200);
        bool cut = !frame.window.cut_texts().empty();
        EXPECT_EQ(text_overflows(frame.window, widths, "home-title", title, 44, ui::FontWeight::Semibold,
                                 "Bricolage Grotesque Display"),
                  cut);
        // At 8.4 px a character for 14 px text, 44 px text takes 26.4 px a character. Seven fit in
        // 200 px (184.8) and eight do not (211.2), so 14 characters are cut and 3 are not.
        EXPECT_EQ(cut, title.size() > 7);
        // No width was ever recorded under this key, so the answer is no even for the long title.
        EXPECT_FALSE(text_overflows(frame.window, widths, "other", title, 44, ui::FontWeight::Semibold, "Geist"));
    }
}

// The thin track fills its share, held to the track whatever the share says.
TEST(GlassPieces, ProgressTrackHoldsItsShareToTheTrack) {
    look() = {};
    // On a track 200 px wide a quarter fills 50; 1.7 is held to the full 200 and -0.2 to nothing.
    for (auto [fraction, filled] : {std::pair{0.25f, 50.0f}, {1.7f, 200.0f}, {-0.2f, 0.0f}}) {
        SCOPED_TRACE(fraction);
        ui::testing::TestWindow frame([fraction](ui::Window&) {
            return ui::div().id("root").w(200).child(progress_track(0x4ADE80, fraction).id("track"));
        });
        EXPECT_FLOAT_EQ(frame.window.find("track").value().bounds.size.height, 4);
        auto fill = frame.window.find("track/fill").value();
        EXPECT_FLOAT_EQ(fill.bounds.size.width, filled);
        EXPECT_EQ(std::get<ui::Rgba>(fill.style.background.value()), ui::Rgba::hex(0x4ADE80));
    }
}

TEST(GlassPieces, DialogPanelFilmsItsVeilWithInk) {
    for (bool light : {false, true}) {
        SCOPED_TRACE(light);
        look() = {};
        // Ink depends on the theme, so the expected film below is asked for under the same setting
        // as the panel was drawn with.
        look().look_light = light;
        ui::testing::TestWindow frame([](ui::Window&) { return ui::div().id("root").child(dialog_panel(28).id("panel").w(100).h(80)); });
        auto film = frame.window.find("panel/panel-film").value();
        EXPECT_EQ(film.bounds.size.width, 100);  // the whole panel: it draws no border of its own
        EXPECT_EQ(film.bounds.size.height, 80);
        EXPECT_EQ(frame.window.find("panel")->style.border_widths.left, 0);
        ASSERT_TRUE(film.style.background.has_value());
        auto const* fill = std::get_if<ui::Rgba>(&*film.style.background);
        // A background that is not a plain colour gives null here, and the assertion stops the
        // test before the pointer is used.
        ASSERT_NE(fill, nullptr);
        EXPECT_FLOAT_EQ(fill->a, ink(0.06f).a);
        EXPECT_FLOAT_EQ(fill->r, ink(0.06f).r);
    }
    // Puts the light theme away again, since the look outlasts this test.
    look() = {};
}

// The light band crosses a primary button once each time the pointer enters it, and
// goes with the pointer; reduced motion never shows it.
TEST(GlassPieces, SheenCrossesAPrimaryButtonOncePerEntry) {
    look() = {};
    clear_hover_record();
    auto palette = palette::build_palette({}, palette::WindowAppearance::Dark);
    for (bool reduced : {false, true}) {
        SCOPED_TRACE(reduced);
        scenery::set_motion_setting(reduced);
        // The 20 px of padding leave bare ground round the button, which gives the pointer
        // somewhere to go when it leaves.
        ui::testing::TestWindow frame(
            [&](ui::Window&) { return ui::div().id("root").p(20).child(button("go", "Go", ButtonKind::Primary, palette)); },
            {300, 100});
        auto band_left = [&] { return frame.window.find("sheen")->bounds.origin.x - frame.window.find("go")->bounds.origin.x; };
        EXPECT_FALSE(frame.window.find("sheen"));
        frame.send(ui::MouseMoveEvent{frame.middle("go"), std::nullopt, {}});
        // With reduced motion entering the button must add no band, and the remaining steps, which
        // time a sweep, do not apply.
        if (reduced) {
            EXPECT_FALSE(frame.window.find("sheen"));
            continue;
        }
        ASSERT_TRUE(frame.window.find("sheen"));
        float start = band_left();
        // The sweep begins outside the button's left edge, so the band does not pop up in the
        // middle of it.
        EXPECT_LT(start, 0);
        frame.clock.advance(750ms);
        frame.draw();
        EXPECT_GT(band_left(), frame.window.find("go")->bounds.size.width);  // rests past the right edge
        // Leaving takes the band away at once, even though it had already come to rest out of
        // sight.
        frame.send(ui::MouseMoveEvent{{290, 90}, std::nullopt, {}});
        EXPECT_FALSE(frame.window.find("sheen"));
        frame.clock.advance(1s);
        frame.send(ui::MouseMoveEvent{frame.middle("go"), std::nullopt, {}});
        ASSERT_TRUE(frame.window.find("sheen"));
        EXPECT_FLOAT_EQ(band_left(), start);  // a new sweep from the left
        // Takes the pointer off the button before the next pass, which first checks that no band
        // shows.
        frame.send(ui::MouseMoveEvent{{290, 90}, std::nullopt, {}});
    }
    scenery::set_motion_setting(std::nullopt);
    clear_hover_record();
}

// Each place in the list waits 40 ms longer, then takes 260 ms to arrive: position 3 starts at 120
// ms and ends at 380. The wait stops growing at 320 ms, so position 20 ends at 580 ms and not at
// 800 + 260 = 1060.
TEST(GlassPieces, StaggeredEntrance) {
    scenery::set_motion_setting(false);
    struct Case {
        std::size_t position;
        std::chrono::milliseconds at;
        float opacity;  // -1: moving, neither 0 nor 1
    };
    Case const cases[] = {
        {0, 0ms, 0}, {0, 130ms, -1}, {0, 260ms, 1},
        {3, 119ms, 0}, {3, 200ms, -1}, {3, 380ms, 1},
        {20, 319ms, 0}, {20, 580ms, 1},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(c.position) + " at " + std::to_string(c.at.count()));
        // A fresh window for each case, so the entrance starts from its first frame and the
        // advance below is its whole age.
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
            // The part rises as it appears: 12 px low while clear, in its place once opaque.
            EXPECT_FLOAT_EQ(part.bounds.origin.y, (1 - c.opacity) * 12);
        }
    }
    scenery::set_motion_setting(true);
    ui::testing::TestWindow reduced([](ui::Window&) {
        // The part carries the id itself here, so the lookup works whether or not anything is
        // wrapped round it. It must be opaque in the very first frame.
        return ui::div().id("root").child(staggered_entrance("part", 3, ui::div().id("part").h(20)));
    });
    EXPECT_FLOAT_EQ(reduced.window.find("part")->style.opacity, 1);
    scenery::set_motion_setting(std::nullopt);
}

// The first argument is the share of the time spent waiting, the second the share elapsed. The
// curve is then run over what is left.
TEST(GlassPieces, DelayedPageEase) {
    // Without a wait the result is the page curve itself.
    for (float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
        SCOPED_TRACE(t);
        EXPECT_FLOAT_EQ(delayed_page_ease(0, t), k_page.curve.ease(t));
    }
    // Still 0 at the exact end of the wait, so the motion starts without a jump.
    EXPECT_FLOAT_EQ(delayed_page_ease(0.4f, 0.4f), 0);
    EXPECT_FLOAT_EQ(delayed_page_ease(0.4f, 0.1f), 0);
    // Halfway through the remainder: (0.75 - 0.5) / (1 - 0.5) = 0.5.
    EXPECT_FLOAT_EQ(delayed_page_ease(0.5f, 0.75f), k_page.curve.ease(0.5f));
    // However long the wait, the motion is complete at the end of the time.
    EXPECT_FLOAT_EQ(delayed_page_ease(0.4f, 1), 1);
}

TEST(GlassPieces, EntriesCardsAndTips) {
    glass_ui::look() = {};
    auto palette = palette::build_palette({}, palette::WindowAppearance::Dark);
    ui::testing::TestWindow frame(
        [&](ui::Window&) {
            // The bool in `option_card` disables the card: "Off" is the disabled one and "On" can
            // be pressed.
            return ui::div().id("root").w(300).flex_col()
                .child(option_card("card-off", "Off", "Not now", true, palette))
                .child(option_card("card-on", "On", "Now", false, palette))
                .child(rail_item("rail", false, palette, 28))
                .child(lift_card("lift", palette, 14).h(40))
                .child(ui::div().id("tipped").h(20).tooltip(Tip{"A tip"}));
        },
        {400, 300});
    // The lift card reports the pointer under its own id, with no listener of the caller's.
    frame.send(ui::MouseMoveEvent{frame.middle("lift"), std::nullopt, {}});
    EXPECT_TRUE(is_hovered("lift"));
    frame.send(ui::MouseMoveEvent{{399, 299}, std::nullopt, {}});
    EXPECT_FALSE(is_hovered("lift"));
    auto off = frame.window.find("card-off").value();
    EXPECT_FLOAT_EQ(off.style.opacity, 0.4f);
    EXPECT_NE(off.style.cursor, ui::Cursor::PointingHand);
    EXPECT_EQ(frame.window.find("card-on")->style.cursor, ui::Cursor::PointingHand);
    auto rail = frame.window.find("rail").value();
    // The last argument of `rail_item` sets the right padding alone; the left stays 8.
    EXPECT_FLOAT_EQ(rail.style.padding.right.value, 28);
    EXPECT_FLOAT_EQ(rail.style.padding.left.value, 8);
    // Tab reaches the enabled card, the rail item and the lift card, never the disabled card.
    for (int i = 0; i < 5; ++i) {
        // Five presses are more than the three stops, so the focus has had the chance to land on
        // the disabled card as well.
        frame.key("tab");
        EXPECT_FALSE(frame.window.find("card-off")->focused);
    }
}

// Which tab is shown when the current one may not be listed: the current tab if it is there, else
// Mods, else the first one listed. Overview is passed over, so the third case, listing Overview,
// Worlds and Console, shows Worlds.
TEST(PageTabs, HomeStripShowsAListedTab) {
    auto palette = palette::build_palette({}, palette::WindowAppearance::Dark);
    struct Case {
        char const* name;
        std::vector<HomeTab> listed;
        HomeTab current;
        HomeTab shown;
    };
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
                // Copied out before the strip's element is moved into the tree; the check after
                // the frame reads it.
                shown = strip.shown;
                return ui::div().id("root").w(600).child(std::move(strip.strip));
            },
            {800, 200});
        EXPECT_EQ(shown, c.shown);
        // Overview gets no tab in the strip, even in the cases that list it.
        EXPECT_FALSE(frame.window.find("home-tab-Overview"));
        // Just the third case lists Console, and there a click must hand its kind to the callback.
        if (frame.window.find("home-tab-Console")) {
            frame.click("home-tab-Console");
            EXPECT_EQ(clicked, HomeTab::Console);
        }
    }
}

// In a strip too narrow for every label no tab gives way: each keeps its whole label,
// the chosen one or not, and the tabs run on past the strip's room for the page to
// scroll them sideways.
TEST(PageTabs, EveryTabKeepsItsLabelInANarrowStrip) {
    auto palette = palette::build_palette({}, palette::WindowAppearance::Dark);
    std::vector<HomeTabItem> items;
    for (auto kind : {HomeTab::Mods, HomeTab::Worlds, HomeTab::Multiplayer, HomeTab::Packs, HomeTab::Screenshots}) {
        items.push_back({kind, true, 3});
    }
    // The choice is tried on two different tabs, since a chosen tab could be given its room at the
    // cost of the others.
    for (auto chosen : {HomeTab::Worlds, HomeTab::Packs}) {
        SCOPED_TRACE(std::string(home_tab_name(chosen)));
        ui::testing::TestWindow frame(
            [&](ui::Window&) {
                return ui::div().id("root").w(360).child(home_content_strip(items, chosen, palette, 900, {}).strip);
            },
            {800, 200});
        // The message is built only when the check fails, which is when the list has a first entry
        // to read.
        EXPECT_TRUE(frame.window.cut_texts().empty()) << frame.window.cut_texts().front().text;
        auto last = frame.window.find("home-tab-Screenshots");
        ASSERT_TRUE(last);
        // Proves the premise: if the last tab ended within 360 px, the labels would be whole
        // simply because there was room.
        EXPECT_GT(last->bounds.origin.x + last->bounds.size.width, 360) << "the strip is meant to be too narrow for every label";
    }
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
    // 64 × 64 pixels at four bytes each.
    ASSERT_EQ(skin->rgba.size(), 16384u);
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        // Pixel (20, 16) starts at byte (16 × 64 + 20) × 4 = 4176.
        auto const* p = &skin->rgba[(std::size_t(c.y) * 64 + std::size_t(c.x)) * 4];
        // Alpha is the lowest byte here, so an expected 0 means a wholly clear pixel.
        EXPECT_EQ((std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3], c.rgba);
    }
    // Both calls give the same object: the skin is made once and shared.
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
        // Guards the reads below, the furthest of which is byte 20.
        ASSERT_GT(bytes.size(), 30u);
        // A WebP file opens with "RIFF", four bytes of size, then "WEBP"; the name of its first
        // chunk follows at byte 12.
        EXPECT_EQ(bytes.substr(0, 4), "RIFF");
        EXPECT_EQ(bytes.substr(8, 4), "WEBP");
        EXPECT_EQ(bytes.substr(12, 4), c.chunk);
        if (std::string_view(c.chunk) == "VP8X") {
            // The chunk's name and its size take bytes 12 to 19, so its flags are at byte 20.
            EXPECT_TRUE(bytes[20] & 0x10);  // the alpha flag
        }
        auto picture = c.accessor();
        EXPECT_EQ(picture->width, c.width);
        EXPECT_EQ(picture->height, c.height);
        EXPECT_EQ(picture->rgba.size(), std::size_t(c.width) * c.height * 4);
        EXPECT_EQ(c.accessor().get(), picture.get());  // one picture, made once
        // Byte 3 is the alpha of the first pixel, the top-left one.
        EXPECT_EQ(picture->rgba[3], 0);                // the rounded or empty top-left corner is clear
    }
    // An unknown name gives empty bytes and no error, so a caller has to check before decoding.
    EXPECT_TRUE(detail::embedded_picture("placeholder.webp").empty());
}

// The new-server dialog's pictures: three WebP files drawn from the landscape at build
// time, each decoded whole once, and three different pictures (one per game mode).
TEST(Pictures, ServerDialogPictures) {
    auto const& pictures = server_dialog_pictures();
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        SCOPED_TRACE(i);
        auto bytes = detail::embedded_dialog_picture(i);
        ASSERT_GT(bytes.size(), 1000u);
        EXPECT_EQ(bytes.substr(0, 4), "RIFF");
        EXPECT_EQ(bytes.substr(8, 4), "WEBP");
        ASSERT_TRUE(pictures[i]);
        EXPECT_EQ(pictures[i]->width, 1600u);
        EXPECT_EQ(pictures[i]->height, 900u);
        EXPECT_EQ(pictures[i]->rgba.size(), std::size_t(1600) * 900 * 4);
        // Compares with the earlier pictures only, which covers each pair once; the whole pixel
        // data is compared, not just the size.
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(pictures[i]->rgba, pictures[j]->rgba);
    }
    // The same array comes back on a second call, so references to it stay good.
    EXPECT_EQ(&server_dialog_pictures(), &pictures);
    // The pictures are numbered from 0, so 3 is the first index past the end and gives empty
    // bytes.
    EXPECT_TRUE(detail::embedded_dialog_picture(3).empty());
}

// The knob rests 20 px from the switch's left edge when on and 4 px when off.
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
    // The tree reads this variable by reference, so the next draw sees the change.
    on = false;
    struct Step {
        std::chrono::milliseconds advance;
        float low, high;
    };
    // Advances add up: the checks fall at 0, 100, 199 and 250 ms after the change. The knob has
    // not moved in the frame that first sees the change, is under way at 100, within half a px of
    // its end at 199, and exactly there at 250.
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

// Throws when the element has no background or one that is not a plain colour, so callers look up
// layers known to have a flat fill.
float alpha_of(ui::ElementInfo const& info) { return std::get<ui::Rgba>(info.style.background.value()).a; }

// Shared ground for the hover fills. A hover back is known by its number within the frame, so a
// record left by one test could be taken for another's; the records are cleared before and after
// each test.
class HoverBacks : public ::testing::Test {
protected:
    void SetUp() override {
        scenery::set_motion_setting(false);
        clear_hover_backs();
        look() = {};
    }
    void TearDown() override {
        scenery::set_motion_setting(std::nullopt);
        clear_hover_backs();
    }
    // Two tiles, numbered afresh each frame as the render root does.
    static ui::Element tiles(palette::Palette const& palette) {
        // Numbers are handed out as pieces are built. Without the reset the second frame would go
        // on from 2, and a tile would no longer match its own record.
        look().hover_serial = 0;
        return ui::div().id("root").flex_row().gap(20).p(10).size_full()
            .child(tile_button("home-settings", "settings", palette))
            .child(tile_button("home-mods", "puzzle", palette));
    }
    // The fill layer of the n-th hover back, for a change to `hovered` at `at`.
    static std::optional<ui::ElementInfo> fill(ui::testing::TestWindow& frame, int n, bool hovered, ui::TimePoint at) {
        // The layer's id holds the direction and the moment of the change, in microseconds since
        // the transitions' origin. Hover back 1 entered 5 ms after it is "hover-back-1-true#5000".
        // A layer is therefore found only if asked for with the exact time of its change.
        std::string id = "hover-back-" + std::to_string(n);
        auto origin = transition_origin(frame.clock.now());
        auto micros = std::chrono::duration_cast<std::chrono::microseconds>(at - origin).count();
        // A negative difference is raised to 0, since as an unsigned number it would wrap to a
        // huge one.
        ui::ElementId fill_id(id + (hovered ? "-true" : "-false"), static_cast<std::uint64_t>(std::max<long long>(0, micros)));
        return frame.window.find(id + "/" + fill_id.to_string());
    }
};

TEST_F(HoverBacks, TileFillGrowsAndFades) {
    auto palette = palette::build_palette({}, palette::WindowAppearance::Dark);
    ui::testing::TestWindow frame([&](ui::Window&) { return tiles(palette); }, {300, 100});
    // Numbered in build order, from 0 again each frame.
    EXPECT_TRUE(frame.window.find("home-settings/hover-back-0"));
    EXPECT_TRUE(frame.window.find("home-mods/hover-back-1"));
    // Read before the event is sent, because this time becomes part of the layer's id.
    auto entered = frame.clock.now();
    EXPECT_FALSE(fill(frame, 1, true, entered));  // never hovered: no fill layer
    frame.send(ui::MouseMoveEvent{frame.middle("home-mods"), std::nullopt, {}});
    struct Step {
        std::chrono::milliseconds advance;
        float low, high;
    };
    // The fill starts clear, is part-way at 75 ms, reaches 0.05 at 150 ms and stays there while
    // the pointer does.
    Step const steps[] = {{0ms, 0, 0}, {75ms, 0.001f, 0.049f}, {75ms, 0.05f, 0.05f}, {500ms, 0.05f, 0.05f}};
    for (auto const& step : steps) {
        SCOPED_TRACE(step.advance.count());
        frame.clock.advance(step.advance);
        frame.draw();
        auto layer = fill(frame, 1, true, entered);
        ASSERT_TRUE(layer);
        EXPECT_GE(alpha_of(*layer), step.low);
        EXPECT_LE(alpha_of(*layer), step.high);
    }
    // The fill reaches 1 px past the tile's inside on every side, over its border.
    auto tile = frame.window.find("home-mods")->bounds;
    auto layer = fill(frame, 1, true, entered)->bounds;
    EXPECT_EQ(layer, tile);
    // The other tile gets no layer: the pointer's change belongs to one hover back.
    EXPECT_FALSE(fill(frame, 0, true, entered));

    auto left = frame.clock.now();
    frame.send(ui::MouseMoveEvent{{295, 95}, std::nullopt, {}});
    ASSERT_TRUE(fill(frame, 1, false, left));
    // The way out starts from the full tint, in the same frame as the pointer leaves.
    EXPECT_FLOAT_EQ(alpha_of(*fill(frame, 1, false, left)), 0.05f);
    // Coming back within 150 ms starts a new "in" from transparent.
    frame.clock.advance(100ms);
    auto back = frame.clock.now();
    frame.send(ui::MouseMoveEvent{frame.middle("home-mods"), std::nullopt, {}});
    ASSERT_TRUE(fill(frame, 1, true, back));
    // 100 ms into the fade some tint was still showing, yet the new layer starts at 0 instead of
    // taking over from there.
    EXPECT_FLOAT_EQ(alpha_of(*fill(frame, 1, true, back)), 0);
    // 150 ms after leaving, the fill layer is gone.
    auto gone = frame.clock.now();
    frame.send(ui::MouseMoveEvent{{295, 95}, std::nullopt, {}});
    frame.clock.advance(150ms);
    frame.draw();
    EXPECT_FALSE(fill(frame, 1, false, gone));
}

// The clock is never advanced here: the frame that hears the pointer already shows the final
// value, 0.05 on entering and 0 on leaving.
TEST_F(HoverBacks, ReducedMotionShowsTheFillAtOnce) {
    scenery::set_motion_setting(true);
    auto palette = palette::build_palette({}, palette::WindowAppearance::Dark);
    ui::testing::TestWindow frame([&](ui::Window&) { return tiles(palette); }, {300, 100});
    auto entered = frame.clock.now();
    frame.send(ui::MouseMoveEvent{frame.middle("home-settings"), std::nullopt, {}});
    EXPECT_FLOAT_EQ(alpha_of(*fill(frame, 0, true, entered)), 0.05f);
    auto left = frame.clock.now();
    frame.send(ui::MouseMoveEvent{{295, 95}, std::nullopt, {}});
    auto out = fill(frame, 0, false, left);
    ASSERT_TRUE(out);
    EXPECT_FLOAT_EQ(alpha_of(*out), 0);
}

// A row's hover must not depend on hitting bare background.
TEST_F(HoverBacks, RowHearsThePointerOverItsText) {
    ui::testing::TestWindow frame(
        [&](ui::Window&) {
            look().hover_serial = 0;
            return ui::div().id("root").w(400).child(row("Title", std::nullopt, std::nullopt).id("row"));
        },
        {400, 100});
    auto entered = frame.clock.now();
    // The pointer over the title, which paints above the hover back.
    auto row_box = frame.window.find("row")->bounds;
    // 20 px in from the corner is past the 1 px border and the padding (14 across, 13 down), so
    // the point is on the title.
    frame.send(ui::MouseMoveEvent{{row_box.origin.x + 20, row_box.origin.y + 20}, std::nullopt, {}});
    frame.clock.advance(150ms);
    frame.draw();
    auto layer = fill(frame, 0, true, entered);
    ASSERT_TRUE(layer);
    EXPECT_FLOAT_EQ(alpha_of(*layer), 0.03f);
}

TEST_F(HoverBacks, NavTabTintsOnlyWhenNotChosen) {
    auto palette = palette::build_palette({}, palette::WindowAppearance::Dark);
    struct Case {
        bool selected;
        bool has_back;
    };
    Case const cases[] = {{false, true}, {true, false}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.selected);
        // Both cases use hover back 0, so the first one's record would otherwise still be there
        // for the chosen tab.
        clear_hover_backs();
        ui::testing::TestWindow frame(
            [&](ui::Window&) {
                look().hover_serial = 0;
                return ui::div().id("root").p(10).size_full().child(nav_tab("tab", "Page", c.selected, palette));
            },
            {300, 100});
        // A chosen tab has no hover back at all, rather than one that stays clear.
        EXPECT_EQ(frame.window.find("tab/hover-back-0").has_value(), c.has_back);
        auto entered = frame.clock.now();
        // Over the label, which paints above the hover back.
        frame.send(ui::MouseMoveEvent{frame.middle("tab"), std::nullopt, {}});
        frame.clock.advance(150ms);
        frame.draw();
        auto layer = fill(frame, 0, true, entered);
        ASSERT_EQ(layer.has_value(), c.has_back);
        if (!layer) continue;
        // The tint ends at exactly ink 0.04, flush with the tab and without a border.
        EXPECT_FLOAT_EQ(alpha_of(*layer), 0.04f);
        EXPECT_EQ(layer->bounds, frame.window.find("tab")->bounds);
        EXPECT_FLOAT_EQ(layer->style.border_widths.top, 0);
    }
}

TEST(GlassRows, TrailingControlWrapsWhenTheRowIsNarrow) {
    look() = {};
    struct Case {
        float row_width, trailing_width;
        bool wraps;
    };
    // Border and padding take 30 px, so a 400 px row has 370 inside. A 120 px control leaves 250
    // for the texts and wraps; a 40 px one leaves 330 and stays. At 500 px the 120 px control
    // leaves 350 and stays too. What counts is the room left for the texts, not the control's
    // width alone.
    Case const cases[] = {{400, 120, true}, {500, 120, false}, {400, 40, false}};
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(c.row_width) + " " + std::to_string(c.trailing_width));
        ui::testing::TestWindow frame(
            [&](ui::Window&) {
                look().hover_serial = 0;
                return ui::div().id("root").w(c.row_width).child(
                    row("Title", std::string("About it"), ui::div().id("control").w(c.trailing_width).h(24)).w_full());
            },
            {600, 300});
        auto control = frame.window.find("control")->bounds;
        // The hover back fills the row within its border, which makes it a handy frame for
        // measuring the padding.
        auto inside = frame.window.find("hover-back-0")->bounds;  // the row inside its border
        if (c.wraps) {
            // Padding, title, gap, description, then 12 px.
            EXPECT_FLOAT_EQ(control.origin.y - inside.origin.y, 13 + 20 + 4 + 19.5f + 12);
            // On its own line the control starts at the left padding, in line with the title.
            EXPECT_FLOAT_EQ(control.origin.x - inside.origin.x, 14);
        } else {
            // Beside the texts it is the right edge that keeps the 14 px of padding.
            EXPECT_FLOAT_EQ(control.origin.x + c.trailing_width, inside.origin.x + inside.size.width - 14);
        }
    }
}

TEST(GlassRows, InputFrameStates) {
    look() = {};
    struct Case {
        bool focused, invalid;
        ui::Rgba fill, edge;
    };
    auto soft = look().look_accent.soft;
    // Invalid wins over focused: the last two cases expect the same fill and edge.
    Case const cases[] = {
        {false, false, ui::Rgba::hex(0xFFFFFF, 0.07f), ui::Rgba::hex(0xFFFFFF, 0.1f)},
        {true, false, ui::Rgba::hex(0xFFFFFF, 0.11f), ui::Rgba::hex(soft, 0.7f)},
        {false, true, ui::Rgba::hex(0xFF6B6B, 31.0f / 255), ui::Rgba::hex(0xFF6B6B, 0.6f)},
        {true, true, ui::Rgba::hex(0xFF6B6B, 31.0f / 255), ui::Rgba::hex(0xFF6B6B, 0.6f)},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(c.focused) + std::to_string(c.invalid));
        ui::testing::TestWindow frame([&](ui::Window&) {
            look().hover_serial = 0;
            return ui::div().id("root").w(300).child(input_frame(c.focused, c.invalid).id("frame"));
        });
        auto info = frame.window.find("frame").value();
        EXPECT_EQ(std::get<ui::Rgba>(info.style.background.value()), c.fill);
        EXPECT_EQ(info.style.border_color, c.edge);
        // The height is 44 in all four states, so nothing below moves when a field is focused or
        // refused.
        EXPECT_FLOAT_EQ(info.bounds.size.height, 44);
    }
}

TEST(GlassRows, FieldRowPutsTheControlBelowAtFullWidth) {
    look() = {};
    ui::testing::TestWindow frame([&](ui::Window&) {
        look().hover_serial = 0;
        return ui::div().id("root").w(400).child(field_row("Name", std::nullopt, ui::div().id("control").h(44)).id("field"));
    });
    auto field = frame.window.find("field")->bounds;
    auto control = frame.window.find("control")->bounds;
    // The row's 400 px less a 1 px border and 14 px of padding on either side: 370.
    EXPECT_FLOAT_EQ(control.size.width, 400 - 2 - 28);
    // Down from the row's top: border 1, padding 13, title 20 and a gap of 16, so 50. Without a
    // description no line is reserved for one.
    EXPECT_FLOAT_EQ(control.origin.y - field.origin.y, 1 + 13 + 20 + 16);
}

// Kind 3 takes the colour handed in, and the other kinds ignore it. Kinds 0, 1 and 2 have fixed
// colours, where the light theme's are darker, and kind 4 is ink at 0.35, white or near black by
// theme.
TEST(GlassRows, NameWithStatus) {
    struct Case {
        bool light;
        std::uint32_t kind;
        ui::Rgba dot;
    };
    Case const cases[] = {
        {false, 0, ui::Rgba::hex(0x4ADE80)}, {true, 0, ui::Rgba::hex(0x15803D)}, {false, 1, ui::Rgba::hex(0xF2C46B)},
        {true, 2, ui::Rgba::hex(0xB45309)},  {false, 3, ui::Rgba::hex(0x123456)}, {false, 4, ui::Rgba::hex(0xFFFFFF, 0.35f)},
        {true, 4, ui::Rgba::hex(0x100A1F, 0.35f)},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(c.light) + " " + std::to_string(c.kind));
        look() = {};
        look().look_light = c.light;
        ui::testing::TestWindow frame([&](ui::Window&) {
            return ui::div().id("root").w(120).flex_row().child(
                name_with_status("A very long server name that cannot fit", {c.kind, 0x123456, "Running"}).id("block"));
        });
        // The dot is looked for among the drawn quads by its 7 px width instead of by an id.
        auto dots = frame.window.display_list().primitives;
        bool found = false;
        for (auto const& primitive : dots) {
            if (auto const* quad = std::get_if<ui::Quad>(&primitive); quad && quad->bounds.size.width == 7) {
                EXPECT_EQ(std::get<ui::Rgba>(quad->background), c.dot);
                found = true;
            }
        }
        // Without this a frame that drew no dot would pass, since the loop would have compared
        // nothing.
        EXPECT_TRUE(found);
        EXPECT_FLOAT_EQ(frame.window.find("block")->bounds.size.width, 120);  // never wider than its parent
    }
    look() = {};
}

// The ring is drawn as two shadows, so it takes no room in the layout. It needs both the focus and
// the keyboard as the latest way of moving about.
TEST(FocusRing, OnlyAfterTab) {
    look() = {};
    auto palette = palette::build_palette({}, palette::WindowAppearance::Dark);
    ui::testing::TestWindow frame([&](ui::Window&) {
        look().hover_serial = 0;
        return ui::div().id("root").flex_row().p(10).gap(10)
            .child(button("first", "First", ButtonKind::Secondary, palette).on_click([](ui::ClickEvent const&) {}))
            .child(tile_button("second", "settings", palette).on_click([](ui::ClickEvent const&) {}));
    });
    frame.key("tab");
    frame.key("tab");
    auto tabbed = frame.window.find("second").value();
    EXPECT_TRUE(tabbed.focused);
    // Two shadows, the wider first: one spreads 4 px, the other 1.5 px.
    ASSERT_EQ(tabbed.style.shadows.size(), 2u);
    EXPECT_FLOAT_EQ(tabbed.style.shadows[0].spread, 4);
    EXPECT_FLOAT_EQ(tabbed.style.shadows[1].spread, 1.5f);
    // A pointer press ends keyboard navigation: the ring goes though the focus stays.
    frame.send(ui::MouseDownEvent{ui::MouseButton::Left, {390, 290}, {}, 1});
    EXPECT_TRUE(frame.window.find("second")->focused);
    EXPECT_TRUE(frame.window.find("second")->style.shadows.empty());
}

}  // namespace
}  // namespace varneth::glass_ui
