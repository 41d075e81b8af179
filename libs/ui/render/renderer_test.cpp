#include <gtest/gtest.h>

#include <cmath>

#include "base/files.hpp"
#include "ui/image/picture.hpp"
#include "ui/render/testing/offscreen.hpp"
#include "ui/shaping/shaping_text_system.hpp"
#include "support/test_paths.hpp"

namespace varneth::ui::render {
namespace {

struct Pixel {
    int r, g, b, a;
};

class OffscreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_fonts = shaping::FontCollection::create().value().release();
        auto offscreen = OffscreenRenderer::create(*s_fonts);
        ASSERT_TRUE(offscreen) << offscreen.error();
        s_offscreen = offscreen->release();
    }
    static void TearDownTestSuite() {
        delete s_offscreen;
        delete s_fonts;
    }

    // The same list with a blur before every shape, which draws each apart, in order.
    static DisplayList drawn_apart(DisplayList list) {
        DisplayList apart = list;
        apart.primitives.clear();
        for (auto const& primitive : list.primitives) {
            apart.primitives.push_back(BackdropBlur{{}, {}, 0});
            apart.primitives.push_back(primitive);
        }
        return apart;
    }

    // Draws `frames` in a row, each read back from the held target or not as its
    // `read_back` says, then each one's list drawn apart (`list_of(frame, true)`): every
    // frame in the row is what drawing its shapes in order gives.
    template <class Frame, class ListOf>
    static void expect_read_back_as_drawn_in_order(std::vector<Frame> const& frames, ListOf const& list_of) {
        // The frames in a row first: a reference drawn between them would break the row.
        std::vector<ImageData> drawn;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            SCOPED_TRACE(i);
            auto picture = s_offscreen->render(list_of(frames[i], false));
            ASSERT_TRUE(picture) << picture.error();
            EXPECT_EQ(s_offscreen->renderer().last_frame_stats().reused_pieces > 0, frames[i].read_back);
            drawn.push_back(std::move(*picture));
        }
        for (std::size_t i = 0; i < frames.size(); ++i) {
            SCOPED_TRACE(i);
            auto reference_list = list_of(frames[i], true);
            // A frame without pieces first gives back what was held: the reference draws every shape.
            DisplayList blank;
            blank.viewport = reference_list.viewport;
            ASSERT_TRUE(s_offscreen->render(blank));
            auto reference = s_offscreen->render(reference_list);
            ASSERT_TRUE(reference) << reference.error();
            EXPECT_EQ(s_offscreen->renderer().last_frame_stats().reused_pieces, 0u);
            EXPECT_TRUE(drawn[i].rgba == reference->rgba);
        }
    }

    // Lines of text as glyph runs with their top-left corner at `origin`.
    static std::vector<GlyphRun> text_runs(std::string_view text, TextStyle const& style, Point origin, Rgba color) {
        shaping::ShapingTextSystem system(*s_fonts);
        std::vector<GlyphRun> runs;
        for (auto const& line : system.layout(text, style, std::nullopt).lines) {
            GlyphRun run;
            run.color = color;
            for (auto glyph : line.glyphs) {
                glyph.position.x += origin.x;
                glyph.position.y += origin.y;
                run.glyphs.push_back(glyph);
            }
            runs.push_back(std::move(run));
        }
        return runs;
    }

    static Pixel at(ImageData const& picture, int x, int y) {
        auto const* p = &picture.rgba[(std::size_t(y) * picture.width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }

    // How many pixels of the box are brighter than `level` in every channel.
    static int bright_pixels(ImageData const& picture, int x, int y, int w, int h, int level = 180) {
        int count = 0;
        for (int j = y; j < y + h; ++j) {
            for (int i = x; i < x + w; ++i) {
                auto p = at(picture, i, j);
                count += p.r > level && p.g > level && p.b > level;
            }
        }
        return count;
    }

    static shaping::FontCollection* s_fonts;
    static OffscreenRenderer* s_offscreen;
};
shaping::FontCollection* OffscreenTest::s_fonts = nullptr;
OffscreenRenderer* OffscreenTest::s_offscreen = nullptr;

constexpr Rgba clear_colour = Rgba::hex(0x202030);
constexpr Rgba white = Rgba::hex(0xffffff);

DisplayList specimen(std::shared_ptr<ImageData const> picture) {
    DisplayList list;
    list.viewport = {320, 260};
    list.clear_color = clear_colour;
    auto& p = list.primitives;
    // Panel with a border, rounded corners and a soft shadow below it.
    p.push_back(Shadow{{{20, 20}, {120, 80}}, {16, 16, 16, 16}, Rgba::hex(0x000000, 0.8f), {0, 10}, 16, 0, false});
    p.push_back(Quad{{{20, 20}, {120, 80}}, white, {16, 16, 16, 16}, {2, 2, 2, 2}, Rgba::hex(0xff0000)});
    // A gradient button, left to right from red to blue.
    p.push_back(Quad{{{20, 130}, {120, 32}}, LinearGradient{90, {{{Rgba::hex(0xff0000), 0}, {Rgba::hex(0x0000ff), 1}}}},
                     {16, 16, 16, 16}});
    // Stripes, blurred under a rounded pane.
    for (int i = 0; i < 25; ++i) {
        p.push_back(Quad{{{200.0f + 4 * i, 20}, {2, 80}}, white});
    }
    p.push_back(BackdropBlur{{{210, 30}, {80, 60}}, {12, 12, 12, 12}, 12});
    // A white pane with an inset shadow along its inner edges.
    p.push_back(Quad{{{160, 120}, {60, 40}}, white, {8, 8, 8, 8}});
    p.push_back(Shadow{{{160, 120}, {60, 40}}, {8, 8, 8, 8}, Rgba::hex(0x000000, 0.9f), {0, 0}, 8, 0, true});
    // A rounded clip around a square that overflows it.
    p.push_back(PushClip{{{150, 20}, {40, 40}}, {20, 20, 20, 20}});
    p.push_back(Quad{{{140, 10}, {60, 60}}, Rgba::hex(0x00ff00)});
    p.push_back(PopClip{});
    // Half-transparent layer.
    p.push_back(PushOpacity{0.5f});
    p.push_back(Quad{{{240, 110}, {20, 20}}, white});
    p.push_back(Quad{{{250, 110}, {20, 20}}, white});
    p.push_back(PopOpacity{});
    // An SVG icon tinted green and a decoded PNG picture.
    static auto const circle = std::make_shared<std::string const>(
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><circle cx="12" cy="12" r="10" fill="#000"/></svg>)");
    p.push_back(Icon{{{240, 140}, {32, 32}}, circle, 11, Rgba::hex(0x00ff00)});
    p.push_back(Image{{{280, 140}, {32, 32}}, std::move(picture)});
    return list;
}

std::shared_ptr<ImageData const> quadrant_png() {
    // 4 × 4: top-left 2 × 2 yellow, the rest cyan; through PNG bytes and the decoder.
    ImageData source{0, 4, 4, {}};
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            bool yellow = x < 2 && y < 2;
            source.rgba.insert(source.rgba.end(), {static_cast<std::uint8_t>(yellow ? 255 : 0), 255,
                                                   static_cast<std::uint8_t>(yellow ? 0 : 255), 255});
        }
    }
    auto png = image::encode_png(source).value();
    std::vector<std::uint8_t> bytes(png.begin(), png.end());
    return std::make_shared<ImageData const>(image::decode(bytes, 42).value());
}

TEST_F(OffscreenTest, SpecimenDrawsEveryPrimitive) {
    auto list = specimen(quadrant_png());
    TextStyle style;
    style.size = 16;
    float y = 172;
    for (char const* family : {"Geist", "Geist Mono", "Bricolage Grotesque"}) {
        style.family = family;
        for (auto& run : text_runs("Varneth 0123", style, {20, y}, white)) list.primitives.push_back(std::move(run));
        y += 22;
    }
    style.family = "Geist";
    // Hebrew, right to left, from the fallback family.
    for (auto& run : text_runs("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D", style, {200, 200},
                               white)) {
        list.primitives.push_back(std::move(run));
    }

    auto picture = s_offscreen->render(list);
    ASSERT_TRUE(picture) << picture.error();
    ASSERT_EQ(picture->width, 320u);
    ASSERT_EQ(picture->height, 260u);
    auto path = testing::artefact_folder() / "specimen.png";
    ASSERT_TRUE(write_png(*picture, path));
    // The picture a person opens holds the very pixels drawn.
    auto written = base::read_whole_file(path);
    ASSERT_TRUE(written) << written.error();
    auto read_back = image::decode(std::span(reinterpret_cast<std::uint8_t const*>(written->data()), written->size()), 1);
    ASSERT_TRUE(read_back) << read_back.error();
    EXPECT_EQ(read_back->width, picture->width);
    EXPECT_EQ(read_back->height, picture->height);
    EXPECT_TRUE(read_back->rgba == picture->rgba);
    auto const& image = *picture;

    struct Check {
        char const* what;
        int x, y;
        bool (*fits)(Pixel);
    };
    Check const checks[] = {
        {"panel inside is white", 80, 60, [](Pixel p) { return p.r > 250 && p.g > 250 && p.b > 250; }},
        {"panel border is red", 20, 60, [](Pixel p) { return p.r > 200 && p.g < 60 && p.b < 60; }},
        {"panel corner is cut round", 21, 21, [](Pixel p) { return p.r < 80 && p.g < 80; }},
        {"shadow darkens below the panel", 80, 106,
         [](Pixel p) { return p.b < 0x30 - 8 && p.b > 0; }},
        {"shadow fades out below", 80, 122, [](Pixel p) { return p.b >= 0x2a; }},
        {"gradient starts red", 30, 146, [](Pixel p) { return p.r > 200 && p.b < 60; }},
        {"gradient ends blue", 130, 146, [](Pixel p) { return p.b > 200 && p.r < 60; }},
        {"gradient mixes in sRGB midway", 80, 146,
         [](Pixel p) { return std::abs(p.r - 128) < 12 && std::abs(p.b - 128) < 12; }},
        {"gradient button is rounded", 21, 131, [](Pixel p) { return p.r < 0x60 && p.b < 0x60; }},
        {"stripes stay sharp outside the blur", 200, 25, [](Pixel p) { return p.r > 250; }},
        {"stripes between stay dark outside the blur", 202, 25, [](Pixel p) { return p.r == 0x20; }},
        {"blurred stripes are even grey", 250, 60,
         [](Pixel p) { return p.r > 0x50 && p.r < 0xa8; }},
        {"blurred stripes are even grey beside", 252, 60,
         [](Pixel p) { return p.r > 0x50 && p.r < 0xa8; }},
        {"inset shadow darkens the inner edge", 161, 140, [](Pixel p) { return p.r < 200; }},
        {"inset pane stays white in the middle", 190, 140, [](Pixel p) { return p.r > 245; }},
        {"clipped square fills the circle", 170, 40, [](Pixel p) { return p.g > 250 && p.r < 10; }},
        {"clipped square is cut at the corner", 152, 22, [](Pixel p) { return p.g < 60; }},
        {"clipped square stays inside the clip", 145, 40, [](Pixel p) { return p.g < 60; }},
        {"layer is half transparent", 245, 120,
         [](Pixel p) { return std::abs(p.r - (0x20 + 0xff) / 2) < 6; }},
        {"layer overlap is not doubled", 255, 120,
         [](Pixel p) { return std::abs(p.r - (0x20 + 0xff) / 2) < 6; }},
        {"icon is tinted green", 256, 156, [](Pixel p) { return p.g > 250 && p.r < 10 && p.b < 10; }},
        {"icon corner stays clear", 241, 141, [](Pixel p) { return p.g < 0x40; }},
        {"picture's top-left is yellow", 284, 144,
         [](Pixel p) { return p.r > 250 && p.g > 250 && p.b < 10; }},
        {"picture's bottom-right is cyan", 306, 166,
         [](Pixel p) { return p.r < 10 && p.g > 250 && p.b > 250; }},
    };
    for (auto const& check : checks) {
        auto p = at(image, check.x, check.y);
        SCOPED_TRACE(::testing::Message() << check.what << " at " << check.x << "," << check.y << ": " << p.r << " "
                                          << p.g << " " << p.b << " " << p.a);
        EXPECT_TRUE(check.fits(p));
    }
    // Text in each embedded family, and the right-to-left line, leave ink.
    for (int line = 0; line < 3; ++line) {
        SCOPED_TRACE(line);
        EXPECT_GT(bright_pixels(image, 20, 172 + 22 * line, 110, 20), 40);
    }
    EXPECT_GT(bright_pixels(image, 200, 200, 110, 22), 30);
}

TEST_F(OffscreenTest, ShadowEdgesFollowTheGaussianAndABackgroundHidesWhatWasBelow) {
    DisplayList list;
    list.viewport = {200, 200};
    list.clear_color = clear_colour;
    list.primitives.push_back(Quad{{{0, 0}, {40, 40}}, Rgba::hex(0xff0000)});
    list.primitives.push_back(Quad{{{0, 0}, {200, 200}}, white});  // hides the red square
    list.primitives.push_back(Shadow{{{50, 50}, {100, 100}}, {8, 8, 8, 8}, Rgba::hex(0x000000), {0, 0}, 20, 0, false});
    auto picture = s_offscreen->render(list);
    ASSERT_TRUE(picture) << picture.error();

    EXPECT_EQ(at(*picture, 5, 5).g, 255);
    EXPECT_EQ(at(*picture, 100, 100).g, 255);  // under the caster nothing shows
    // Five and a half pixels out from the middle of a side, with sigma 10 (half the
    // blur), the shadow covers the Gaussian's tail beyond 0.55 sigma; just beside the
    // straight stretch, nearer a corner, it must not jump.
    int expected = static_cast<int>(std::lround(255 * (1 - 0.5 * std::erfc(0.55 / std::sqrt(2.0)))));
    struct Point2 {
        int x, y;
    };
    for (auto [x, y] : {Point2{44, 100}, Point2{155, 100}, Point2{100, 44}, Point2{100, 155}, Point2{44, 87},
                        Point2{44, 88}, Point2{87, 44}, Point2{88, 44}}) {
        SCOPED_TRACE(::testing::Message() << x << "," << y);
        EXPECT_NEAR(at(*picture, x, y).g, expected, 3);
    }
}

TEST_F(OffscreenTest, ScaleFactorAndReleasedPicturesDrawAgain) {
    auto picture = quadrant_png();
    DisplayList list;
    list.viewport = {40, 20};
    list.scale_factor = 2;
    list.clear_color = clear_colour;
    list.primitives.push_back(Image{{{0, 0}, {16, 16}}, picture});
    list.primitives.push_back(Quad{{{20, 0}, {10, 10}}, white});
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto image = s_offscreen->render(list);
        ASSERT_TRUE(image) << image.error();
        EXPECT_EQ(image->width, 80u);
        EXPECT_EQ(image->height, 40u);
        EXPECT_EQ(at(*image, 4, 4).b, 0);
        EXPECT_EQ(at(*image, 28, 28).b, 255);
        EXPECT_EQ(at(*image, 50, 10).r, 255);  // the quad at 20..30 logical is 40..60 device
        EXPECT_EQ(at(*image, 61, 10).r, 0x20);
        s_offscreen->renderer().release_image(picture->id);
    }
    EXPECT_GE(s_offscreen->renderer().max_texture_side(), 2048);

    // The same picture with new pixels (a new revision of its id) shows them.
    auto solid = [](std::uint64_t id, std::uint64_t revision, std::uint8_t red) {
        auto data = std::make_shared<ImageData>();
        data->id = id;
        data->width = data->height = 2;
        data->rgba = {red, 0, 0, 255, red, 0, 0, 255, red, 0, 0, 255, red, 0, 0, 255};
        data->revision = revision;
        return data;
    };
    auto id = next_image_id();
    for (auto [revision, red] : {std::pair<std::uint64_t, std::uint8_t>{0, 200}, {1, 40}, {1, 40}, {2, 120}}) {
        SCOPED_TRACE(revision);
        DisplayList rewritten;
        rewritten.viewport = {8, 8};
        rewritten.clear_color = clear_colour;
        rewritten.primitives.push_back(Image{{{0, 0}, {8, 8}}, solid(id, revision, red), {}, 1, false, true});
        auto image = s_offscreen->render(rewritten);
        ASSERT_TRUE(image) << image.error();
        EXPECT_EQ(at(*image, 4, 4).r, red);
    }
    s_offscreen->renderer().release_image(id);

    // A revision that changes some of its rows (the first, the last, none, the middle
    // ones) or some pixels of a row (in the middle, at its left or right end, two apart
    // in two rows) shows them and keeps the others as they were.
    using Reds = std::array<std::uint8_t, 12>;  // three across, four down
    auto banded = [](std::uint64_t id, std::uint64_t revision, Reds const& reds) {
        auto data = std::make_shared<ImageData>();
        data->id = id;
        data->width = 3;
        data->height = 4;
        data->revision = revision;
        for (auto red : reds) data->rgba.insert(data->rgba.end(), {red, 0, 0, 255});
        return data;
    };
    auto bands = next_image_id();
    std::uint64_t revision = 0;
    for (Reds const& reds : {Reds{10, 10, 10, 20, 20, 20, 30, 30, 30, 40, 40, 40}, Reds{10, 10, 10, 20, 20, 20, 30, 30, 30, 90, 90, 90},
                             Reds{60, 60, 60, 20, 20, 20, 30, 30, 30, 90, 90, 90}, Reds{60, 60, 60, 20, 20, 20, 30, 30, 30, 90, 90, 90},
                             Reds{60, 60, 60, 70, 70, 70, 80, 80, 80, 90, 90, 90}, Reds{60, 60, 60, 70, 15, 70, 80, 80, 80, 90, 90, 90},
                             Reds{25, 60, 60, 70, 15, 70, 80, 80, 80, 90, 90, 35}, Reds{25, 60, 60, 45, 15, 70, 80, 80, 55, 90, 90, 35}}) {
        SCOPED_TRACE(revision);
        DisplayList rewritten;
        rewritten.viewport = {12, 16};
        rewritten.clear_color = clear_colour;
        rewritten.primitives.push_back(Image{{{0, 0}, {12, 16}}, banded(bands, ++revision, reds), {}, 1, false, true});
        auto image = s_offscreen->render(rewritten);
        ASSERT_TRUE(image) << image.error();
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 3; ++column) {
                EXPECT_EQ(at(*image, 4 * column + 2, 4 * row + 2).r, reds[std::size_t(3 * row + column)])
                    << "row " << row << ", column " << column;
            }
        }
    }
    s_offscreen->renderer().release_image(bands);

    // Nearest sampling keeps the quadrants' edge hard; an icon turned 180° shows its
    // top half at the bottom.
    DisplayList turned;
    turned.viewport = {80, 40};
    turned.clear_color = clear_colour;
    Image sharp{{{0, 0}, {40, 40}}, picture};
    sharp.nearest = true;
    turned.primitives.push_back(sharp);
    static auto const top_half = std::make_shared<std::string const>(
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect width="24" height="12"/></svg>)");
    Icon icon{{{40, 0}, {40, 40}}, top_half, 12, white};
    icon.rotation_degrees = 180;
    turned.primitives.push_back(icon);
    auto image = s_offscreen->render(turned);
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(at(*image, 19, 10).b, 0);    // last yellow column
    EXPECT_EQ(at(*image, 20, 10).b, 255);  // first cyan column
    EXPECT_EQ(at(*image, 60, 5).r, 0x20);
    EXPECT_EQ(at(*image, 60, 35).r, 255);

    DisplayList empty;
    EXPECT_FALSE(s_offscreen->render(empty));
}

// Layers give back only the pixels they drew in: a layer reused for a smaller shape
// must not show the last one's, nested layers multiply, and an empty layer changes
// neither the picture nor the order of what is drawn around it. Shapes that overlap
// within a layer show as one picture at the layer's opacity (the upper one hides the
// lower), however the renderer draws the layer: alone, beside other layers in one
// target, or by folding its opacity into shapes that share no pixel.
TEST_F(OffscreenTest, OpacityLayersShowOnlyWhatTheyHold) {
    auto layer = [](std::vector<Primitive> inside, float opacity = 0.5f) {
        std::vector<Primitive> out{PushOpacity{opacity}};
        out.insert(out.end(), inside.begin(), inside.end());
        out.push_back(PopOpacity{});
        return out;
    };
    auto square = [](float x, float y, float side, Rgba colour) { return Quad{{{x, y}, {side, side}}, colour}; };
    Rgba const red = Rgba::hex(0xff0000), green = Rgba::hex(0x00ff00), black = Rgba::hex(0x000000);
    // Half white over the clear colour, and a quarter of it; black at a half and a quarter.
    int const half = (255 + 0x20 + 1) / 2, quarter = (255 + 3 * 0x20 + 2) / 4, half_black = 0x20 / 2,
              quarter_black = 3 * 0x20 / 4;
    // White with black over its lower right, overlapping.
    auto overlapping = [&](float x, float y) { return std::vector<Primitive>{square(x, y, 20, white), square(x + 10, y + 10, 20, black)}; };
    auto joined = [](std::vector<std::vector<Primitive>> parts) {
        std::vector<Primitive> out;
        for (auto& part : parts) out.insert(out.end(), part.begin(), part.end());
        return out;
    };
    struct Probe {
        int x, y, r;
    };
    struct Case {
        char const* name;
        std::vector<std::vector<Primitive>> lists;  // drawn in turn; the last one is read
        std::vector<Probe> probes;
    };
    std::vector<Case> cases = {
        {"a reused layer clears the last shape",
         {layer({square(0, 0, 60, white)}), layer({square(0, 0, 10, white), square(70, 70, 10, white)})},
         {{30, 30, 0x20}, {5, 5, half}, {75, 75, half}}},
        {"nested layers", {layer(layer({square(10, 10, 20, white)}))}, {{20, 20, quarter}, {50, 50, 0x20}}},
        {"an empty layer between two shapes", {[&] {
             std::vector<Primitive> list{square(0, 0, 40, red)};
             auto empty = layer({});
             list.insert(list.end(), empty.begin(), empty.end());
             list.push_back(square(20, 20, 40, green));
             return list;
         }()},
         {{10, 10, 255}, {30, 30, 0}, {70, 70, 0x20}}},
        {"a layer that only blurs", {layer({BackdropBlur{{{0, 0}, {80, 80}}, {}, 8}})}, {{40, 40, 0x20}}},
        {"overlapping shapes in a layer", {layer(overlapping(0, 0))}, {{5, 5, half}, {15, 15, half_black}, {25, 25, half_black}}},
        {"layers side by side and one over another's pixels",
         {joined({layer(overlapping(0, 0)), layer(overlapping(60, 0)), layer(overlapping(10, 10)), layer(overlapping(60, 60))})},
         {{5, 5, half}, {15, 15, (255 + half_black + 1) / 2}, {25, 25, half_black / 2}, {65, 5, half},
          {75, 15, half_black}, {65, 65, half}, {85, 85, half_black}, {45, 45, 0x20}}},
        {"a shared target clears what the last frame drew in it",
         {layer(overlapping(30, 30)), layer(joined({overlapping(20, 20), {square(75, 75, 10, white)}}))},
         {{25, 25, half}, {35, 35, half_black}, {55, 55, 0x20}, {80, 80, half}}},
        {"nested layers over overlapping shapes", {layer(layer(overlapping(0, 0)))}, {{5, 5, quarter}, {25, 25, quarter_black}}},
        {"a layer holding a shape around one that needs a target",
         {layer(joined({{square(60, 60, 20, white)}, layer(overlapping(0, 0))}))},
         {{70, 70, half}, {5, 5, quarter}, {25, 25, quarter_black}}},
        {"a layer at no opacity", {layer(overlapping(0, 0), 0)}, {{5, 5, 0x20}, {25, 25, 0x20}}},
        // Frames without layers give their targets back; the next layer makes them anew.
        {"a shared target given back and made again",
         {layer(overlapping(30, 30)), {}, {}, {}, {}, {}, {}, {}, {}, {}, layer(overlapping(0, 0))},
         {{5, 5, half}, {15, 15, half_black}, {25, 25, half_black}, {45, 45, 0x20}}},
        {"a layer's own target given back and made again",
         {layer(layer(overlapping(30, 30))), {}, {}, {}, {}, {}, {}, {}, {}, {}, layer(layer(overlapping(0, 0)))},
         {{5, 5, quarter}, {25, 25, quarter_black}, {45, 45, 0x20}}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<ImageData> last;
        for (auto const& primitives : c.lists) {
            DisplayList list;
            list.viewport = {100, 100};
            list.clear_color = clear_colour;
            list.primitives = primitives;
            auto picture = s_offscreen->render(list);
            ASSERT_TRUE(picture) << picture.error();
            last = std::move(*picture);
        }
        for (auto probe : c.probes) {
            SCOPED_TRACE(::testing::Message() << probe.x << "," << probe.y);
            EXPECT_NEAR(at(*last, probe.x, probe.y).r, probe.r, 1);
        }
    }
}

// The glyph atlas grows taller as its shelves fill: the glyphs placed before stay where
// they were drawn from, in the frame that grows it (batched before) and after.
TEST_F(OffscreenTest, TextDrawsTheSameBeforeAndAfterTheGlyphAtlasGrows) {
    TextStyle label_style;
    label_style.size = 18;
    auto label = text_runs("Play the latest release", label_style, {4, 4}, white);
    auto list_of = [&](float filler_sizes) {
        DisplayList list;
        list.viewport = {240, 80};
        list.clear_color = clear_colour;
        for (auto const& run : label) list.primitives.push_back(run);
        // Large letters at many sizes below the frame: each size a shelf of the atlas.
        for (float size = 80; size <= filler_sizes; size += 20) {
            TextStyle big;
            big.size = size;
            for (auto const& run : text_runs("ABCDEFGHIJKLMNOPQRSTUVWXYZ", big, {0, 200}, white)) list.primitives.push_back(run);
        }
        return list;
    };
    auto before = s_offscreen->render(list_of(0));
    ASSERT_TRUE(before) << before.error();
    ASSERT_GT(bright_pixels(*before, 0, 0, 240, 40), 20);
    auto growing = s_offscreen->render(list_of(200));
    ASSERT_TRUE(growing) << growing.error();
    auto after = s_offscreen->render(list_of(0));
    ASSERT_TRUE(after) << after.error();
    EXPECT_TRUE(growing->rgba == before->rgba);
    EXPECT_TRUE(after->rgba == before->rgba);
}

// A fading label's letters whose boxes overlap take the layer's opacity each when their
// ink does not meet, and the picture is what compositing the layer gives; letters inked
// over each other are composited.
TEST_F(OffscreenTest, FadingTextFoldsItsOpacityOnlyWhereItsLettersDoNotMeet) {
    TextStyle style;
    style.size = 28;
    auto runs = [&](std::string_view text, Point origin) { return text_runs(text, style, origin, white); };
    auto layer = [](std::vector<GlyphRun> const& inside, std::vector<Primitive> more = {}) {
        std::vector<Primitive> out{PushOpacity{0.5f}};
        out.insert(out.end(), inside.begin(), inside.end());
        out.insert(out.end(), more.begin(), more.end());
        out.push_back(PopOpacity{});
        return out;
    };
    auto draw = [&](std::vector<Primitive> primitives) {
        DisplayList list;
        list.viewport = {320, 100};
        list.clear_color = clear_colour;
        list.primitives = std::move(primitives);
        auto picture = s_offscreen->render(list);
        EXPECT_TRUE(picture) << picture.error();
        return picture ? std::move(*picture) : ImageData{};
    };
    // Two squares that overlap far from the text give the same layer a target.
    std::vector<Primitive> overlapping{Quad{{{280, 60}, {20, 20}}, white}, Quad{{{290, 70}, {20, 20}}, white}};
    struct Case {
        char const* name;
        std::vector<GlyphRun> text;
        bool folded;
    };
    auto twice = runs("Wave", {10, 10});
    for (auto& run : runs("Wave", {11, 10})) twice.push_back(run);
    std::vector<Case> cases = {
        {"kerned letters whose boxes overlap", runs("AVAWAVfi Tojo", {10, 10}), true},
        {"one word drawn over itself a pixel apart", twice, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto folded = draw(layer(c.text));
        EXPECT_EQ(s_offscreen->renderer().last_frame_stats().folded_layers, c.folded ? 1u : 0u);
        auto composited = draw(layer(c.text, overlapping));
        EXPECT_EQ(s_offscreen->renderer().last_frame_stats().folded_layers, 0u);
        ASSERT_EQ(folded.rgba.size(), composited.rgba.size());
        int most = 0;
        for (int y = 0; y < 60; ++y) {
            for (int x = 0; x < 270; ++x) {
                auto a = at(folded, x, y), b = at(composited, x, y);
                int d = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
                most = std::max(most, d);
            }
        }
        EXPECT_LE(most, 1);
        // The text is drawn at all.
        EXPECT_GT(bright_pixels(folded, 0, 0, 270, 60, 100), 50);
    }
}

// What a later opaque shape hides is not shaded, and the picture stays what drawing
// everything in order gives: the hidden picture still shows at the panel's rounded
// corners, a blur in between still reads it, and a see-through panel hides nothing.
TEST_F(OffscreenTest, OpaqueShapesHideWhatLiesUnderThemWithoutChangingThePicture) {
    ImageData blue{77, 4, 4, std::vector<std::uint8_t>(64, 0)};
    for (std::size_t i = 0; i < blue.rgba.size(); i += 4) {
        blue.rgba[i + 2] = 255;
        blue.rgba[i + 3] = 255;
    }
    // A picture of its own per case: one filling the frame a second time in a row
    // would be copied in, not shaded.
    auto backdrop_of = [&](std::uint64_t id) {
        blue.id = id;
        return Primitive{Image{{{0, 0}, {100, 100}}, std::make_shared<ImageData const>(blue)}};
    };
    Primitive panel = Quad{{{20, 20}, {60, 60}}, white, {10, 10, 10, 10}};
    struct Probe {
        int x, y;
        int r, b;
    };
    struct Case {
        char const* name;
        std::vector<Primitive> primitives;
        std::vector<Probe> probes;
        bool culled;  // fewer pixels shaded than the shapes' boxes hold
    };
    std::vector<Case> cases = {
        {"an opaque panel", {backdrop_of(77), panel}, {{50, 50, 255, 255}, {10, 10, 0, 255}, {20, 20, 0, 255}}, true},
        {"a blur between reads what the panel hides later",
         {backdrop_of(78), BackdropBlur{{{0, 0}, {50, 50}}, {}, 16}, panel},
         {{18, 40, 0, 255}, {50, 50, 255, 255}}, false},
        {"a see-through panel", {backdrop_of(79), Quad{{{20, 20}, {60, 60}}, Rgba::hex(0xffffff, 0.5f)}},
         {{50, 50, 128, 255}}, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        DisplayList list;
        list.viewport = {100, 100};
        list.clear_color = clear_colour;
        list.primitives = c.primitives;
        auto image = s_offscreen->render(list);
        ASSERT_TRUE(image) << image.error();
        for (auto probe : c.probes) {
            SCOPED_TRACE(::testing::Message() << probe.x << "," << probe.y);
            EXPECT_NEAR(at(*image, probe.x, probe.y).r, probe.r, 3);
            EXPECT_NEAR(at(*image, probe.x, probe.y).b, probe.b, 3);
        }
        double boxes = 100 * 100 + 60 * 60;
        EXPECT_EQ(s_offscreen->renderer().last_frame_stats().shaded_pixels < boxes - 2000, c.culled);
    }
}

// A shape wholly inside its clip joins a batch of its kind that asks a clip, or takes
// such a batch's shapes in: its pixels must be those it has drawn alone, where it
// needs no clip.
TEST_F(OffscreenTest, ShapesInsideTheirClipDrawAsAloneWhenBatchedWithClippedOnes) {
    TextStyle style;
    style.size = 16;
    auto text_at = [&](float x, float y) {
        std::vector<Primitive> primitives;
        for (auto& run : text_runs("Rail 12", style, {x, y}, white)) primitives.push_back(std::move(run));
        return primitives;
    };
    auto one = [](Primitive p) { return std::vector<Primitive>{std::move(p)}; };
    Rgba green = Rgba::hex(0x40c060, 0.8f);
    struct Case {
        char const* name;
        Corners clip_corners;
        std::vector<Primitive> crossing;  // over the clip's left edge
        std::vector<Primitive> inside;    // within x 90..170, y 25..95
    };
    std::vector<Case> cases = {
        {"plain rectangles, square clip", {}, one(Quad{{{0, 30}, {40, 30}}, green}),
         one(Quad{{{100, 40}, {50, 30}}, green})},
        {"rounded panels, rounded clip", {20, 20, 20, 20},
         one(Quad{{{0, 30}, {50, 40}}, green, {8, 8, 8, 8}, {1, 1, 1, 1}, white}),
         one(Quad{{{100, 40}, {50, 30}}, green, {8, 8, 8, 8}, {1, 1, 1, 1}, white})},
        {"shadows, square clip", {},
         one(Shadow{{{0, 30}, {40, 30}}, {6, 6, 6, 6}, Rgba::hex(0x000000, 0.7f), {0, 2}, 8, 0, false}),
         one(Shadow{{{110, 45}, {40, 25}}, {6, 6, 6, 6}, Rgba::hex(0x000000, 0.7f), {0, 2}, 8, 0, false})},
        {"text, square clip", {}, text_at(2, 40), text_at(100, 40)},
    };
    for (auto const& c : cases) {
        for (bool inside_first : {false, true}) {
            SCOPED_TRACE(::testing::Message() << c.name << (inside_first ? ", inside first" : ", crossing first"));
            auto render = [&](bool with_crossing) {
                DisplayList list;
                list.viewport = {200, 120};
                list.clear_color = clear_colour;
                auto& p = list.primitives;
                p.push_back(PushClip{{{10, 10}, {180, 100}}, c.clip_corners});
                if (inside_first) p.insert(p.end(), c.inside.begin(), c.inside.end());
                if (with_crossing) p.insert(p.end(), c.crossing.begin(), c.crossing.end());
                if (!inside_first) p.insert(p.end(), c.inside.begin(), c.inside.end());
                p.push_back(PopClip{});
                auto image = s_offscreen->render(list);
                EXPECT_TRUE(image) << (image ? "" : image.error());
                return image ? *image : ImageData{};
            };
            ImageData alone = render(false);
            auto draws_alone = s_offscreen->renderer().last_frame_stats().draw_calls;
            ImageData together = render(true);
            ASSERT_EQ(alone.rgba.size(), together.rgba.size());
            // The clipped shapes join the same draws rather than adding their own.
            EXPECT_EQ(s_offscreen->renderer().last_frame_stats().draw_calls, draws_alone);
            int differing = 0;
            for (int y = 20; y < 100; ++y) {
                for (int x = 85; x < 175; ++x) {
                    auto a = at(alone, x, y), b = at(together, x, y);
                    differing += a.r != b.r || a.g != b.g || a.b != b.b || a.a != b.a;
                }
            }
            EXPECT_EQ(differing, 0);
        }
    }
}

// A shape joins the earliest batch of its kind that no later batch overlaps: fewer
// draws, and every pixel still takes its shapes in the list's order. A badge over a
// label must stay over it (joining the first panels' batch would draw it under the
// label), a clip that keeps a shape off a label lets it join, and a faded label's
// letters folded into the frame keep their place under the panel drawn after them.
// Each frame is compared with the same shapes drawn one at a time, each handed to the
// GPU before the next (a small blur in the corner makes the renderer draw what waits).
TEST_F(OffscreenTest, ShapesJoinTheEarliestBatchNoLaterOneOverlapsAndKeepTheirOrder) {
    TextStyle style;
    style.size = 16;
    auto text_at = [&](char const* text, float x, float y) {
        std::vector<Primitive> primitives;
        for (auto& run : text_runs(text, style, {x, y}, white)) primitives.push_back(std::move(run));
        return primitives;
    };
    auto panel = [](float x, float y, float w, float h, std::uint32_t colour) {
        return std::vector<Primitive>{Quad{{{x, y}, {w, h}}, Rgba::hex(colour, 0.6f)}};
    };
    auto clip = [](float x, float y, float w, float h, float radius) {
        return std::vector<Primitive>{PushClip{{{x, y}, {w, h}}, {radius, radius, radius, radius}}};
    };
    std::vector<Primitive> const pop_clip{PopClip{}}, fade{PushOpacity{0.5f}}, unfade{PopOpacity{}};
    struct Case {
        char const* name;
        std::vector<std::vector<Primitive>> parts;
        std::uint32_t draws;
    };
    std::vector<Case> cases = {
        {"labels over panels, a badge over a label",
         {panel(20, 20, 80, 30, 0xc03030), text_at("Label", 28, 24), panel(30, 22, 40, 26, 0x3050e0),
          text_at("Second", 130, 24), panel(120, 70, 90, 30, 0x30c060), text_at("Third", 128, 74)},
         3},
        {"a clip keeps a wide panel off the label",
         {panel(20, 20, 80, 30, 0xc03030), text_at("Label", 28, 24), clip(120, 10, 100, 100, 0),
          panel(0, 20, 220, 40, 0x3050e0), text_at("Second", 130, 24), pop_clip},
         2},
        {"a rounded clip holding the label",
         {panel(20, 20, 80, 30, 0xc03030), text_at("Label", 28, 24), clip(16, 16, 200, 90, 10),
          panel(0, 20, 220, 40, 0x3050e0), text_at("Second", 130, 70), pop_clip},
         3},
        {"a faded label under a panel drawn after it",
         {panel(120, 70, 90, 30, 0x30c060), fade, text_at("Label", 28, 24), unfade, panel(20, 20, 80, 30, 0xc03030),
          text_at("Second", 130, 24)},
         3},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto render = [&](bool one_at_a_time) {
            DisplayList list;
            list.viewport = {240, 120};
            list.clear_color = clear_colour;
            auto& p = list.primitives;
            int clips = 0, layers = 0;
            for (auto const& part : c.parts) {
                for (auto const& primitive : part) {
                    p.push_back(primitive);
                    clips += std::holds_alternative<PushClip>(primitive) - std::holds_alternative<PopClip>(primitive);
                    layers += std::holds_alternative<PushOpacity>(primitive) - std::holds_alternative<PopOpacity>(primitive);
                    if (!one_at_a_time || layers > 0 || clips > 0) continue;
                    p.push_back(BackdropBlur{{{0, 0}, {2, 2}}, {}, 2});
                }
                // Inside a clip the blur would be cut away: the clip closes around it.
                if (one_at_a_time && clips > 0 && layers == 0) {
                    p.push_back(PopClip{});
                    p.push_back(BackdropBlur{{{0, 0}, {2, 2}}, {}, 2});
                    p.push_back(std::get<PushClip>(*std::find_if(p.rbegin(), p.rend(), [](Primitive const& q) {
                        return std::holds_alternative<PushClip>(q);
                    })));
                }
            }
            auto image = s_offscreen->render(list);
            EXPECT_TRUE(image) << (image ? "" : image.error());
            return image ? *image : ImageData{};
        };
        ImageData batched = render(false);
        EXPECT_EQ(s_offscreen->renderer().last_frame_stats().draw_calls, c.draws);
        ImageData in_order = render(true);
        ASSERT_EQ(batched.rgba.size(), in_order.rgba.size());
        int differing = 0;
        for (int y = 0; y < 120; ++y) {
            for (int x = y < 12 ? 12 : 0; x < 240; ++x) {
                auto a = at(batched, x, y), b = at(in_order, x, y);
                differing += a.r != b.r || a.g != b.g || a.b != b.b || a.a != b.a;
            }
        }
        EXPECT_EQ(differing, 0);
    }
}

// An opaque 5×3 picture whose texels all differ, so that any texel drawn from the wrong
// place shows.
std::shared_ptr<ImageData const> gradient(std::uint64_t id, std::uint8_t blue) {
    ImageData data{id, 5, 3, {}, PixelFormat::RgbaStraight};
    for (int i = 0; i < 15; ++i) {
        data.rgba.insert(data.rgba.end(),
                         {static_cast<std::uint8_t>(i * 17), static_cast<std::uint8_t>(255 - i * 9), blue, 255});
    }
    return std::make_shared<ImageData const>(std::move(data));
}

// A picture filling the frame again as the frame before drew it is copied in, drawn
// whole, so the frame is what drawing everything in order gives; another picture,
// size or place, or a released picture, is drawn as usual first, and one off whole
// pixels is never copied.
TEST_F(OffscreenTest, APictureFillingTheFrameAgainIsCopiedInAsDrawingItWholeGives) {
    auto a = gradient(901, 40), b = gradient(902, 200);
    struct Frame {
        std::shared_ptr<ImageData const> picture;
        Size viewport;
        Bounds bounds;
        bool release;  // the list releases the picture first
        std::uint32_t copies;
    };
    Bounds all{{0, 0}, {120, 90}};
    std::vector<Frame> frames = {
        {a, {120, 90}, all, false, 0}, {a, {120, 90}, all, false, 1}, {a, {120, 90}, all, false, 1},
        {b, {120, 90}, all, false, 0}, {b, {120, 90}, all, false, 1}, {b, {100, 80}, {{0, 0}, {100, 80}}, false, 0},
        {b, {100, 80}, {{0, 0}, {100, 80}}, false, 1}, {b, {100, 80}, {{0, 0}, {100, 80}}, true, 0},
        {b, {100, 80}, {{0, 0}, {100, 80}}, false, 1}, {b, {100, 80}, {{-0.5f, 0}, {101, 80}}, false, 0},
        {b, {100, 80}, {{-0.5f, 0}, {101, 80}}, false, 0},
    };
    auto list_of = [](Frame const& f, bool in_order) {
        DisplayList list;
        list.viewport = f.viewport;
        list.clear_color = clear_colour;
        Quad panel{{{20, 20}, {50, 40}}, white, {10, 10, 10, 10}};
        if (!in_order) {
            if (f.release) list.released_images.push_back(f.picture->id);
            list.primitives = {Image{f.bounds, f.picture}, panel};
            return list;
        }
        // Cleared first, the picture whole (a blur before the panel keeps it from hiding
        // any of it), then the panel.
        list.primitives = {Quad{{{0, 0}, {1, 1}}, white}, Image{f.bounds, f.picture}, BackdropBlur{{}, {}, 0}, panel};
        return list;
    };
    // The frames in a row first: a reference drawn between them would break the row.
    std::vector<ImageData> drawn;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        auto picture = s_offscreen->render(list_of(frames[i], false));
        ASSERT_TRUE(picture) << picture.error();
        EXPECT_EQ(s_offscreen->renderer().last_frame_stats().copies, frames[i].copies);
        drawn.push_back(std::move(*picture));
    }
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        auto reference = s_offscreen->render(list_of(frames[i], true));
        ASSERT_TRUE(reference) << reference.error();
        ASSERT_EQ(drawn[i].rgba.size(), reference->rgba.size());
        int most = 0;
        for (std::size_t k = 0; k < reference->rgba.size(); ++k) {
            most = std::max(most, std::abs(int(drawn[i].rgba[k]) - int(reference->rgba[k])));
        }
        // Drawn in parts, a texel weight may round the other way.
        EXPECT_LE(most, frames[i].copies > 0 ? 0 : 1);
        EXPECT_EQ(at(drawn[i], 60, 70).a, 255);
    }
}

// Opaque pictures drawn filtered that a frame draws as the two before it did are read
// back from a target holding them, each only where no later one replaces its pixels: the
// picture drawing them in order gives, with shapes blended between and over them, and
// none read back once a picture moves or its texture is given back.
TEST_F(OffscreenTest, OpaquePicturesDrawnAgainAreReadBackAsDrawingThemInOrderGives) {
    auto a = gradient(911, 40), b = gradient(912, 200), c = gradient(913, 120);
    struct Frame {
        std::shared_ptr<ImageData const> under;
        float over_x;
        bool release;  // the list gives back the picture of the frame before first
        bool read_back;
    };
    std::vector<Frame> frames = {
        {a, 50, false, false}, {a, 50, false, false}, {a, 50, false, true}, {a, 50, false, true},
        {c, 50, true, false},  {c, 50, false, false}, {c, 50, false, true},  {c, 56, false, false},
    };
    auto list_of = [&](Frame const& f, bool in_order) {
        DisplayList list;
        list.viewport = {120, 90};
        list.clear_color = clear_colour;
        if (f.release && !in_order) list.released_images.push_back(a->id);
        // A picture stretched under a half-clear band, a smaller one over both, and a veil
        // over all three; the smaller one is too small to hide what lies under it.
        list.primitives = {Image{{{10, 10}, {100, 60}}, f.under}, Quad{{{40, 30}, {50, 40}}, Rgba::hex(0xff0000, 0.5f)},
                           Image{{{f.over_x, 30}, {30, 28}}, b}, Quad{{{0, 0}, {60, 45}}, Rgba::hex(0xffffff, 0.3f)}};
        return in_order ? drawn_apart(std::move(list)) : list;
    };
    expect_read_back_as_drawn_in_order(frames, list_of);
}

// What is drawn over held pieces (a panel's rows and texts) is read back with them: from
// the third frame in a row drawing the same shapes over them, each frame is still what
// drawing everything in order gives, for shapes wholly inside a piece, over its edge, or
// composited from a fading layer whose shapes change while its composite stays; a shape
// over the pieces that changes has everything drawn again.
TEST_F(OffscreenTest, ShapesOverHeldPiecesAreReadBackWithThemAsDrawingEverythingInOrderGives) {
    auto under = gradient(921, 60), row = gradient(922, 220);
    TextStyle style;
    style.size = 14;
    auto text = text_runs("Wave", style, {24, 40}, white);
    auto red = Rgba::hex(0xff0000, 0.5f), green = Rgba::hex(0x00ff00, 0.5f);
    auto blue = Rgba::hex(0x0000ff), yellow = Rgba::hex(0xffff00);
    struct Frame {
        Rgba band;                  // wholly inside the pieces
        std::optional<Rgba> layer;  // two overlapping squares in a fading layer over them
        bool read_back;
    };
    std::vector<Frame> frames = {
        {red, {}, false},      {red, {}, false},      {red, {}, true},        {red, {}, true},
        {green, {}, false},    {green, {}, false},    {green, {}, true},      {green, blue, false},
        {green, blue, false},  {green, blue, true},   {green, yellow, true},
    };
    auto list_of = [&](Frame const& f, bool in_order) {
        DisplayList list;
        list.viewport = {120, 90};
        list.clear_color = clear_colour;
        // A stretched picture with a smaller one inside it, a band and text on them, a bar
        // over the large one's edge and a veil over the corner.
        list.primitives = {Image{{{10, 10}, {100, 60}}, under}, Image{{{20, 36}, {60, 22}}, row},
                           Quad{{{30, 16}, {50, 10}}, f.band}};
        list.primitives.insert(list.primitives.end(), text.begin(), text.end());
        list.primitives.push_back(Quad{{{0, 60}, {50, 20}}, Rgba::hex(0xffffff, 0.6f)});
        if (f.layer) {
            list.primitives.insert(list.primitives.end(), {PushOpacity{0.5f}, Quad{{{70, 20}, {20, 20}}, *f.layer},
                                                           Quad{{{80, 30}, {20, 20}}, *f.layer}, PopOpacity{}});
        }
        list.primitives.push_back(Quad{{{0, 0}, {40, 30}}, Rgba::hex(0xffffff, 0.3f)});
        return in_order ? drawn_apart(std::move(list)) : list;
    };
    expect_read_back_as_drawn_in_order(frames, list_of);
}

// Shapes running past the frame's edges inside a clip that the frame fills are shaded
// without asking the clip where only pixels inside it by half a pixel are shaded: the
// same picture as the shapes cut to the frame, and a rounded clip's corners still cut.
TEST_F(OffscreenTest, ShapesPastTheFrameInAClipThatFillsItPaintWhatTheirPartsInTheFramePaint) {
    ImageData checks{903, 4, 4, {}, PixelFormat::RgbaStraight};
    for (int i = 0; i < 16; ++i) {
        checks.rgba.insert(checks.rgba.end(), {static_cast<std::uint8_t>((i + i / 4) % 2 ? 255 : 0), 90, 30, 255});
    }
    auto picture = std::make_shared<ImageData const>(std::move(checks));
    for (float radius : {0.0f, 16.0f}) {
        SCOPED_TRACE(radius);
        auto list_of = [&](bool cut) {
            DisplayList list;
            list.viewport = {100, 80};
            list.clear_color = clear_colour;
            list.primitives.push_back(PushClip{{{0, 0}, {100, 80}}, {radius, radius, radius, radius}});
            // A panel over the left edge and a picture over the top, or their parts in the frame.
            list.primitives.push_back(Quad{cut ? Bounds{{0, 2}, {40, 58}} : Bounds{{-30, 2}, {70, 58}}, white});
            list.primitives.push_back(Image{cut ? Bounds{{20, 0}, {80, 40}} : Bounds{{20, -40}, {120, 80}}, picture, {}, 1, false,
                                            true, cut ? std::array<float, 4>{0, 0.5f, 2.0f / 3, 1} : std::array<float, 4>{0, 0, 1, 1}});
            list.primitives.push_back(PopClip{});
            return list;
        };
        auto whole = s_offscreen->render(list_of(false));
        ASSERT_TRUE(whole) << whole.error();
        auto parts = s_offscreen->render(list_of(true));
        ASSERT_TRUE(parts) << parts.error();
        EXPECT_TRUE(whole->rgba == parts->rgba);
        // The clip's corners: the frame's clear where it rounds, the shapes where it doesn't.
        EXPECT_EQ(at(*whole, 0, 3).r, radius > 0 ? 0x20 : 255);
        EXPECT_EQ(at(*whole, 99, 0).g, radius > 0 ? 0x20 : 90);
        EXPECT_EQ(at(*whole, 5, 30).r, 255);
    }
}

// A page standing over a landscape that moves: once its still part is kept, each list
// that keeps it paints what drawing all its shapes in order paints.
TEST_F(OffscreenTest, AStillPageKeptOverAMovingBackdropPaintsWhatDrawingItInOrderPaints) {
    TextStyle style;
    style.size = 20;
    auto list_at = [&](float moved, std::uint64_t key) {
        DisplayList list;
        list.viewport = {200, 120};
        list.clear_color = clear_colour;
        // The backdrop: a clipped, moving gradient and a square, then the page over it.
        list.primitives.push_back(PushClip{{{0, 0}, {200, 120}}, {}});
        list.primitives.push_back(Quad{{{0, 0}, {200, 120}}, LinearGradient{90 + moved, {{{Rgba::hex(0x103060), 0}, {Rgba::hex(0xC06020), 1}}}}});
        list.primitives.push_back(Quad{{{10 + moved, 60}, {30, 30}}, Rgba::hex(0xF0E040)});
        list.primitives.push_back(PopClip{});
        std::size_t still = list.primitives.size();
        list.primitives.push_back(Shadow{{{20, 10}, {120, 70}}, {12, 12, 12, 12}, Rgba::hex(0, 0.4f), {0, 6}, 12, 0, false});
        list.primitives.push_back(Quad{{{20, 10}, {120, 70}}, Rgba::hex(0xFFFFFF, 0.35f), {12, 12, 12, 12}, {1, 1, 1, 1}, Rgba::hex(0xFFFFFF, 0.6f)});
        list.primitives.push_back(Quad{{{150, 20}, {40, 80}}, Rgba::hex(0x181818)});
        list.primitives.push_back(PushOpacity{0.6f});
        for (auto& run : text_runs("Play", style, {34, 30}, white)) list.primitives.push_back(std::move(run));
        list.primitives.push_back(PopOpacity{});
        list.still_from = key ? still : 0;
        list.still_key = key;
        return list;
    };
    struct Step {
        float moved;
        std::uint64_t key;
        bool drawn, copied;
    };
    // Kept from the first list of a key, composited while it lasts; a new key draws it again.
    Step const steps[] = {{0, 1, true, false}, {7, 1, false, true}, {19, 1, false, true}, {23, 2, true, false}, {31, 2, false, true}};
    // A layer whose shapes overlap draws into a target of its own and leaves it spare,
    // its pixels in it: the still part may be kept in that target next, and must not
    // show them.
    DisplayList layered;
    layered.viewport = {200, 120};
    layered.clear_color = clear_colour;
    layered.primitives.push_back(PushOpacity{0.5f});
    layered.primitives.push_back(Quad{{{0, 0}, {200, 120}}, Rgba::hex(0xFF00FF)});
    layered.primitives.push_back(Quad{{{40, 20}, {120, 80}}, Rgba::hex(0x00FF00)});
    layered.primitives.push_back(PopOpacity{});
    ASSERT_TRUE(s_offscreen->render(layered));
    EXPECT_EQ(s_offscreen->renderer().last_frame_stats().layers, 1u);
    // The lists in a row first: a reference drawn between them would give the target back.
    std::vector<ImageData> kept_pictures;
    for (auto const& step : steps) {
        SCOPED_TRACE(::testing::Message() << step.moved << " key " << step.key);
        auto kept = s_offscreen->render(list_at(step.moved, step.key));
        ASSERT_TRUE(kept) << kept.error();
        auto const& stats = s_offscreen->renderer().last_frame_stats();
        EXPECT_EQ(stats.still_drawn, step.drawn);
        EXPECT_EQ(stats.still_copied, step.copied);
        kept_pictures.push_back(std::move(*kept));
    }
    for (std::size_t k = 0; k < std::size(steps); ++k) {
        auto const& step = steps[k];
        SCOPED_TRACE(::testing::Message() << step.moved << " key " << step.key);
        auto const* kept = &kept_pictures[k];
        auto in_order = s_offscreen->render(drawn_apart(list_at(step.moved, 0)));
        ASSERT_TRUE(in_order) << in_order.error();
        int worst = 0;
        for (std::size_t i = 0; i < kept->rgba.size(); ++i) worst = std::max(worst, std::abs(int(kept->rgba[i]) - int(in_order->rgba[i])));
        EXPECT_LE(worst, 1);
    }
}

// In a framebuffer that keeps its pixels, a landscape of cells whose few cells change,
// stars that twinkle and come and go, under a page that stands: each list is drawn only
// where it changed (not at all where nothing did), and paints what drawing all of it in
// order paints.
TEST_F(OffscreenTest, AKeptFrameDrawsOnlyWhereTheMovingShapesChangedAndPaintsWhatDrawingAllOfItPaints) {
    TextStyle style;
    style.size = 20;
    auto const picture_id = next_image_id();
    struct Step {
        int cloud;       // the column of a cell run in the picture, -1: none
        float twinkle;   // a star's alpha
        bool meteor;     // a shape more
        std::uint64_t key;
        bool unchanged;
        bool damaged;    // drawn only in the rectangles that changed
    };
    std::shared_ptr<ImageData const> previous;
    auto cells_at = [&](int cloud, std::uint64_t revision) {
        auto picture = std::make_shared<ImageData>();
        picture->id = picture_id;
        picture->format = PixelFormat::BgraPremultiplied;
        picture->width = 50;
        picture->height = 30;
        picture->revision = revision;
        picture->rgba.resize(50 * 30 * 4);
        for (std::size_t i = 0; i < 50 * 30; ++i) {
            std::uint8_t shade = static_cast<std::uint8_t>(20 + (i / 50) * 4);
            picture->rgba[i * 4] = 90;
            picture->rgba[i * 4 + 1] = shade;
            picture->rgba[i * 4 + 2] = static_cast<std::uint8_t>(shade / 2);
            picture->rgba[i * 4 + 3] = 255;
        }
        for (int x = cloud; cloud >= 0 && x < cloud + 6 && x < 50; ++x) {
            for (int c = 0; c < 3; ++c) picture->rgba[std::size_t(3 * 50 + x) * 4 + std::size_t(c)] = 230;
        }
        if (previous && previous->rgba == picture->rgba) return previous;
        previous = picture;
        return std::shared_ptr<ImageData const>(picture);
    };
    auto list_at = [&](Step const& step, std::uint64_t revision, std::uint64_t key) {
        DisplayList list;
        list.viewport = {200, 120};
        list.clear_color = clear_colour;
        list.primitives.push_back(PushClip{{{0, 0}, {200, 120}}, {}});
        list.primitives.push_back(Image{{{0, 0}, {200, 120}}, cells_at(step.cloud, revision), {}, 1, false, true});
        list.primitives.push_back(Quad{{{150.5f, 8.25f}, {2, 2}}, Rgba::hex(0xFFF0D0, step.twinkle), {1, 1, 1, 1}});
        list.primitives.push_back(Quad{{{12, 100}, {3, 3}}, Rgba::hex(0xFFF0D0, 0.8f)});
        if (step.meteor) list.primitives.push_back(Quad{{{90, 40}, {1.5f, 1.5f}}, Rgba::hex(0xFFD080, 0.7f), {0.75f, 0.75f, 0.75f, 0.75f}});
        list.primitives.push_back(PopClip{});
        std::size_t still = list.primitives.size();
        list.primitives.push_back(Quad{{{20, 10}, {120, 70}}, Rgba::hex(0xFFFFFF, 0.35f), {12, 12, 12, 12}, {1, 1, 1, 1}, Rgba::hex(0xFFFFFF, 0.6f)});
        list.primitives.push_back(Quad{{{150, 20}, {40, 80}}, Rgba::hex(0x181818)});
        for (auto& run : text_runs("Play", style, {34, 30}, white)) list.primitives.push_back(std::move(run));
        list.still_from = key ? still : 0;
        list.still_key = key;
        return list;
    };
    // The first list of a key draws its still part whole, the next ones only what changed.
    Step const steps[] = {{4, 0.5f, false, 1, false, false}, {5, 0.5f, false, 1, false, true},
                          {6, 0.9f, false, 1, false, true},  {6, 0.9f, false, 1, true, false},
                          {6, 0.3f, true, 1, false, true},   {30, 0.3f, false, 1, false, true},
                          {30, 0.3f, false, 2, false, false}, {31, 0.3f, false, 2, false, true},
                          {32, 0.6f, false, 2, false, true}};
    auto& renderer = s_offscreen->renderer();
    renderer.keep_frames(true);
    std::vector<ImageData> kept_pictures;
    std::uint64_t revision = 0;
    for (auto const& step : steps) {
        SCOPED_TRACE(::testing::Message() << "cloud " << step.cloud << " key " << step.key);
        auto kept = s_offscreen->render(list_at(step, ++revision, step.key));
        ASSERT_TRUE(kept) << kept.error();
        auto const& stats = renderer.last_frame_stats();
        EXPECT_EQ(stats.unchanged, step.unchanged);
        EXPECT_EQ(stats.damage_rects > 0, step.damaged);
        // A changed cell run and a star are a small part of the frame.
        if (step.damaged) {
            EXPECT_LT(stats.damaged_pixels, 0.5 * 200 * 120);
        }
        kept_pictures.push_back(std::move(*kept));
    }
    renderer.keep_frames(false);
    for (std::size_t k = 0; k < std::size(steps); ++k) {
        auto const& step = steps[k];
        SCOPED_TRACE(::testing::Message() << "cloud " << step.cloud << " key " << step.key);
        previous.reset();
        auto in_order = s_offscreen->render(drawn_apart(list_at(step, ++revision, 0)));
        ASSERT_TRUE(in_order) << in_order.error();
        int worst = 0;
        for (std::size_t i = 0; i < kept_pictures[k].rgba.size(); ++i) {
            worst = std::max(worst, std::abs(int(kept_pictures[k].rgba[i]) - int(in_order->rgba[i])));
        }
        EXPECT_LE(worst, 1);
    }
}

// A shape wholly inside its clip draws with the program of a shape its clip cuts: each
// program the GL driver keeps costs memory for as long as the window is open. A fresh
// renderer that has drawn a panel across a square clip links no program for a frame of
// a panel inside it alone, and that panel shows whole.
TEST_F(OffscreenTest, ShapesInsideTheirClipDrawWithTheProgramOfShapesTheClipCuts) {
    auto fresh = OffscreenRenderer::create(*s_fonts);
    ASSERT_TRUE(fresh) << fresh.error();
    DisplayList list;
    list.viewport = {240, 120};
    list.clear_color = clear_colour;
    Primitive const across = Quad{{{150, 60}, {100, 30}}, Rgba::hex(0xc03030)};
    Primitive const inside = Quad{{{20, 20}, {50, 30}}, Rgba::hex(0x3050e0)};
    list.primitives = {PushClip{{{10, 10}, {200, 100}}, {}}, across, PopClip{}};
    ASSERT_TRUE((*fresh)->render(list));
    list.primitives = {PushClip{{{10, 10}, {200, 100}}, {}}, inside, PopClip{}};
    auto image = (*fresh)->render(list);
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ((*fresh)->renderer().last_frame_stats().programs_linked, 0u);
    for (auto [x, y] : {std::pair{20, 20}, std::pair{69, 49}, std::pair{45, 35}}) {
        auto shown = at(*image, x, y);
        EXPECT_EQ(shown.r, 0x30);
        EXPECT_EQ(shown.g, 0x50);
        EXPECT_EQ(shown.b, 0xe0);
    }
    EXPECT_EQ(at(*image, 215, 70).r, at(*image, 230, 5).r);  // nothing else drawn
}

// The call before a frame's first build of a program comes once in a frame that builds
// several, and not in a frame that builds none.
TEST_F(OffscreenTest, TheCallBeforeBuildingComesOnceInAFrameThatBuildsPrograms) {
    auto fresh = OffscreenRenderer::create(*s_fonts);
    ASSERT_TRUE(fresh) << fresh.error();
    int calls = 0;
    std::uint32_t linked_when_called = 99;
    auto& renderer = (*fresh)->renderer();
    renderer.before_building([&] {
        ++calls;
        linked_when_called = renderer.last_frame_stats().programs_linked;
    });
    DisplayList list;
    list.viewport = {240, 120};
    list.clear_color = clear_colour;
    list.primitives = {Quad{{{10, 10}, {60, 30}}, Rgba::hex(0xc03030), {8, 8, 8, 8}},
                       Shadow{{{100, 40}, {60, 30}}, {6, 6, 6, 6}, Rgba::hex(0x000000, 0.7f), {0, 2}, 8, 0, false}};
    ASSERT_TRUE((*fresh)->render(list));
    EXPECT_GT(renderer.last_frame_stats().programs_linked, 1u);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(linked_when_called, 0u);  // before the first, not after it
    ASSERT_TRUE((*fresh)->render(list));
    EXPECT_EQ(calls, 1);
}

// The programs a frame built, drawn after it in the states they were not drawn in,
// change no pixel and leave the renderer's state as it was: each frame is as it was
// drawn, and each later one (pictures drawn opaque, nearest, faded and blended) is what
// a renderer that never did so draws.
TEST_F(OffscreenTest, WarmingTheNewProgramsChangesNoFrame) {
    auto warmed = OffscreenRenderer::create(*s_fonts);
    auto plain = OffscreenRenderer::create(*s_fonts);
    ASSERT_TRUE(warmed) << warmed.error();
    ASSERT_TRUE(plain) << plain.error();
    auto a = gradient(911, 40), b = gradient(912, 200);
    Bounds all{{0, 0}, {120, 90}};
    Quad panel{{{20, 20}, {50, 40}}, white, {10, 10, 10, 10}};
    std::vector<std::vector<Primitive>> frames = {
        {Image{all, a}, panel},
        {Image{all, a, {}, 1, false, true}, panel},
        {Image{all, a}, PushOpacity{0.5f}, Image{{{10, 10}, {60, 40}}, b, {6, 6, 6, 6}, 1, false, true}, PopOpacity{},
         panel},
        {Quad{{{0, 0}, {120, 90}}, white}, Image{{{30, 20}, {40, 30}}, b, {}, 0.7f}, panel},
    };
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        DisplayList list;
        list.viewport = {120, 90};
        list.clear_color = clear_colour;
        list.primitives = frames[i];
        auto with = (*warmed)->render(list);
        (*warmed)->renderer().warm_new_programs();
        auto after = (*warmed)->read_back();
        auto without = (*plain)->render(list);
        ASSERT_TRUE(with) << with.error();
        ASSERT_TRUE(after) << after.error();
        ASSERT_TRUE(without) << without.error();
        EXPECT_TRUE(with->rgba == without->rgba);
        EXPECT_TRUE(after->rgba == with->rgba);
    }
    // A frame drawn again after the warming is the frame it followed.
    DisplayList list;
    list.viewport = {120, 90};
    list.clear_color = clear_colour;
    list.primitives = frames.back();
    auto again = (*warmed)->render(list);
    auto before = (*plain)->render(list);
    ASSERT_TRUE(again && before);
    EXPECT_TRUE(again->rgba == before->rgba);
}

}  // namespace
}  // namespace varneth::ui::render
