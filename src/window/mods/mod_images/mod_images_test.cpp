/*
 * Exercises the picture cache from address check to pruning, with real PNG files in a temporary
 * folder and a loopback HTTP server in place of the picture servers. Pointing the Modrinth
 * endpoint at that server is what lets its addresses through the address check. Handlers count the
 * requests, so the tests can tell an answer from the cache from one over the network. File times
 * are set back by hand to make pictures stale or to give them an order, so no test has to wait.
 */
#include "window/mods/mod_images/mod_images.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <utime.h>

#include <atomic>
#include <mutex>

#include "base/files.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_root.hpp"
#include "ui/image/picture.hpp"

namespace varneth::mod_images {
namespace {

namespace fs = std::filesystem;
using testing::TempRoot;

// A PNG of `width` × `height` opaque pixels of one colour.
std::string png_of(std::uint32_t width, std::uint32_t height) {
    ui::ImageData picture;
    picture.width = width;
    picture.height = height;
    // One value fills all four channels, so alpha is 200 as well. The shrinking therefore has to
    // weight the colours by alpha and divide it out again to arrive at 200.
    picture.rgba.assign(std::size_t{width} * height * 4, 200);
    return *ui::image::encode_png(picture);
}

// The picture's size; none, with the failure, when the file isn't there or doesn't
// decode (a test whose fetch failed before must not read a picture it never got).
std::pair<std::uint32_t, std::uint32_t> size_of(fs::path const& file) {
    auto bytes = base::read_whole_file(file);
    if (!bytes) {
        ADD_FAILURE() << bytes.error();
        return {};
    }
    auto picture = ui::image::decode({reinterpret_cast<std::uint8_t const*>(bytes->data()), bytes->size()}, 0);
    if (!picture) {
        ADD_FAILURE() << file.string() << ": " << picture.error();
        return {};
    }
    return {picture->width, picture->height};
}

// Sets the access and change times to `seconds` before now. Staleness and the pruning order both
// read the change time.
void age(fs::path const& file, std::int64_t seconds) {
    auto then = ::time(nullptr) - seconds;
    utimbuf times{then, then};
    ASSERT_EQ(::utime(file.c_str(), &times), 0);
}

TEST(BrowserImages, OnlyPlainAddressesOnThePictureServers) {
    TempRoot root;
    // The cases come in near misses: another repository on an allowed host, http instead of https,
    // a host that only starts like an allowed one, and an allowed host without the closing slash.
    // The last three are on an allowed server but not plain: a space, a no-break space, and 25 +
    // 2048 = 2073 characters, which is over the limit of 2048.
    struct Case {
        std::string url;
        std::optional<std::string> refusal;
    } cases[] = {
        {"https://cdn.modrinth.com/data/AANobbMI/icon.png", std::nullopt},
        {"https://media.forgecdn.net/avatars/1/2/icon.png", std::nullopt},
        {"https://raw.githubusercontent.com/FabricMC/fabric-loader/master/icon.png", std::nullopt},
        {"https://raw.githubusercontent.com/someone/else/icon.png", "not on Modrinth's or CurseForge's image servers over HTTPS"},
        {"http://cdn.modrinth.com/data/x/icon.png", "not on Modrinth's or CurseForge's image servers over HTTPS"},
        {"https://cdn.modrinth.com.evil.org/x.png", "not on Modrinth's or CurseForge's image servers over HTTPS"},
        {"https://cdn.modrinth.com", "not on Modrinth's or CurseForge's image servers over HTTPS"},
        {"https://cdn.modrinth.com/data/x/icon one.png", "not a plain URL"},
        {"https://cdn.modrinth.com/data/x/icon\u00A0.png", "not a plain URL"},
        {"https://cdn.modrinth.com/" + std::string(2048, 'a'), "not a plain URL"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.url.substr(0, 80));
        EXPECT_EQ(image_source_refusal(c.url), c.refusal);
    }
}

TEST(BrowserImages, FetchesOnceThenAsksAgainOnlyWhenStale) {
    TempRoot root;
    auto server = testing::LoopbackServer::http();
    // Atomic because the handlers run on the server's threads while the test reads the counts on
    // its own.
    std::atomic<int> asked{0};
    std::atomic<int> conditional{0};
    std::mutex mutex;
    std::string served = png_of(300, 150);
    server->server().Get("/data/p/icon.png", [&](httplib::Request const& request, httplib::Response& response) {
        ++asked;
        // Answers 304 only when both validators come back exactly as they were sent, so
        // `conditional` also proves that the tag file was written and read correctly.
        if (request.get_header_value("If-None-Match") == "\"v1\"" &&
            request.get_header_value("If-Modified-Since") == "Mon, 01 Jan 2026 00:00:00 GMT") {
            ++conditional;
            response.status = 304;
            return;
        }
        std::lock_guard lock(mutex);
        response.set_header("ETag", "\"v1\"");
        response.set_header("Last-Modified", "Mon, 01 Jan 2026 00:00:00 GMT");
        response.set_content(served, "image/png");
    });
    server->server().Get("/data/p/huge.png", [&](httplib::Request const&, httplib::Response& response) {
        // One byte over the limit, the smallest reply that must be turned away.
        response.set_content(std::string(k_largest_reply + 1, 'x'), "image/png");
    });
    server->server().Get("/data/p/text.png", [&](httplib::Request const&, httplib::Response& response) {
        response.set_content("not a picture", "image/png");
    });
    // The allowed prefix becomes the server's address plus "/data/", which is why every path
    // served here begins with /data.
    root.env().set("VARNETH_ENDPOINT_MODRINTH_CDN", server->base_url() + "/data");
    auto home = root.launcher_home();
    auto url = server->base_url() + "/data/p/icon.png";

    auto first = fetch_cached_image(home, url, 128);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(*first, image_cache_path(home, url, 128));
    // 300 × 150 is scaled by 128 / 300, so the height becomes 64.
    EXPECT_EQ(size_of(*first), (std::pair<std::uint32_t, std::uint32_t>{128, 64}));
    EXPECT_EQ(*base::read_whole_file(fs::path(*first).replace_extension(".tag")),
              "\"v1\"\nMon, 01 Jan 2026 00:00:00 GMT\n");
    ASSERT_TRUE(fetch_cached_image(home, url, 128));
    EXPECT_EQ(asked, 1) << "a fresh picture is not asked again";

    // A size larger than the picture keeps its dimensions.
    auto large = fetch_cached_image(home, url, 960);
    ASSERT_TRUE(large);
    EXPECT_EQ(size_of(*large), (std::pair<std::uint32_t, std::uint32_t>{300, 150}));

    // One second past the fresh period is enough, as the comparison is strict. Only the 128 pixel
    // file is aged.
    age(*first, k_fresh_seconds + 1);
    EXPECT_TRUE(cached_image_is_stale(home, url, 128));
    ASSERT_TRUE(fetch_cached_image(home, url, 128));
    EXPECT_EQ(conditional, 1);
    EXPECT_FALSE(cached_image_is_stale(home, url, 128)) << "a 304 makes the picture fresh again";

    // Each failure must start with the address and then give its cause. For text.png only the
    // separator is checked, because the words after it come from the decoder.
    struct Bad {
        std::string path;
        std::string starts;
    } bad[] = {
        {"/data/p/huge.png", ": larger than 8 MB"},
        {"/data/p/missing.png", ": HTTP status 404"},
        {"/data/p/text.png", ": "},
    };
    for (auto const& b : bad) {
        SCOPED_TRACE(b.path);
        auto failed = fetch_cached_image(home, server->base_url() + b.path, 128);
        ASSERT_FALSE(failed);
        EXPECT_TRUE(failed.error().starts_with(server->base_url() + b.path + b.starts)) << failed.error();
        // A failed fetch must not leave a file that a later call would take for a cached picture.
        EXPECT_FALSE(cached_image_path(home, server->base_url() + b.path, 128));
    }
    int before = asked;
    // The address is refused before any request is built, so the error carries the refusal's own
    // words.
    EXPECT_EQ(fetch_cached_image(home, "https://example.org/icon.png", 128).error(),
              "https://example.org/icon.png: not on Modrinth's or CurseForge's image servers over HTTPS");
    EXPECT_EQ(asked, before);
}

TEST(BrowserImages, APackGivesItsPictureToAnInstanceWithoutOne) {
    TempRoot root;
    auto server = testing::LoopbackServer::http();
    server->server().Get("/data/pack/icon.png", [&](httplib::Request const&, httplib::Response& response) {
        response.set_content(png_of(512, 256), "image/png");
    });
    root.env().set("VARNETH_ENDPOINT_MODRINTH_CDN", server->base_url() + "/data");
    auto url = server->base_url() + "/data/pack/icon.png";
    auto fresh = root.path() / "fresh";
    auto own = root.path() / "own";
    auto broken = root.path() / "broken";
    // Three instances: one without a picture, one that has its own, and one whose fetches all
    // fail.
    for (auto const& folder : {fresh, own, broken}) fs::create_directories(folder);
    root.write("own/icon.png", "the player's own picture");

    adopt_pack_icon(root.launcher_home(), fresh, url);
    EXPECT_EQ(size_of(fresh / "icon.png"), (std::pair<std::uint32_t, std::uint32_t>{128, 64}));
    adopt_pack_icon(root.launcher_home(), own, url);
    // The bytes written above aren't even a picture, so finding them unchanged shows that an
    // existing icon.png is neither replaced nor decoded.
    EXPECT_EQ(*base::read_whole_file(own / "icon.png"), "the player's own picture");
    // Two different ways to fail: the server answers 404 for the first address, and the second is
    // refused without being asked for.
    adopt_pack_icon(root.launcher_home(), broken, server->base_url() + "/data/pack/missing.png");
    adopt_pack_icon(root.launcher_home(), broken, "https://example.org/icon.png");
    EXPECT_FALSE(fs::exists(broken / "icon.png"));
    EXPECT_TRUE(fs::is_empty(broken)) << "a failed adoption leaves nothing behind";
}

TEST(BrowserImages, APickedPictureFileBecomesAnIcon) {
    auto wide = png_of(300, 150);
    auto icon = icon_from_picture_file({reinterpret_cast<std::uint8_t const*>(wide.data()), wide.size()});
    ASSERT_TRUE(icon) << icon.error();
    // Decodes the returned bytes again, which shows that they are a complete picture and not just
    // that the call succeeded.
    auto picture = *ui::image::decode({reinterpret_cast<std::uint8_t const*>(icon->data()), icon->size()}, 0);
    EXPECT_EQ(picture.width, 128u);
    EXPECT_EQ(picture.height, 64u);
    std::string words = "just some words";
    EXPECT_EQ(icon_from_picture_file({reinterpret_cast<std::uint8_t const*>(words.data()), words.size()}).error(),
              "That file isn't a picture the launcher can read (PNG, JPEG, GIF, WebP).");
}

TEST(BrowserImages, PruningDropsTheOldestFirst) {
    TempRoot root;
    auto folder = root.path() / "images";
    std::string const mib(std::size_t{1} << 20, 'x');
    // 130 files of 1 MiB: the two oldest go, the newest stay.
    for (int i = 0; i < 130; ++i) {
        auto file = root.write("images/" + std::to_string(i) + ".png", mib);
        // File 0 becomes 1000 seconds old and file 129 only 871, so the numbers run from oldest to
        // newest. Without this the files would differ only by the moment they were written.
        age(file, 1000 - i);
    }
    // The total falls from 130 to 128 MiB after two removals. Exactly 128 MiB is within the limit,
    // so file 2 stays.
    prune_image_cache(folder);
    EXPECT_FALSE(fs::exists(folder / "0.png"));
    EXPECT_FALSE(fs::exists(folder / "1.png"));
    EXPECT_TRUE(fs::exists(folder / "2.png"));
    EXPECT_TRUE(fs::exists(folder / "129.png"));
}

TEST(BrowserImages, ThumbnailsFitTheSize) {
    auto png = png_of(40, 400);
    auto bytes = std::span(reinterpret_cast<std::uint8_t const*>(png.data()), png.size());
    // The taller side decides: 100 / 400 is 0.25, so 40 × 400 becomes 10 × 100.
    auto small = decode_icon_thumbnail(bytes, 100, 4096, std::uint64_t{64} << 20);
    ASSERT_TRUE(small);
    auto picture = *ui::image::decode({reinterpret_cast<std::uint8_t const*>(small->data()), small->size()}, 0);
    EXPECT_EQ(picture.width, 10u);
    EXPECT_EQ(picture.height, 100u);
    EXPECT_EQ(picture.rgba[0], 200) << "one colour stays that colour";
    // The picture is 400 pixels high, so a limit of 399 is the largest that must still refuse it.
    EXPECT_FALSE(decode_icon_thumbnail(bytes, 100, 399, std::uint64_t{64} << 20)) << "a side over the limit is refused";
    // 40 × 400 pixels take 64,000 bytes once decoded.
    EXPECT_FALSE(decode_icon_thumbnail(bytes, 100, 4096, 63'999)) << "a picture over the memory limit is refused";
    // The memory limit is inclusive: a picture that needs exactly as much as allowed is decoded.
    EXPECT_TRUE(decode_icon_thumbnail(bytes, 100, 4096, 64'000));
}

}  // namespace
}  // namespace varneth::mod_images
