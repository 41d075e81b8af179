#include "window/scenery/glass/glass.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "support/test_frame.hpp"
#include "ui/render/testing/offscreen.hpp"
#include "ui/shaping/font_collection.hpp"
#include "window/scenery/sky/sky.hpp"

namespace varneth::scenery::glass {
namespace {

using ui::testing::TestWindow;

std::vector<ui::Quad> quads(ui::DisplayList const& list) {
    std::vector<ui::Quad> out;
    for (auto const& p : list.primitives) {
        if (auto const* q = std::get_if<ui::Quad>(&p)) out.push_back(*q);
    }
    return out;
}
std::vector<ui::Image> images(ui::DisplayList const& list) {
    std::vector<ui::Image> out;
    for (auto const& p : list.primitives) {
        if (auto const* i = std::get_if<ui::Image>(&p)) out.push_back(*i);
    }
    return out;
}

ui::Element two_panels(ui::Window&) {
    return ui::div().id("root").size_full().flex_col().gap(10)
        .child(panel(12).w(100).h(60)).child(panel(12).w(100).h(60)).child(inset_panel(8).w(80).h(40));
}

// A backdrop of one colour everywhere, sharp.
scene::BlurredBackdrop plain_backdrop(scene::Rgb colour) {
    return scene::blurred_backdrop(std::vector<scene::Rgb>(4, colour), 2, 2, 400, 0);
}

// The glass state is per thread and lives as long as its thread: each test draws on a
// thread of its own, so one test's backdrop, accent and pictures never reach the next.
void on_a_fresh_thread(std::function<void()> const& body) {
    std::thread(body).join();
}

TEST(GlassPanels, TheLightLookFillsPanelsPlainlyAndBuildsNoPicture) {
    on_a_fresh_thread([] {
        set_light(true);
        publish_scene_backdrop(plain_backdrop({0.2, 0.3, 0.4}));
        TestWindow frame(two_panels);
        auto const& list = frame.draw();
        EXPECT_TRUE(images(list).empty());
        EXPECT_EQ(built_images(), 0u);
        std::vector<ui::Rgba> fills;
        for (auto const& quad : quads(list)) {
            if (auto const* fill = std::get_if<ui::Rgba>(&quad.background); fill && fill->a > 0) fills.push_back(*fill);
            if (quad.border_widths.top > 0) {
                EXPECT_EQ(quad.border_color, ui::Rgba::hex(0x100A1F, 0.1f));
            }
        }
        EXPECT_EQ(fills, (std::vector<ui::Rgba>{ui::Rgba::hex(0xFFFFFF, 0.84f), ui::Rgba::hex(0xFFFFFF, 0.84f),
                                                 ui::Rgba::hex(0xFFFFFF, 0.94f)}));
    });
}

TEST(GlassPanels, OnePicturePerWeightServesEveryPanelAndOldOnesGoAFrameLater) {
    on_a_fresh_thread([] {
        set_light(false);
        TestWindow frame(two_panels);
        // Nothing published yet: the panels stand on their flat fill.
        EXPECT_TRUE(images(frame.draw()).empty());
        publish_scene_backdrop(plain_backdrop({0.2, 0.3, 0.4}));
        auto first = images(frame.draw());
        ASSERT_EQ(first.size(), 3u);
        EXPECT_EQ(first[0].data, first[1].data);
        EXPECT_NE(first[0].data, first[2].data);
        EXPECT_EQ(built_images(), 2u);
        // The same state draws the same pictures.
        EXPECT_EQ(images(frame.draw())[0].data, first[0].data);
        EXPECT_EQ(built_images(), 2u);

        // A new accent: the next paint builds new pictures and retires the old ones, which
        // the window releases only with the frame after `release_retired_images`.
        set_theme_mode(accent_set_from(0x2EA043, 0.06f, 24));
        auto const& changed = frame.draw();
        EXPECT_NE(images(changed)[0].data, first[0].data);
        EXPECT_TRUE(changed.released_images.empty());
        frame.root = [](ui::Window& window) {
            release_retired_images(window);
            return two_panels(window);
        };
        auto const& released = frame.draw();
        EXPECT_EQ(released.released_images, (std::vector<std::uint64_t>{first[0].data->id, first[2].data->id}));
        EXPECT_TRUE(frame.draw().released_images.empty());
    });
}

TEST(GlassPanels, TheSkyBackdropIsKeptOnlyWhileTheGlassSamplesTheSky) {
    on_a_fresh_thread([] {
        auto sky = default_accent_set();
        sky.sky_glass = true;
        SkyKey key{{}, 800, 600, 24};
        publish_sky_backdrop(key, plain_backdrop({0, 0, 1}));
        EXPECT_FALSE(has_sky_backdrop());  // published while the flag is off: dropped
        set_theme_mode(sky);
        publish_sky_backdrop(key, plain_backdrop({0, 0, 1}));
        EXPECT_TRUE(has_sky_backdrop());
        set_theme_mode(default_accent_set());
        EXPECT_FALSE(has_sky_backdrop());

        // The first request makes the backdrop at once; a new size is asked for once and
        // the old backdrop stays until the new one is published.
        ThemeBase theme;
        theme.sky_style = 1;
        theme.dark = true;
        EXPECT_FALSE(request_sky_backdrop(theme, 800, 600));  // not a sky look: nothing
        set_theme_mode(sky);
        EXPECT_FALSE(request_sky_backdrop(theme, 800, 600));
        EXPECT_TRUE(has_sky_backdrop());
        EXPECT_FALSE(request_sky_backdrop(theme, 800, 600));
        auto pending = request_sky_backdrop(theme, 1000, 600);
        ASSERT_TRUE(pending);
        EXPECT_EQ(pending->width, 1000);
        EXPECT_FALSE(request_sky_backdrop(theme, 1200, 600));  // one request at a time
        EXPECT_TRUE(has_sky_backdrop());
        publish_sky_backdrop(*pending, sky::sky_backdrop(theme, 1000, 600, 24));
        EXPECT_TRUE(request_sky_backdrop(theme, 1200, 600));
    });
}

TEST(GlassPanels, AFrostedPanelShowsTheBackdropUnderTheFrost) {
    on_a_fresh_thread([] {
        auto fonts = ui::shaping::FontCollection::create();
        ASSERT_TRUE(fonts) << fonts.error();
        auto offscreen = ui::render::OffscreenRenderer::create(**fonts);
        if (!offscreen) GTEST_SKIP() << "no off-screen renderer here";
        set_light(false);
        // A backdrop of two halves, red on the left and blue on the right, blurred: the
        // panel on the left is reddish, the one on the right bluish, both under the frost.
        std::vector<scene::Rgb> halves(16 * 8);
        for (std::size_t i = 0; i < halves.size(); ++i) {
            halves[i] = (i % 16) < 8 ? scene::Rgb{1, 0, 0} : scene::Rgb{0, 0, 1};
        }
        publish_scene_backdrop(scene::blurred_backdrop(halves, 16, 8, 25, 20));
        TestWindow frame([](ui::Window&) {
            return ui::div().id("root").size_full().bg(ui::Rgba{0, 0, 0, 1})
                .child(panel(0).absolute().left(40).top(80).w(80).h(40))
                .child(panel(0).absolute().left(280).top(80).w(80).h(40));
        });
        auto picture = (*offscreen)->render(frame.draw());
        ASSERT_TRUE(picture) << picture.error();
        auto at = [&](int x, int y) { return picture->rgba.data() + (std::size_t(y) * picture->width + x) * 4; };
        auto const* left = at(80, 100);
        auto const* right = at(320, 100);
        EXPECT_GT(left[0], 120);
        EXPECT_LT(left[2], 100);
        EXPECT_GT(right[2], 120);
        EXPECT_LT(right[0], 100);
        // The frost lifts every channel off zero.
        auto frost = accent_set();
        EXPECT_NEAR(left[1], 255 * frost.frost_alpha * channels_of(frost.frost_tint).g, 6);
    });
}

}  // namespace
}  // namespace varneth::scenery::glass
