/*
 * Pins down the sprite scaler and the icon tables through their public functions alone. The sprite
 * tests feed small synthetic pictures to `sprite_image` and compare sizes and single bytes, so
 * rounding, clamping, channel order and premultiplying are each checked on their own. The icon
 * tests go from lookup by name, to lookup by path, to a sweep over every listed path. They also
 * fix table sizes, end entries and drawing attributes, so adding or moving an icon can require a
 * change here.
 */
#include "window/scenery/art/art.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace varneth::scenery::art {
namespace {

// Red is 10 * x + y, so for a side of 10 each pixel has its own value, 0 to 99, and a misplaced
// one shows. Past 10 values repeat: (0, 10) equals (1, 0). Alpha 255 keeps premultiplying from
// changing them.
std::vector<std::uint8_t> checker(std::uint32_t side) {
    std::vector<std::uint8_t> pixels;
    for (std::uint32_t y = 0; y < side; ++y) {
        for (std::uint32_t x = 0; x < side; ++x) {
            std::uint8_t v = static_cast<std::uint8_t>(10 * x + y);
            pixels.insert(pixels.end(), {v, 0, 0, 255});
        }
    }
    return pixels;
}

TEST(SpriteImage, SizesRoundAndNeverReachZeroOrPastTheLargestSide) {
    struct Case {
        char const* name;
        std::uint32_t width, height;
        float scale, device_scale;
        std::uint32_t max_side;
        std::uint32_t out_width, out_height;
    };
    // The strip gives 1320 × 4 × 2 = 10560, cut to 8192, while its height stays 320: each side is
    // limited separately. In the last case 1.5 becomes 2 and 0.5 becomes 1.
    std::vector<Case> cases = {
        {"10 at 4 × 1.5", 10, 10, 4, 1.5f, k_default_max_side, 60, 60},
        {"too small to see", 10, 4, 0.01f, 1, k_default_max_side, 1, 1},
        {"not a number", 10, 4, std::nanf(""), 1, k_default_max_side, 1, 1},
        {"a 5K ridge strip at scale 2", 1320, 40, 4, 2, k_default_max_side, 8192, 320},
        {"a smaller GPU", 300, 10, 4, 1, 1024, 1024, 40},
        {"halves round up", 3, 1, 0.5f, 1, k_default_max_side, 2, 1},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> pixels(std::size_t(c.width) * c.height * 4, 255);
        auto image = sprite_image(pixels, c.width, c.height, c.scale, c.device_scale, c.max_side);
        EXPECT_EQ(image->width, c.out_width);
        EXPECT_EQ(image->height, c.out_height);
        EXPECT_EQ(image->rgba.size(), std::size_t(c.out_width) * c.out_height * 4);
        EXPECT_EQ(image->format, ui::PixelFormat::BgraPremultiplied);
    }
}

TEST(SpriteImage, EachSpritePixelCoversAHardBlockPremultipliedAsBgra) {
    auto pixels = checker(10);
    auto image = sprite_image(pixels, 10, 10, 4, 1.5f);
    for (std::uint32_t y = 0; y < 60; ++y) {
        for (std::uint32_t x = 0; x < 60; ++x) {
            auto const* p = image->rgba.data() + (std::size_t(y) * 60 + x) * 4;
            // Sixty output pixels over ten sprite pixels make blocks of 6, hence the division; red
            // is the third byte in BGRA.
            ASSERT_EQ(p[2], 10 * (x / 6) + y / 6) << x << "," << y;
        }
    }
    // Red 255 at alpha 128 premultiplies to 128; alpha 0 clears the second pixel's colour.
    std::vector<std::uint8_t> two = {255, 0, 0, 128, 200, 100, 50, 0};
    auto small = sprite_image(two, 2, 1, 1, 1);
    EXPECT_EQ(std::vector<std::uint8_t>(small->rgba.begin(), small->rgba.end()),
              (std::vector<std::uint8_t>{0, 0, 128, 128, 0, 0, 0, 0}));
    auto tiny = sprite_image(pixels, 10, 10, 0.001f, 1);
    EXPECT_EQ(tiny->rgba[2], 0);  // the top-left sprite pixel
    // Equal input still has to give a new image id on each call.
    EXPECT_NE(sprite_image(two, 2, 1, 1, 1)->id, small->id);
}

TEST(IconSets, NamesAreExactAndEachPathServesItsOwnSet) {
    EXPECT_FALSE(glass_icon_svg("Play"));
    EXPECT_FALSE(pixel_icon_svg("Play"));
    for (auto name : {"clock", "map", "play", "user"}) {
        SCOPED_TRACE(name);
        // These assertions stop the test before an empty optional is dereferenced below.
        ASSERT_TRUE(glass_icon_svg(name));
        ASSERT_TRUE(pixel_icon_svg(name));
        EXPECT_NE(*glass_icon_svg(name), *pixel_icon_svg(name));
    }
    EXPECT_EQ(icon_asset("icons/glass/play.svg"), glass_icon_svg("play"));
    EXPECT_EQ(icon_asset("icons/play.svg"), pixel_icon_svg("play"));
    // The other set has each of these names, so the lookup must not fall back to it.
    EXPECT_FALSE(icon_asset("icons/glass/archive.svg"));
    EXPECT_FALSE(icon_asset("icons/puzzle.svg"));
    // "icons/glass.svg" asks the pixel set for an icon named glass.
    for (auto path : {"icons/glass.svg", "icons/glass/.svg", "icons/archive.png", "icons/.svg", "archive", "icons/"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(icon_asset(path));
    }
    auto paths = icon_asset_paths();
    EXPECT_EQ(paths.size(), 81u);  // 46 glass icons and 35 pixel icons
    EXPECT_EQ(paths.front(), "icons/archive.svg");
    EXPECT_EQ(paths.back(), "icons/glass/view-off-slash.svg");
    // Drawn at 24 by 24 in the current colour: the pixel set filled, all but sliders
    // sized; the glass set outlined at 1.6, but for the two filled logos.
    for (auto name : {"archive", "zap", "sliders"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(pixel_icon_svg(name)->find("fill=\"currentColor\""), std::string_view::npos);
        EXPECT_EQ(pixel_icon_svg(name)->find("width=\"24\"") != std::string_view::npos, name != std::string_view("sliders"));
    }
    for (auto name : {"ai-chat-02", "view-off-slash", "discord", "github"}) {
        SCOPED_TRACE(name);
        bool logo = name == std::string_view("discord") || name == std::string_view("github");
        EXPECT_EQ(glass_icon_svg(name)->find("stroke-width=\"1.6\"") != std::string_view::npos, !logo);
        EXPECT_EQ(glass_icon_svg(name)->find("width=\"24\"") != std::string_view::npos, !logo);
    }
    // A set drops duplicates, so equal sizes mean that no path is listed twice.
    EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()).size(), paths.size());
    for (auto const& path : paths) {
        SCOPED_TRACE(path);
        auto svg = icon_asset(path);
        ASSERT_TRUE(svg);
        EXPECT_NE(svg->find("viewBox=\"0 0 24 24\""), std::string_view::npos);
        EXPECT_NE(svg->find("currentColor"), std::string_view::npos);
    }
}

}  // namespace
}  // namespace varneth::scenery::art
