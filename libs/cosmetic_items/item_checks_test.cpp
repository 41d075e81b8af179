/*
 * Checks the item rules from the outside, mostly through tables that pair an input with the exact
 * words of its refusal. Whole items are built as JSON by patching a valid one and go through the
 * full validation, while the section checks are called directly with hand-made values. Limits tend
 * to be tested in pairs, one value on the edge and one just past it. Further tests follow textures
 * down to single texels, and compare bounds and poses with values worked out by hand or by a
 * slower method.
 */
#include "cosmetic_items/item_checks.hpp"

#include <gtest/gtest.h>

#include <png.h>

#include <cmath>
#include <csetjmp>
#include <limits>
#include <optional>

#include "base/minisign.hpp"
#include <nlohmann/json.hpp>

#include "support/cosmetic_item_fixtures.hpp"

namespace varneth::cosmetic_items {
namespace {

using nlohmann::json;
using fixtures::cube;
using fixtures::head_item;
using fixtures::part;
using fixtures::texture;
using Kind = ItemError::Kind;

// Goes through text, so a test item takes the same way in as the bytes of a real file.
Result<ItemModel, ItemError> check(json const& item) { return validate_item(item.dump()); }

// A 2 x 2 PNG of one colour type and depth, every texel the same raw sample bytes,
// written by libpng's full writer, with a gamma chunk, a palette and its
// transparency when given.
struct PngSpec {
    int colour_type = PNG_COLOR_TYPE_RGB;
    int depth = 8;
    // The raw bytes as they stand in the file, 16-bit samples with the high byte first. At 4 bits
    // a texel one byte already fills a row of two, and the writer ignores the second byte of the
    // row.
    std::vector<png_byte> texel;
    std::optional<double> gamma{};
    std::vector<png_color> palette{};
    // Alpha by palette index; it may be left empty for a palette without transparency.
    std::vector<png_byte> palette_alpha{};
};

// libpng's output callback; the pointer given to `png_set_write_fn` is the string that collects
// the file.
void append_png_bytes(png_structp png, png_bytep data, size_t size) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char const*>(data), size);
}

// Gives an empty string when libpng reports an error, so callers assert that the result is not
// empty before they use it.
std::string written_png(PngSpec const& spec) {
    std::string out;
    std::vector<png_byte> row;
    for (int x = 0; x < 2; ++x) row.insert(row.end(), spec.texel.begin(), spec.texel.end());
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // No error handler is given above, so libpng's own one ends up here. Both handles exist by
    // then and are freed before leaving.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, append_png_bytes, nullptr);
    png_set_IHDR(png, info, 2, 2, spec.depth, spec.colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (spec.gamma) png_set_gAMA(png, info, *spec.gamma);
    if (!spec.palette.empty()) png_set_PLTE(png, info, spec.palette.data(), static_cast<int>(spec.palette.size()));
    if (!spec.palette_alpha.empty()) {
        png_set_tRNS(png, info, spec.palette_alpha.data(), static_cast<int>(spec.palette_alpha.size()), nullptr);
    }
    // Writes the header and the chunks set above, so gamma, palette and transparency must be set
    // before this call.
    png_write_info(png, info);
    // The same row goes out twice, which makes all four texels alike.
    png_write_row(png, row.data());
    png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The error's words, or "ok".
std::string outcome(json const& item) {
    auto model = check(item);
    if (model) {
        return "ok";
    }
    ItemError const& e = model.error();
    switch (e.kind) {
        case Kind::UnknownFormat: return "format " + std::to_string(e.count);
        case Kind::TooManyCorners: return "corners " + std::to_string(e.count);
        case Kind::TooManyParts: return "parts " + std::to_string(e.count);
        case Kind::TooFar: return "too far";
        case Kind::Unreadable: return "unreadable";
        default: return e.text;
    }
}

// A JSON merge patch: objects are merged key by key, null removes a key, and an array replaces the
// old one whole. Patching "parts" therefore drops the parts of the base item. `item` is a copy, so
// the base can be used again.
json with(json item, json const& patch) {
    item.merge_patch(patch);
    return item;
}

// Cubes of no size still have all their faces, 24 corners each, but add nothing to the item's
// extent, so the corner limit can be tested by itself.
json cubes(int count) {
    json list = json::array();
    for (int i = 0; i < count; ++i) list.push_back(cube({0, 0, 0}, {0, 0, 0}));
    return list;
}

// The number in the name keeps the parts from failing the rule on unique names.
json parts(int count) {
    json list = json::array();
    for (int i = 0; i < count; ++i) list.push_back(part("p" + std::to_string(i)));
    return list;
}

// Each entry gives the outcome of one item. Those with two faults pin the order of the rules, so
// moving a check inside `validate_item` can fail this test even when every rule still holds.
TEST(ItemChecks, ItemRulesInTheirOrder) {
    json const emote_section = {{"length", 20}, {"tracks", {{{"part", "root"}, {"keys", {{{"t", 0}}}}}}}};
    // The two letter cases in the colour show that both are accepted.
    json tag = {{"format", 1}, {"id", "tag"}, {"slot", "name_tag"}, {"texture", texture(16, 16)}, {"parts", json::array()},
                {"tag", {{"line", "#00FF7f"}}}};
    struct Case {
        json item;
        std::string expected;
    };
    // The first entry has both a wrong format and an empty id and must report the format. The tag
    // with a part and a 16 x 8 texture must report the part. On the edges, 21 cubes, 16 parts, an
    // id of 64 characters and a cube 24 pixels tall pass, while 22, 17, 65 and 24.1 fail.
    std::vector<Case> const cases = {
        {with(head_item(), {{"format", 2}, {"id", ""}}), "format 2"},
        {with(head_item(), {{"id", "Hat"}}), "the id is 1 to 64 of a-z, 0-9 and _"},
        {with(head_item(), {{"id", std::string(64, 'a')}}), "ok"},
        {with(head_item(), {{"id", std::string(65, 'a')}}), "the id is 1 to 64 of a-z, 0-9 and _"},
        {with(head_item(), {{"texture", nullptr}, {"parts", json::array()}}), "no texture"},
        {{{"format", 1}, {"id", "wave"}, {"slot", "emote"}, {"parts", json::array()}, {"emote", emote_section}}, "ok"},
        {with(head_item(), {{"texture", texture(64, 65)}}), "64x65, at most 64x64"},
        {with(head_item(), {{"texture", {{"png", "AAA="}}}}), "ok-not"},
        {tag, "ok"},
        {with(tag, {{"texture", texture(16, 8)}}), "a name tag's mark is square, at most 16x16"},
        {with(tag, {{"tag", {{"line", "00ff7f"}}}}), "tag.line is #rrggbb"},
        {with(tag, {{"parts", {part("a")}}, {"texture", texture(16, 8)}}), "a name tag has no parts or animations"},
        {with(head_item(), {{"tag", {{"line", "#000000"}}}, {"trail", {{"rate", 1}, {"lifetime", 1}, {"size", {1, 1}}}}}),
         "only a name tag has a tag"},
        {{{"format", 1}, {"id", "t"}, {"slot", "trail"}, {"bone", "head"}, {"texture", texture(16, 16)}, {"parts", json::array()}},
         "a companion, a trail or an aura rides no bone"},
        {with(head_item(), {{"slot", "back"}, {"aura", {{"alpha", 0.5}}}}), "only a companion has a companion, an aura an aura"},
        {with(head_item(), {{"attach", {{"scale", 2}}}}), "ok"},
        {with(head_item(), {{"attach", {{"scale", 0}}}}), "attach.scale is above 0 and at most 2"},
        {with(head_item(), {{"attach", {{"offset", {1e39, 0, 0}}}}}), "attach.offset is not a number"},
        {with(head_item(), {{"parts", {part("cosmetic_hat")}}}), "part names are unique: cosmetic_hat"},
        {with(head_item(), {{"parts", {part("Cosmetic")}}}), "ok"},
        {with(head_item(), {{"parts", {part("wing"), with(part("body"), {{"children", {part("wing")}}})}}}),
         "part names are unique: wing"},
        {with(head_item(), {{"parts", {with(part("a"), {{"children", {with(part("b"), {{"bone", "head"}})}}})}}}),
         "only a top-level part rides its own bone: b"},
        {with(head_item(), {{"parts", {part("a", {with(cube(), {{"inflate", 4.5}})})}}}), "a cube's size is negative"},
        {with(head_item(), {{"parts", {part("a", {{{"origin", {0, 0, 0}}, {"size", {6, 2, 6}}, {"uv", {40, 0}}}})}}}), "ok"},
        {with(head_item(), {{"parts", {part("a", {{{"origin", {0, 0, 0}}, {"size", {6, 2, 6}}, {"uv", {41, 0}}}})}}}),
         "a cube's UV leaves the texture"},
        {with(head_item(), {{"parts", {part("a", cubes(21))}}}), "ok"},
        {with(head_item(), {{"parts", {part("a", cubes(22))}}}), "corners 528"},
        {with(head_item(), {{"parts", parts(16)}}), "ok"},
        {with(head_item(), {{"parts", parts(17)}}), "parts 17"},
        {with(head_item(), {{"slot", "companion"}, {"companion", {{"anchor", {12, 0, 0}}}}, {"parts", {with(part("a"), {{"bone", "head"}})}}}),
         "a rides no bone: no part does"},
        {with(head_item(), {{"animations", {{{"part", "brim"}, {"motion", "spin"}, {"axis", "y"}, {"amplitude", 0.5}, {"period", 20}}}}}),
         "the animation of brim is out of bounds"},
        {with(head_item(), {{"animations", {{{"part", "brim"}, {"motion", "swing"}, {"axis", "y"}, {"amplitude", 45}, {"period", 1200}}}}}),
         "ok"},
        {with(head_item(), {{"animations", {{{"part", "brim"}, {"motion", "bob"}, {"axis", "y"}, {"period", 3.9}}}}}),
         "the animation of brim is out of bounds"},
        {with(head_item(), {{"animations", {{{"part", "cosmetic"}, {"motion", "bob"}, {"axis", "y"}, {"period", 20}}}}}),
         "an animation moves no part cosmetic"},
        {with(head_item(), {{"parts", {part("a", {cube({0, 0, 0}, {0, 24, 0})})}}}), "ok"},
        {with(head_item(), {{"parts", {part("a", {cube({0, 0, 0}, {0, 24.1f, 0})})}}}), "too far"},
    };
    for (auto const& c : cases) {
        // Cut short because an item's text includes its whole encoded texture.
        SCOPED_TRACE(c.item.dump().substr(0, 200));
        std::string got = outcome(c.item);
        // For the input that libpng refuses in its own words: the test asks only that it fails and
        // does not depend on that wording.
        if (c.expected == "ok-not") {
            EXPECT_NE(got, "ok");
        } else {
            EXPECT_EQ(got, c.expected);
        }
    }
}

// Calling the section checks directly allows inputs that a whole item could hardly produce, such
// as a reach of exactly 8.04.
TEST(ItemChecks, SectionRules) {
    // Four sprites of 16 texels fill the 64 x 16 texture used below, so this trail passes and each
    // case spoils or stretches one thing.
    TrailFile trail{4, 1, 20, {1, 2}};
    struct TrailCase {
        TrailFile trail;
        std::uint32_t width, height;
        std::string expected;
    };
    // Changes a copy, so the cases do not affect one another.
    auto trail_with = [&](auto change) {
        TrailFile copy = trail;
        change(copy);
        return copy;
    };
    // The 136 x 17 texture does hold 8 square sprites and fails on its height alone. The infinite
    // rate comes with a wrong sprite count to show that finiteness is tested first. Gravity of
    // -0.04 and spin of 20 lie on their limits and pass.
    std::vector<TrailCase> const trails = {
        {trail, 64, 16, "ok"},
        {trail_with([](TrailFile& t) { t.sprites = 3; }), 64, 16, "a trail's texture is a row of 1 to 8 square sprites of at most 16 texels"},
        {trail_with([](TrailFile& t) { t.sprites = 8; }), 136, 17, "a trail's texture is a row of 1 to 8 square sprites of at most 16 texels"},
        {trail_with([](TrailFile& t) { t.rate = 4.01f; }), 64, 16, "trail.rate is above 0 and at most 4 per block"},
        {trail_with([](TrailFile& t) { t.rate = INFINITY; t.sprites = 3; }), 64, 16, "the trail is not a number"},
        {trail_with([](TrailFile& t) { t.lifetime = 41; }), 64, 16, "trail.lifetime is 1 to 40 ticks"},
        {trail_with([](TrailFile& t) { t.size = {2, 1}; }), 64, 16, "trail.size is [smallest, largest], above 0 and at most 4 pixels"},
        {trail_with([](TrailFile& t) { t.gravity = -0.04f; t.spin = 20; }), 64, 16, "ok"},
        {trail_with([](TrailFile& t) { t.spin = -1; }), 64, 16, "trail.gravity is within 0.04, drift 0 to 4 pixels, spin 0 to 20 degrees a tick"},
    };
    for (auto const& c : trails) {
        auto result = validate_trail(c.trail, c.width, c.height);
        EXPECT_EQ(result ? "ok" : result.error().text, c.expected);
    }

    std::vector<std::string> names{"wing"};
    struct CompanionCase {
        Vec3 anchor;
        float lag;
        float reach;
        std::optional<std::string> look;
        std::string expected;
    };
    // A reach of 8.04 is refused although the message rounds it to 8.0. Anchor (0, -4, 0) is the
    // head's centre itself, at distance 0 where 11 is needed. The look "cosmetic" fails because a
    // root is not a part.
    std::vector<CompanionCase> const companions = {
        {{12, 0, 0}, 6, 0, std::nullopt, "ok"},
        {{20, 0, 0}, 6, 8.0f, std::nullopt, "ok"},
        {{20, 0, 0}, 6, 8.04f, std::nullopt, "a companion reaches 8.0 pixels from its origin, at most 8"},
        {{0, -4, 0}, 6, 0, std::nullopt, "companion.anchor is 11.0 pixels or more from the head's centre"},
        {{29, 0, 0}, 6, 0, std::nullopt, "companion.anchor is at most 28 pixels from the neck"},
        {{12, 0, 0}, 0.5f, 0, std::nullopt, "companion.lag is 1 to 40 ticks"},
        {{12, 0, 0}, 40, 0, std::string("wing"), "ok"},
        {{12, 0, 0}, 6, 0, std::string("cosmetic"), "companion.look names no part cosmetic"},
    };
    for (auto const& c : companions) {
        auto result = validate_companion({c.anchor, c.lag, c.look, false}, names, c.reach);
        EXPECT_EQ(result ? "ok" : result.error().text, c.expected);
    }

    // 0.6 is the inclusive limit of a plain aura, and the same alpha is too strong for a glowing
    // one.
    EXPECT_TRUE(validate_aura({EffectSpot::Feet, 0.6f, false}, {0, -1, 0}, {0, 0, 0}));
    EXPECT_EQ(validate_aura({EffectSpot::Feet, 0.6f, true}, {0, -1, 0}, {0, 0, 0}).error().text,
              "aura.alpha is above 0 and at most 0.35");
    EXPECT_EQ(validate_aura({EffectSpot::Feet, 0.3f, false}, {0, -7, 0}, {0, 0, 0}).error().text,
              "an aura stays within 14 pixels of the feet's middle, 6 above them and 1 below");
    // The bounds of the case above, 7 pixels up, now accepted because a glowing aura may rise 30.
    EXPECT_TRUE(validate_aura({EffectSpot::Feet, 0.3f, true}, {0, -7, 0}, {0, 0, 0}));
    // Positive y is below the feet, and glowing gives no extra room there: 2 exceeds the 1 pixel
    // allowed.
    EXPECT_FALSE(validate_aura({EffectSpot::Feet, 0.3f, true}, {0, 0, 0}, {0, 2, 0}));
}

TEST(ItemChecks, EmoteRules) {
    std::vector<std::string> names{"wing"};
    // Keys stand one tick apart from 0 on, so up to 32 of them fit easily into the default length
    // of 200.
    auto track = [](std::string part, std::size_t keys) {
        TrackFile out{std::move(part), {}};
        for (std::size_t i = 0; i < keys; ++i) { KeyFile key; key.t = static_cast<float>(i); out.keys.push_back(key); }
        return out;
    };
    auto emote = [](std::vector<TrackFile> tracks, float length = 200, float blend = 4) {
        return EmoteFile{length, false, blend, std::move(tracks)};
    };
    auto text = [&](EmoteFile const& e) {
        auto result = validate_emote_keys(e, names);
        return result ? std::string("ok") : result.error().text;
    };
    // All of them move the root, so the duplicate rule would refuse them too; the expected message
    // shows that the number of tracks is tested first.
    std::vector<TrackFile> seventeen(17, track("root", 1));
    std::vector<TrackFile> heavy;
    // Seven tracks of 28 keys make 196. Each stays under the 32 allowed for one track, so the
    // total is what fails.
    for (std::string bone : {"root", "head", "body", "left_arm", "right_arm", "left_leg", "right_leg"}) heavy.push_back(track(bone, 28));
    TrackFile rooted = track("root", 1);
    // Exactly the root's limit, which is twice that of a bone or a part.
    rooted.keys[0].rotation = {0, 720, 0};
    TrackFile turned = track("head", 1);
    // One degree past the limit for a bone.
    turned.keys[0].rotation = {0, 361, 0};
    TrackFile scaled_bone = track("head", 1);
    // A scale of 1 changes nothing, yet giving one for a bone is already an error.
    scaled_bone.keys[0].scale = 1;
    TrackFile scaled_prop = track("wing", 1);
    scaled_prop.keys[0].scale = 2;
    TrackFile overscaled = track("wing", 1);
    overscaled.keys[0].scale = 2.5f;
    TrackFile stalled = track("root", 3);
    // The times become 0, 1, 1: a repeated time counts as not going forward.
    stalled.keys[2].t = 1;
    TrackFile late = track("root", 1);
    // On the emote's last tick, which still lies within it.
    late.keys[0].t = 200;

    // A blend of 100 is exactly half of 200 and passes; the next line goes just past it.
    EXPECT_EQ(text(emote({track("root", 1)}, 200, 100)), "ok");
    EXPECT_EQ(text(emote({track("root", 1)}, 200, 100.5f)), "an emote's blend is at most half its length");
    EXPECT_EQ(text(emote(seventeen)), "an emote has 1 to 16 tracks");
    EXPECT_EQ(text(emote(heavy)), "196 keys, at most 192");
    EXPECT_EQ(text(emote({track("head", 1), track("head", 1)})), "two tracks move head");
    EXPECT_EQ(text(emote({track("root", 1), track("wing", 1)})), "ok");
    // Neither a bone, since the words are case-sensitive, nor one of the given names.
    EXPECT_EQ(text(emote({track("Head", 1)})), "an emote moves no part Head");
    EXPECT_EQ(text(emote({stalled})), "keys go forward in time within the emote");
    EXPECT_EQ(text(emote({late})), "ok");
    EXPECT_EQ(text(emote({rooted})), "ok");
    EXPECT_EQ(text(emote({turned})), "a key of head turns or moves too far");
    EXPECT_EQ(text(emote({scaled_bone})), "only a prop's key scales, from 0 to 2");
    EXPECT_EQ(text(emote({scaled_prop})), "ok");
    EXPECT_EQ(text(emote({overscaled})), "only a prop's key scales, from 0 to 2");
}

TEST(ItemChecks, TexturesDecodeToRgba) {
    // A grey image with alpha covers two conversions at once: grey 90 must be repeated into red,
    // green and blue, and the file's own alpha of 40 must survive instead of being replaced by
    // 255.
    json grey = with(head_item(), {{"texture", {{"png", fixtures::base64(fixtures::png_file(64, 64, {90, 40}, fixtures::PngChannels::GreyAlpha))}}}});
    auto model = check(grey);
    ASSERT_TRUE(model) << model.error().text;
    EXPECT_EQ(std::vector<std::uint8_t>(model->texture.rgba.begin(), model->texture.rgba.begin() + 4),
              (std::vector<std::uint8_t>{90, 90, 90, 40}));

    struct Case {
        std::string text;
        bool decodes;
    };
    // Canonical means one spelling for each content. "TWF=" and "TR==" differ from accepted
    // strings only in bits that the padding leaves unused. Missing or misplaced padding, a line
    // break and the "-" of the URL alphabet are refused as well.
    std::vector<Case> const base64_cases = {
        {"TWFu", true}, {"TWE=", true}, {"TQ==", true}, {"TWF=", false}, {"TR==", false},
        {"TWE", false}, {"TW=E", false}, {"TWFu\n", false}, {"T-E=", false}, {"", false},
    };
    for (auto const& c : base64_cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(base::base64_decode(c.text).has_value(), c.decodes);
    }
}

TEST(ItemChecks, TexturesKeepTheSamplesTheirFileHolds) {
    // Samples are expanded and reduced only: a 16-bit image is not taken for linear
    // light, and a gamma chunk changes nothing.
    struct Case {
        std::string what;
        PngSpec spec;
        std::vector<std::uint8_t> texel;
    };
    // 16-bit samples keep their high byte, so 0x1234 becomes 0x12, and grey 0x8000 becomes 128,
    // where a conversion from linear light would give a brighter value. The full 4-bit value 15
    // becomes 255. Images without alpha get 255, and the palette entry takes its alpha from the
    // transparency chunk.
    std::vector<Case> const cases{
        {"16-bit grey", {PNG_COLOR_TYPE_GRAY, 16, {0x80, 0x00}}, {128, 128, 128, 255}},
        {"16-bit RGBA", {PNG_COLOR_TYPE_RGB_ALPHA, 16, {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0}},
         {0x12, 0x56, 0x9a, 0xde}},
        {"RGB with a linear gamma chunk", {PNG_COLOR_TYPE_RGB, 8, {100, 150, 200}, 1.0}, {100, 150, 200, 255}},
        {"palette with transparency", {PNG_COLOR_TYPE_PALETTE, 8, {0}, std::nullopt, {{10, 20, 30}}, {77}},
         {10, 20, 30, 77}},
        {"4-bit grey", {PNG_COLOR_TYPE_GRAY, 4, {0xff}}, {255, 255, 255, 255}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto png = written_png(c.spec);
        ASSERT_FALSE(png.empty());
        // The parts are removed because their cubes would not fit a texture of 2 x 2 texels and
        // the UV rule would refuse the item.
        json item = with(head_item(), {{"texture", {{"png", fixtures::base64(png)}}}, {"parts", json::array()}});
        auto model = check(item);
        ASSERT_TRUE(model) << model.error().text;
        EXPECT_EQ(model->texture.width, 2u);
        EXPECT_EQ(model->texture.rgba.size(), 16u);
        // The last texel is compared, which also shows that the second row was filled.
        EXPECT_EQ(std::vector<std::uint8_t>(model->texture.rgba.end() - 4, model->texture.rgba.end()), c.texel);
    }
    // A file cut short is the decoder's fault, told as a bad texture.
    auto cut = written_png({PNG_COLOR_TYPE_RGB, 8, {1, 2, 3}});
    // Half a file leaves libpng asking for bytes that are not there.
    cut.resize(cut.size() / 2);
    auto refused = check(with(head_item(), {{"texture", {{"png", fixtures::base64(cut)}}}}));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, Kind::BadTexture);
    // The text has to outlast the jump out of the decoder, which is why the reader stores it as a
    // string of its own.
    EXPECT_FALSE(refused.error().text.empty());
}

TEST(ItemChecks, RootsAndBoundsFollowTheParts) {
    // Parts a and c ride the left arm and b names no bone, so a single bone root must gather a and
    // c while b stays under the main root.
    json two_bones = with(head_item(), {{"parts", {with(part("a", {cube()}), {{"bone", "left_arm"}}), part("b", {cube()}),
                                                   with(part("c", {cube()}), {{"bone", "left_arm"}})}}});
    auto model = check(two_bones);
    ASSERT_TRUE(model) << model.error().text;
    ASSERT_EQ(model->bone_roots.size(), 1u);
    EXPECT_EQ(model->bone_roots[0].root.name, "cosmetic_left_arm");
    EXPECT_EQ(model->bone_roots[0].root.children.size(), 2u);
    EXPECT_EQ(model->main_root.children.size(), 1u);

    auto bounds = item_bounds(*check(head_item()));
    // The farthest corner is (2, 2, 2), at a distance of sqrt(4 + 4 + 4).
    EXPECT_NEAR(bounds.reach, std::sqrt(12.0f), 1e-4);
    EXPECT_EQ(bounds.maximum, (Vec3{2, 2, 2}));
    auto scaled = item_bounds(*check(with(head_item(), {{"attach", {{"scale", 2}}}})));
    // Doubling the scale moves that corner to (4, 4, 4), and sqrt(16 * 3) is sqrt(48).
    EXPECT_NEAR(scaled.reach, std::sqrt(48.0f), 1e-4);
    auto bobbing = item_bounds(*check(with(head_item(), {{"animations", {{{"part", "brim"}, {"motion", "bob"}, {"axis", "y"},
                                                                           {"amplitude", 4}, {"period", 20}}}}})));
    // The bounds cover the whole movement: a bob of 4 pixels widens the resting range of 0 to 2 in
    // y to -4 to 6.
    EXPECT_NEAR(bobbing.minimum[1], -4, 1e-4);
    EXPECT_NEAR(bobbing.maximum[1], 6, 1e-4);
}

// The bounds measure a part that does not move once, not once per time; every table
// item gives the bounds of measuring each part at every time, to the bit.
TEST(ItemChecks, BoundsOfMovingPartsAreThoseOfEveryTime) {
    // Has no part yet; each use below adds one by patching.
    json spin = {{"motion", "spin"}, {"axis", "y"}, {"period", 40}};
    // The outer part is turned and has a pivot of its own, so the inner part's movement must be
    // carried through its parent's transform.
    json nested = with(part("outer", {cube({-3, -2, -1}, {2, 3, 4})}), {{"rotation", {10, 20, 30}}, {"pivot", {1, 2, 3}}});
    nested["children"] = {with(part("inner", {cube({1, 0, 0}, {1, 5, 2})}), {{"pivot", {0, -4, 2}}})};
    // The first item moves a child under a resting parent, the second moves both with different
    // periods, and the third spreads moving and resting parts over two roots.
    json const table[] = {
        with(head_item(), {{"parts", {nested}}, {"animations", {with(spin, {{"part", "inner"}})}}}),
        with(head_item(), {{"parts", {nested}}, {"animations", {with(spin, {{"part", "outer"}}),
                                                               {{"part", "inner"}, {"motion", "bob"}, {"axis", "x"}, {"amplitude", 3}, {"period", 13}}}}}),
        with(head_item(), {{"parts", {part("still", {cube({2, 2, 2}, {3, 3, 3})}), with(part("arm", {cube()}), {{"bone", "left_arm"}}),
                                      with(part("arm_too", {cube({0, 4, 0})}), {{"bone", "left_arm"}})}},
                           {"animations", {with(spin, {{"part", "arm"}}), {{"part", "still"}, {"motion", "swing"}, {"axis", "z"}, {"amplitude", 15}, {"period", 30}}}}}),
    };
    for (json const& item : table) {
        SCOPED_TRACE(item["parts"].dump());
        auto model = check(item);
        ASSERT_TRUE(model) << model.error().text;
        constexpr float k_largest = std::numeric_limits<float>::max();
        // Starts inverted, so the first corner measured replaces every limit.
        ItemBounds every{0, {k_largest, k_largest, k_largest}, {-k_largest, -k_largest, -k_largest}};
        std::vector<float> times{0};
        for (Animation const& animation : model->animations) {
            // Thirty-two even steps through each period: a period of 40 gives times 1.25 ticks
            // apart, up to 38.75. The time 40 is left out because it repeats the pose of 0.
            for (int k = 0; k < 32; ++k) times.push_back(static_cast<float>(k) * animation.period / 32);
        }
        for (float t : times) {
            auto pose = animated_pose(*model, t);
            // `every` keeps growing over all roots and all times, so at the end it spans every
            // pose measured.
            for (ModelNode const* root : item_roots(*model)) add_node_bounds(*root, Mat4{}, pose, every);
        }
        ItemBounds bounds = item_bounds(*model);
        // Compared without tolerance on purpose: measuring resting parts a single time must not
        // change even the last bit.
        EXPECT_EQ(bounds.reach, every.reach);
        EXPECT_EQ(bounds.minimum, every.minimum);
        EXPECT_EQ(bounds.maximum, every.maximum);
    }
}

TEST(ItemChecks, PosesOverTime) {
    // Two animations of one part must end up in one animated node that lists both by index.
    json swinging = with(head_item(), {{"animations", {{{"part", "brim"}, {"motion", "swing"}, {"axis", "x"}, {"amplitude", 10}, {"period", 40}},
                                                        {{"part", "brim"}, {"motion", "spin"}, {"axis", "y"}, {"period", 40}}}}});
    auto model = check(swinging);
    ASSERT_TRUE(model) << model.error().text;
    ASSERT_EQ(model->animated_nodes.size(), 1u);
    EXPECT_EQ(model->animated_nodes[0].animations, (std::vector<std::size_t>{0, 1}));
    auto at = [&](float t) { return animated_pose(*model, t)[0].rotation; };
    // Swing follows a sine: at 10 of 40 ticks, a quarter of the period, it is at its full 10
    // degrees, and at half the period it is back at 0.
    EXPECT_NEAR(at(10)[0], 10 * 0.017453292f, 1e-5);
    EXPECT_NEAR(at(20)[0], 0, 1e-5);
    // Spin makes one full turn a period, so a quarter of it is a right angle.
    EXPECT_NEAR(at(10)[1], 3.14159265f / 2, 1e-5);
    // Negative time wraps around: -10 is the same as 30 of 40 ticks, three quarters of a turn.
    EXPECT_NEAR(at(-10)[1], 3 * 3.14159265f / 2, 1e-5);

    // Moves from 0 to 8 over the first 10 ticks. The samples below use a length of 20, which
    // leaves a second half without keys.
    EmoteTrack linear{RootTarget{}, {{0, {0, 0, 0}, {}, 1, Ease::Linear}, {10, {8, 0, 0}, {}, 1, Ease::Linear}}};
    struct Case {
        bool loop;
        float time;
        float x;
    };
    // Without looping the nearest key's value holds outside the keys. With looping the gap leads
    // from the last key back to the first: time 12 is 2 tenths of the way from 8 to 0, giving 6.4,
    // and -5 wraps to 15, halfway, giving 4.
    for (auto const& c : std::vector<Case>{{false, 5, 4}, {false, 15, 8}, {false, 25, 8}, {false, -3, 0},
                                           {true, 12, 6.4f}, {true, 25, 4}, {true, -5, 4}}) {
        SCOPED_TRACE(c.time);
        EXPECT_NEAR(sample_emote(linear, c.loop, c.time, 20).offset[0], c.x, 1e-4);
    }
    EmoteTrack eased{RootTarget{}, {{0, {0, 0, 0}, {}, 1, Ease::InOut}, {8, {1, 0, 0}, {}, 1, Ease::Step}}};
    // A quarter of the way, eased as 3 * 0.25^2 - 2 * 0.25^3 = 0.1875 - 0.03125.
    EXPECT_NEAR(sample_emote(eased, false, 2, 20).offset[0], 0.15625f, 1e-5);
    eased.keys[0].ease = Ease::Step;
    // A step holds the earlier key's value right up to the next key at 8.
    EXPECT_EQ(sample_emote(eased, false, 7.9f, 20).offset[0], 0);
    // With a single key there is nothing to blend with, so its value holds at any time, looping
    // included.
    EmoteTrack one{RootTarget{}, {{3, {2, 0, 0}, {}, 1, Ease::Smooth}}};
    EXPECT_NEAR(sample_emote(one, true, 11, 20).offset[0], 2, 1e-5);
}

}  // namespace
}  // namespace varneth::cosmetic_items
