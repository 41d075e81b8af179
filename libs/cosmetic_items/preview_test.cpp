#include "cosmetic_items/preview.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include "cosmetic_items/item_checks.hpp"
#include <nlohmann/json.hpp>

#include "support/cosmetic_item_fixtures.hpp"

namespace varneth::cosmetic_items {
namespace {

Texture solid(std::uint8_t value, std::uint8_t alpha = 255) {
    Texture texture{64, 64, {}};
    for (int i = 0; i < 64 * 64; ++i) texture.rgba.insert(texture.rgba.end(), {value, value, value, alpha});
    return texture;
}

std::array<std::uint8_t, 4> pixel(std::vector<std::uint8_t> const& image, std::size_t x, std::size_t y) {
    std::size_t at = (y * 300 + x) * 4;
    return {image[at], image[at + 1], image[at + 2], image[at + 3]};
}

TEST(Geometry, CubeFacesFollowTheBoxLayout) {
    auto faces = cube_faces({{0, 0, 0}, {1, 1, 1}, {0, 0}, 0, false}, 64, 64);
    Face const& front = faces[3];
    EXPECT_EQ(front.normal, (Vec3{0, 0, -1}));
    EXPECT_EQ(front.vertices[0].x, 1);
    EXPECT_EQ(front.vertices[0].u, 2.0f / 64);
    EXPECT_EQ(front.vertices[2].v, 2.0f / 64);
    auto mirrored = cube_faces({{0, 0, 0}, {1, 1, 1}, {0, 0}, 0, true}, 64, 64);
    EXPECT_EQ(mirrored[3].vertices[0].y, 1);
    EXPECT_EQ(mirrored[3].vertices[0].x, 0);
    EXPECT_EQ(mirrored[3].vertices[0].u, 2.0f / 64);
    EXPECT_EQ(mirrored[2].normal, (Vec3{1, 0, 0}));
    EXPECT_EQ(mirrored[2].vertices[0].x, 1);

    ModelNode wide = player_model(false), slim = player_model(true);
    EXPECT_EQ(wide.children[2].name, "right_arm");
    EXPECT_EQ(wide.children[2].pivot[1], 2.0f);
    EXPECT_EQ(slim.children[2].pivot[1], 2.5f);
    EXPECT_EQ(wide.children[0].children[0].faces[0].vertices[1].x, -4.5f);  // the hat's top
}

TEST(Preview, CameraPlacesTheNeckAndTheSoles) {
    Mat4 view = camera_matrix(300, 420, {0, 0, 1});
    Vec3 neck = view.apply({0, 0, 0});
    Vec3 soles = view.apply({0, 1.5f, 0});
    EXPECT_NEAR(neck[0], 150, 1e-3);
    EXPECT_NEAR(neck[1], 154, 1e-3);
    EXPECT_NEAR(soles[1], 364, 1e-3);
    Vec3 zoomed = camera_matrix(300, 420, {0, 0, 3}).apply({0, -0.25f, 0});
    EXPECT_NEAR(zoomed[1], 210, 1e-3);
}

TEST(Preview, DrawsOpaqueThenTranslucent) {
    EXPECT_EQ(preview_camera({}, 300, 420, {}), std::vector<std::uint8_t>(300 * 420 * 4, 0));
    ModelNode player = player_model(false);
    Texture skin = solid(200);
    std::vector<PreviewPart> parts{{Mat4{}, &player, nullptr, &skin, {}, 1}};
    auto image = preview_camera(parts, 300, 420, {0, 0, 1});
    // The body's front faces the viewer straight on: shade 0.75.
    EXPECT_EQ(pixel(image, 150, 250), (std::array<std::uint8_t, 4>{150, 150, 150, 255}));
    EXPECT_EQ(pixel(image, 5, 5), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));

    Texture faint = solid(200, 127);
    parts[0].texture = &faint;
    EXPECT_EQ(pixel(preview_camera(parts, 300, 420, {0, 0, 1}), 150, 250), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));

    parts[0].texture = &skin;
    parts[0].alpha = 0.5f;
    auto translucent = preview_camera(parts, 300, 420, {0, 0, 1});
    // The body and its jacket both face the viewer: 0.5 over 0.5 (stored as 128) is 0.75.
    EXPECT_EQ(pixel(translucent, 150, 250)[3], 192);
    parts[0].alpha = NAN;
    EXPECT_EQ(pixel(preview_camera(parts, 300, 420, {0, 0, 1}), 150, 250)[3], 0);
}

TEST(Preview, ItemsRideTheirSlots) {
    using nlohmann::json;
    json item = fixtures::head_item();
    item["parts"][0]["bone"] = "left_leg";
    auto model = validate_item(item.dump());
    ASSERT_TRUE(model) << model.error().text;
    ModelNode player = player_model(false);
    auto parts = item_preview_parts(*model, player, {}, 0);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_NEAR(parts[1].matrix.at(0, 3), 1.9f / 16, 1e-6);
    EXPECT_NEAR(parts[1].matrix.at(1, 3), 12.0f / 16, 1e-6);

    ModelNode trail = trail_node(TrailFile{3, 1, 20, {2, 2}});
    ASSERT_EQ(trail.faces.size(), 14u);
    auto width = [&](std::size_t i) { return trail.faces[i].vertices[0].x - trail.faces[i].vertices[1].x; };
    EXPECT_NEAR(width(0), 2, 1e-5);
    EXPECT_NEAR(trail.faces[0].vertices[0].z, 3, 1e-5);
    EXPECT_NEAR(trail.faces[1].vertices[0].z, 3 + 2.2f, 1e-5);
}

// A texture place past the texture's edge, or not a number, takes the texel the drawing
// always took for it: the nearest column, and the first for values no 64-bit integer
// holds. Column s of the texture is red 60 s + 10; the face is shaded 0.75.
TEST(Preview, TexturePlacesOffTheTextureTakeTheEdgeTexel) {
    Texture texture{4, 4, {}};
    for (int t = 0; t < 4; ++t) {
        for (int s = 0; s < 4; ++s) texture.rgba.insert(texture.rgba.end(), {std::uint8_t(60 * s + 10), std::uint8_t(60 * t + 10), 0, 255});
    }
    float const infinity = std::numeric_limits<float>::infinity();
    struct Case {
        float u;
        std::uint8_t red;
    };
    for (Case const& c : {Case{0.5f, 98}, Case{0.99f, 143}, Case{2, 143}, Case{1e10f, 143}, Case{-5, 8}, Case{1e30f, 8},
                          Case{infinity, 8}, Case{-infinity, 8}, Case{std::numeric_limits<float>::quiet_NaN(), 8}}) {
        ModelNode node;
        Face face;
        face.normal = {0, 0, -1};
        face.vertices = {{{16, 0, 0, c.u, 0.3f}, {0, 0, 0, c.u, 0.3f}, {0, 16, 0, c.u, 0.3f}, {16, 16, 0, c.u, 0.3f}}};
        node.faces.push_back(face);
        std::vector<PreviewPart> parts{{Mat4{}, &node, nullptr, &texture, {}, 1}};
        for (int lanes : {4, 8}) {
            SCOPED_TRACE(testing::Message() << "u " << c.u << ", " << lanes << " lanes");
            auto image = render_preview(parts, 10, 10, Mat4::scaling(8, 8, 8), PreviewSplit{lanes, 1});
            std::size_t at = (4 * 10 + 4) * 4;
            EXPECT_EQ((std::array<int, 4>{image[at], image[at + 1], image[at + 2], image[at + 3]}),
                      (std::array<int, 4>{c.red, 53, 0, 255}));
        }
    }
}

// The bytes of a crowded scene from a few cameras, folded into one number. The drawing
// weighs several pixels at once, drops most without dividing and shares bands of rows
// between threads; at every width and split these stay the bytes of drawing the pixels
// one by one, as they were when the preview was written pixel by pixel. The last camera
// is so close that corners lie a million pixels out, where the drawing takes no shortcut.
TEST(Preview, ACrowdedSceneDrawsTheSameBytes) {
    ModelNode player = player_model(true);
    Texture skin{64, 64, {}};
    for (std::uint32_t i = 0; i < 64 * 64; ++i) {
        auto v = static_cast<std::uint8_t>(i * 2654435761u >> 24);
        skin.rgba.insert(skin.rgba.end(), {v, static_cast<std::uint8_t>(v ^ 0x5a), static_cast<std::uint8_t>(i),
                                           static_cast<std::uint8_t>(v | 0x40)});
    }
    std::vector<std::shared_ptr<ItemModel const>> items;
    for (char const* bone : {"head", "left_arm", "body"}) {
        nlohmann::json item = fixtures::head_item();
        item["id"] = std::string("item_") + bone;
        item["bone"] = bone;
        auto model = validate_item(item.dump());
        ASSERT_TRUE(model) << model.error().text;
        items.push_back(std::make_shared<ItemModel const>(std::move(*model)));
    }
    auto parts = outfit_scene(player, skin, items, 7);
    parts.push_back({Mat4::scaling(1.2f, 1.1f, 1.2f), &player, nullptr, &skin, {}, 0.6f});
    // Eight lanes fall back to four on a processor without them; a band of one row and
    // more bands than helpers are among the splits.
    for (PreviewSplit split : {PreviewSplit{4, 1}, PreviewSplit{8, 1}, PreviewSplit{4, 7}, PreviewSplit{8, 419},
                               PreviewSplit{}}) {
        SCOPED_TRACE(testing::Message() << split.lanes << " lanes, " << split.bands << " bands");
        std::uint64_t hash = 14695981039346656037ull;
        for (ViewerCamera camera :
             {ViewerCamera{30, 10, 1}, ViewerCamera{-120, -30, 2.5f}, ViewerCamera{200, 45, 0.7f}, ViewerCamera{10, 80, 30000}}) {
            auto image = render_preview(parts, 301, 419, camera_matrix(301, 419, camera), split);
            for (std::uint8_t byte : image) hash = (hash ^ byte) * 1099511628211ull;
        }
        EXPECT_EQ(hash, 223473199987684922ull);
    }
}

// Pictures asked for from several threads at once share the drawing threads or draw
// alone, and each keeps the bytes of drawing it on one thread.
TEST(Preview, PicturesAskedForFromSeveralThreadsAtOnceKeepTheirBytes) {
    ModelNode player = player_model(false);
    Texture skin = solid(200);
    std::vector<PreviewPart> parts{{Mat4{}, &player, nullptr, &skin, {}, 1},
                                   {Mat4::scaling(1.2f, 1.1f, 1.2f), &player, nullptr, &skin, {}, 0.6f}};
    std::vector<ViewerCamera> const cameras{{30, 10, 1}, {-120, -30, 2.5f}, {200, 45, 0.7f}};
    std::vector<std::vector<std::uint8_t>> alone;
    for (ViewerCamera const& camera : cameras) {
        alone.push_back(render_preview(parts, 200, 280, camera_matrix(200, 280, camera), PreviewSplit{0, 1}));
    }
    std::vector<int> differing(cameras.size(), 0);
    {
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < cameras.size(); ++i) {
            threads.emplace_back([&, i] {
                for (int round = 0; round < 8; ++round) {
                    if (preview_camera(parts, 200, 280, cameras[i]) != alone[i]) ++differing[i];
                }
            });
        }
    }
    EXPECT_EQ(differing, std::vector<int>(cameras.size(), 0));
}

}  // namespace
}  // namespace varneth::cosmetic_items
