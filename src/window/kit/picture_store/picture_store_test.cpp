// The picture store: at most three decodings at once, failures remembered, the budget
// kept without dropping what was just used, and pictures scaled to fit their side.
#include "window/kit/picture_store/picture_store.hpp"

#include <gtest/gtest.h>

#include "ui/image/picture.hpp"

namespace varneth::picture_store {
namespace {

Picture block(std::size_t bytes) {
    auto data = std::make_shared<ui::ImageData>();
    data->width = 1;
    data->height = static_cast<std::uint32_t>(bytes / 4);
    data->rgba.assign(bytes, 0);
    return data;
}

TEST(PictureCache, DecodesAtMostThreeAtOnceAndRemembersFailures) {
    PictureCache store;
    auto now = Clock::now();
    EXPECT_TRUE(store.begin({"a", 64}));
    EXPECT_FALSE(store.begin({"a", 64}));
    EXPECT_TRUE(store.begin({"b", 64}));
    EXPECT_TRUE(store.begin({"a", 128}));
    EXPECT_FALSE(store.begin({"c", 64}));
    store.put({"a", 64}, nullptr, now);
    EXPECT_TRUE(store.begin({"c", 64}));

    // A failed picture answers "none" from then on; the other size is its own entry.
    auto failed = store.find({"a", 64}, now);
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(*failed, nullptr);
    EXPECT_FALSE(store.find({"a", 128}, now).has_value());
    store.put({"a", 128}, block(16), now);
    EXPECT_NE(store.find({"a", 128}, now).value(), nullptr);
    EXPECT_EQ(store.size(), 2u);
}

TEST(PictureCache, TheBudgetDropsTheLeastRecentlyUsedButNothingJustUsed) {
    PictureCache store(100);
    auto start = Clock::now();
    store.put({"old", 1}, block(40), start);
    store.put({"mid", 1}, block(40), start + std::chrono::milliseconds(10));
    // Over the budget, but everything was used within two seconds: all stay.
    store.put({"new", 1}, block(40), start + std::chrono::milliseconds(20));
    EXPECT_EQ(store.size(), 3u);
    EXPECT_EQ(store.used(), 120u);
    EXPECT_TRUE(store.take_dropped().empty());

    // Later, a use of "old" makes "mid" the least recently used: it goes first.
    auto later = start + std::chrono::seconds(3);
    ASSERT_TRUE(store.find({"old", 1}, later - std::chrono::seconds(1)));
    store.put({"more", 1}, block(60), later);
    EXPECT_FALSE(store.find({"mid", 1}, later).has_value());
    EXPECT_FALSE(store.find({"new", 1}, later).has_value());
    EXPECT_TRUE(store.find({"old", 1}, later).has_value());
    EXPECT_EQ(store.used(), 100u);
    EXPECT_EQ(store.take_dropped().size(), 2u);
}

TEST(PictureCache, PicturesAreScaledToFitTheirSide) {
    ui::ImageData wide;
    wide.width = 64;
    wide.height = 32;
    wide.rgba.assign(64 * 32 * 4, 200);
    auto png = ui::image::encode_png(wide);
    ASSERT_TRUE(png) << png.error();
    struct Case {
        std::uint32_t side, width, height;
    };
    for (auto const& [side, width, height] : std::vector<Case>{{16, 16, 8}, {64, 64, 32}, {128, 64, 32}}) {
        SCOPED_TRACE(side);
        auto picture = decode_bytes(*png, side);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->width, width);
        EXPECT_EQ(picture->height, height);
    }
    EXPECT_EQ(decode_bytes("not a picture", 32), nullptr);
    EXPECT_EQ(decode_file_cover("/nonexistent/icon.png", 32, 18), nullptr);
}

}  // namespace
}  // namespace varneth::picture_store
