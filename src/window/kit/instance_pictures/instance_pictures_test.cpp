// Preparing instance pictures for the window.
#include "window/kit/instance_pictures/instance_pictures.hpp"

#include <gtest/gtest.h>

#include <array>

#include "support/temp_root.hpp"
#include "ui/image/picture.hpp"

namespace varneth::instance_pictures {
namespace {

std::filesystem::path write_png(testing::TempRoot& root, std::string const& name, std::uint32_t width,
                                std::uint32_t height, std::array<std::uint8_t, 4> colour) {
    ui::ImageData picture{0, width, height, {}};
    for (std::uint32_t i = 0; i < width * height; ++i) {
        picture.rgba.insert(picture.rgba.end(), colour.begin(), colour.end());
    }
    return root.write(name, ui::image::encode_png(picture).value());
}

TEST(InstancePictures, BackdropIsAlwaysTheSameSizePremultiplied) {
    testing::TempRoot root;
    for (auto [width, height] : {std::pair{1000u, 200u}, {30u, 900u}, {1u, 1u}}) {
        SCOPED_TRACE(width);
        auto file = write_png(root, "p.png", width, height, {200, 100, 50, 128});
        auto backdrop = prepare_instance_picture(file, PictureKind::Backdrop, 64, 8192);
        ASSERT_TRUE(backdrop);
        EXPECT_EQ(backdrop->width, 288u);
        EXPECT_EQ(backdrop->height, 162u);
        EXPECT_EQ(backdrop->format, ui::PixelFormat::BgraPremultiplied);
        EXPECT_EQ(backdrop->rgba.size(), 288u * 162 * 4);
        EXPECT_EQ(backdrop->rgba[3], 128);
        EXPECT_EQ(backdrop->rgba[0], 50 * 128 / 255);
        EXPECT_EQ(backdrop->rgba[2], 200 * 128 / 255);
    }
    auto clear = write_png(root, "clear.png", 40, 40, {9, 8, 7, 0});
    auto backdrop = prepare_instance_picture(clear, PictureKind::Backdrop, 64, 8192);
    ASSERT_TRUE(backdrop);
    EXPECT_EQ(std::vector<std::uint8_t>(backdrop->rgba.begin(), backdrop->rgba.begin() + 4),
              (std::vector<std::uint8_t>{0, 0, 0, 0}));
    // A plain picture keeps a clear pixel's colour, in the toolkit's straight RGBA.
    auto plain = prepare_instance_picture(clear, PictureKind::Plain, 64, 8192);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->format, ui::PixelFormat::RgbaStraight);
    EXPECT_EQ(std::vector<std::uint8_t>(plain->rgba.begin(), plain->rgba.begin() + 4),
              (std::vector<std::uint8_t>{9, 8, 7, 0}));
    EXPECT_NE(plain->id, prepare_instance_picture(clear, PictureKind::Plain, 64, 8192)->id);
}

TEST(InstancePictures, PlainPicturesFitTheSmallerLimit) {
    testing::TempRoot root;
    auto file = write_png(root, "wide.png", 400, 100, {1, 2, 3, 255});
    auto picture = prepare_instance_picture(file, PictureKind::Plain, 200, 100);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 100u);
    EXPECT_EQ(picture->height, 25u);
    EXPECT_FALSE(prepare_instance_picture(root.path() / "missing.png", PictureKind::Plain, 64, 64));
    EXPECT_FALSE(prepare_instance_picture(root.write("bad.png", "nope"), PictureKind::Backdrop, 64, 64));
}

// A picture striped in columns of four colours: red, green, blue, white, each a
// quarter of its width.
Picture striped(std::uint32_t width, std::uint32_t height) {
    Picture out{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4)};
    std::uint8_t const colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            auto const* c = colours[x * 4 / width];
            auto* at = &out.rgba[(std::size_t(y) * width + x) * 4];
            at[0] = c[0], at[1] = c[1], at[2] = c[2], at[3] = 255;
        }
    }
    return out;
}

// A cover fills the box exactly with the whole picture scaled down; only the overflow
// of the side too long for the box is cut, evenly from both ends.
TEST(CoverPicture, FillsTheBoxCuttingOnlyTheOverflow) {
    auto pixel = [](Picture const& p, std::uint32_t x, std::uint32_t y) {
        auto const* at = &p.rgba[(std::size_t(y) * p.width + x) * 4];
        return std::array<int, 3>{at[0], at[1], at[2]};
    };
    struct Case {
        char const* name;
        std::uint32_t width, height;  // the source
        std::uint32_t box_width, box_height;
        std::array<int, 3> left, right;  // the box's first and last columns
    } const cases[] = {
        // Same shape: every stripe stays, the edges are the first and last stripes.
        {"same shape", 400, 100, 40, 10, {255, 0, 0}, {255, 255, 255}},
        // Half again as wide as the box: two thirds of each outer stripe are left.
        {"too wide", 600, 100, 40, 10, {255, 0, 0}, {255, 255, 255}},
        // Four times as wide: only the middle two stripes are left.
        {"far too wide", 1600, 100, 40, 10, {0, 255, 0}, {0, 0, 255}},
        // Taller than the box: nothing across is cut.
        {"too tall", 400, 400, 40, 10, {255, 0, 0}, {255, 255, 255}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto cover = cover_picture(striped(c.width, c.height), c.box_width, c.box_height);
        ASSERT_EQ(cover.width, c.box_width);
        ASSERT_EQ(cover.height, c.box_height);
        ASSERT_EQ(cover.rgba.size(), std::size_t(c.box_width) * c.box_height * 4);
        EXPECT_EQ(pixel(cover, 0, c.box_height / 2), c.left);
        EXPECT_EQ(pixel(cover, c.box_width - 1, c.box_height / 2), c.right);
    }
    // Scaled down, not cut to a strip: a wide picture into a box of its shape keeps all
    // four stripes, a quarter of the box each.
    auto cover = cover_picture(striped(1920, 1080), 192, 108);
    EXPECT_EQ(pixel(cover, 24, 54), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(pixel(cover, 72, 54), (std::array<int, 3>{0, 255, 0}));
    EXPECT_EQ(pixel(cover, 120, 54), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(pixel(cover, 168, 54), (std::array<int, 3>{255, 255, 255}));
}

// Each loader's logo draws at the size asked for, opaque inside its mark and unlike
// the others; any other name, or no size, draws nothing.
TEST(LoaderLogos, TheFourLoadersDrawTheirOwnMarks) {
    std::vector<std::vector<std::uint8_t>> drawn;
    for (auto id : {"fabric", "quilt", "forge", "neoforge"}) {
        SCOPED_TRACE(id);
        auto logo = render_loader_logo(id, 40);
        ASSERT_TRUE(logo);
        EXPECT_EQ(logo->width, 40u);
        EXPECT_EQ(logo->height, 40u);
        ASSERT_EQ(logo->rgba.size(), 40u * 40 * 4);
        EXPECT_EQ(logo->rgba[(10 * 40 + 30) * 4 + 3], 255);
        EXPECT_EQ(logo->rgba[3], 0) << "the corner lies outside the rounded mark";
        for (auto const& other : drawn) EXPECT_NE(logo->rgba, other);
        drawn.push_back(logo->rgba);
    }
    for (auto id : {"liteloader", "Fabric", "", "mark:fabric"}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(loader_logo_svg(id).empty());
        EXPECT_FALSE(render_loader_logo(id, 40));
    }
    EXPECT_FALSE(render_loader_logo("forge", 0));
}

// The grass and Varneth marks draw like the logos but are no loader's; each mark is
// its own picture, transparent at the corner, solid at the centre.
TEST(BuiltInMarks, GrassAndVarnethDrawButAreNoLoaders) {
    struct Case {
        char const* name;
        bool loader;
    } const cases[] = {{"grass", false}, {"varneth", false}, {"fabric", true}, {"neoforge", true}};
    std::vector<std::vector<std::uint8_t>> drawn;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(loader_logo_svg(c.name).empty(), !c.loader);
        auto mark = render_mark(c.name, 64);
        ASSERT_TRUE(mark);
        ASSERT_EQ(mark->rgba.size(), 64u * 64 * 4);
        EXPECT_EQ(mark->rgba[3], 0);
        EXPECT_EQ(mark->rgba[(32 * 64 + 32) * 4 + 3], 255);
        for (auto const& other : drawn) EXPECT_NE(mark->rgba, other);
        drawn.push_back(mark->rgba);
    }
    EXPECT_FALSE(render_mark("mark:grass", 64));
    EXPECT_FALSE(render_mark("grass", 0));
}

}  // namespace
}  // namespace varneth::instance_pictures
