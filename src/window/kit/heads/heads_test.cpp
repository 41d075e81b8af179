// Player heads: the default skin of a UUID, the face of a skin, and an account's head
// against loopback profile and texture services.
#include "window/kit/heads/heads.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>
#include <utime.h>

#include <atomic>
#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_root.hpp"
#include "ui/image/picture.hpp"

namespace varneth::heads {
namespace {

using testing::TempRoot;

// A skin whose face is `face` and whose hat area is `hat`, as PNG bytes.
std::string skin_png(std::uint32_t width, std::uint32_t height, std::array<std::uint8_t, 4> face,
                     std::array<std::uint8_t, 4> hat, std::array<std::uint8_t, 4> rest = {0, 0, 0, 255}) {
    // Paints the two 8 × 8 areas skin_head reads, in one colour each, and fills everything else
    // with `rest`. At width 32 the hat columns 40 to 47 do not exist, so only the face is drawn.
    ui::ImageData picture{0, width, height, std::vector<std::uint8_t>(width * height * 4)};
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            auto colour = rest;
            if (y >= 8 && y < 16 && x >= 8 && x < 16) colour = face;
            if (y >= 8 && y < 16 && x >= 40 && x < 48) colour = hat;
            std::copy(colour.begin(), colour.end(), &picture.rgba[(y * width + x) * 4]);
        }
    }
    return ui::image::encode_png(picture).value();
}

std::array<std::uint8_t, 4> first_pixel(Head const& head) {
    // One pixel is enough to tell which source won, because the test skins have a uniform face and
    // hat.
    return {head[0], head[1], head[2], head[3]};
}

TEST(Heads, DefaultSkinOfAUuid) {
    auto zero = default_skin("/client", "00000000-0000-0000-0000-000000000000");
    ASSERT_TRUE(zero);
    EXPECT_EQ(zero->file, "/client/assets/minecraft/textures/entity/player/slim/alex.png");
    EXPECT_TRUE(zero->slim);
    // All-zero halves xor to 0, which is index 0, "slim/alex". The hyphenated form above reaches
    // the same skin because hyphens are dropped before counting digits.
    EXPECT_EQ(default_skin_index(std::string(32, '0')), 0);
    // The hash of this UUID is negative: still an index from 0 to 17.
    auto negative = default_skin_index("ffffffff00000000000000000000000f");
    ASSERT_TRUE(negative);
    EXPECT_GE(*negative, 0);
    EXPECT_LT(*negative, 18);
    // The halves xor to ffffffff0000000f; folding ffffffff with 0000000f gives fffffff0, which is
    // -16 as a signed number. -16 % 18 stays -16, and adding 18 gives 2.
    EXPECT_EQ(*negative, 2);  // hash -16, rounded towards minus infinity
    // The third text has the right length but ends in "g", and the last is hexadecimal but too
    // short, so the length and digit checks are each tested alone.
    for (auto bad : {"", "xyz", "0000000000000000000000000000000g", "000"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(default_skin_index(bad));
    }
}

TEST(Heads, FaceWithItsHat) {
    // The hat's alpha of 100 is neither 0 nor 255: expecting it back unchanged proves that the hat
    // is copied, not blended or made opaque.
    std::array<std::uint8_t, 4> face{10, 20, 30, 255}, hat{200, 100, 50, 100}, clear{1, 2, 3, 0};
    struct Case {
        std::string name;
        std::string png;
        // No value means that skin_head must give no head at all.
        std::optional<std::array<std::uint8_t, 4>> pixel;
    };
    auto legacy_with_hole = [&] {
        // Starts fully opaque, so without a hole the legacy rule would drop the hat.
        ui::ImageData picture{0, 64, 32, std::vector<std::uint8_t>(64 * 32 * 4, 255)};
        for (std::uint32_t y = 8; y < 16; ++y)
            for (std::uint32_t x = 40; x < 48; ++x) std::copy(hat.begin(), hat.end(), &picture.rgba[(y * 64 + x) * 4]);
        // Sets the alpha of pixel (63, 0), byte 255, to 10. That is under the limit of 128 and
        // lies outside the hat area, which shows that the whole right half is examined.
        picture.rgba[(0 * 64 + 63) * 4 + 3] = 10;
        return ui::image::encode_png(picture).value();
    }();
    for (auto const& c : std::vector<Case>{
             {"hat over face", skin_png(64, 64, face, hat), hat},
             {"clear hat", skin_png(64, 64, face, clear), std::array<std::uint8_t, 4>{10, 20, 30, 255}},
             {"opaque legacy", skin_png(64, 32, face, {9, 9, 9, 255}, {0, 0, 0, 255}),
              std::array<std::uint8_t, 4>{10, 20, 30, 255}},
             {"legacy with a hole", legacy_with_hole, hat},
             {"too small", skin_png(32, 32, face, hat), std::nullopt},
             {"not an image", "nothing", std::nullopt},
         }) {
        SCOPED_TRACE(c.name);
        auto head = skin_head(c.png);
        // Has to be an ASSERT: the expected pixel is dereferenced below whenever a head exists.
        ASSERT_EQ(head.has_value(), c.pixel.has_value());
        if (head) {
            EXPECT_EQ(first_pixel(*head), *c.pixel);
        }
    }
}

// Loopback profile and texture services and a client folder with the default skins.
struct Services {
    // Must stay the first member, since the initialisers of `cache` and `client` call root.path()
    // and members are initialised in declaration order.
    TempRoot root;
    std::unique_ptr<testing::LoopbackServer> session = testing::LoopbackServer::https();
    std::unique_ptr<testing::LoopbackServer> textures = testing::LoopbackServer::https();
    // Atomic because httplib runs the handlers on its own threads while the test reads the counts.
    std::atomic<int> profile_requests{0};
    std::atomic<int> texture_requests{0};
    std::string skin_url;
    // All zeros hashes to index 0, "slim/alex", the only default skin file the constructor writes.
    // Another UUID would need its own file for the fallback to find a head.
    std::string uuid = std::string(32, '0');
    fs::path cache = root.path() / "profile-heads";
    fs::path client = root.path() / "client";

    Services() {
        testing::trust_test_ca(root.env());
        // The default skin is 1, 1, 1 and the served one 7, 7, 7, each with a clear hat, so the
        // first pixel names the source.
        root.write("client/assets/minecraft/textures/entity/player/slim/alex.png",
                   skin_png(64, 64, {1, 1, 1, 255}, {0, 0, 0, 0}));
        // Given as http although the server speaks https: the download can succeed only if the
        // address is rewritten to the service's own. The port has to match too, as it is part of
        // the compared authority.
        skin_url = "http://127.0.0.1:" + std::to_string(textures->port()) + "/texture/abc123";
        // The handlers capture `this`, so they read `skin_url` at the time of the request.
        session->server().Get("/session/minecraft/profile/" + uuid, [this](httplib::Request const&, httplib::Response& reply) {
            ++profile_requests;
            nlohmann::json textures_doc = {{"textures", {{"SKIN", {{"url", skin_url}}}}}};
            auto text = textures_doc.dump();
            std::string encoded;
            static constexpr char k_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
            for (std::size_t i = 0; i < text.size(); i += 3) {
                // Base64 by hand: three bytes make 24 bits, cut into four groups of six. The
                // document starts with {"t, bytes 7b 22 74, which give 30, 50, 9 and 52, or
                // "eyJ0".
                std::uint32_t chunk = static_cast<std::uint8_t>(text[i]) << 16;
                if (i + 1 < text.size()) chunk |= static_cast<std::uint8_t>(text[i + 1]) << 8;
                if (i + 2 < text.size()) chunk |= static_cast<std::uint8_t>(text[i + 2]);
                encoded += k_alphabet[(chunk >> 18) & 63];
                encoded += k_alphabet[(chunk >> 12) & 63];
                // A last group of one byte ends in "==", and one of two bytes in a single "=".
                encoded += i + 1 < text.size() ? k_alphabet[(chunk >> 6) & 63] : '=';
                encoded += i + 2 < text.size() ? k_alphabet[chunk & 63] : '=';
            }
            // The extra braces make "properties" an array holding one object, the shape
            // profile_skin_url requires.
            nlohmann::json profile = {{"id", uuid}, {"properties", {{{"name", "textures"}, {"value", encoded}}}}};
            reply.set_content(profile.dump(), "application/json");
        });
        textures->server().Get("/texture/abc123", [this](httplib::Request const&, httplib::Response& reply) {
            ++texture_requests;
            reply.set_content(skin_png(64, 64, {7, 7, 7, 255}, {0, 0, 0, 0}), "image/png");
        });
    }

    HeadServices services() const { return {session->base_url(), textures->base_url()}; }
};

TEST(Heads, AccountHeadFromTheProfileOverHttps) {
    Services s;
    auto picture = account_head(s.uuid, std::nullopt, s.cache, s.client, s.services());
    ASSERT_TRUE(picture.head);
    EXPECT_FALSE(picture.download_failed);
    EXPECT_EQ(first_pixel(*picture.head), (std::array<std::uint8_t, 4>{7, 7, 7, 255}));
    // The file keeps the http address as the profile gave it, not the https one used for the
    // download; the image's file name is derived from this same text.
    EXPECT_EQ(base::read_whole_file(s.cache / (s.uuid + ".skin-url")).value(), s.skin_url);
    EXPECT_EQ(s.profile_requests, 1);
    EXPECT_EQ(s.texture_requests, 1);

    // Cached: nothing is asked again within a day.
    account_head(s.uuid, std::nullopt, s.cache, s.client, s.services());
    // Both counts stay at 1: the address file is fresh, and the image is found under the SHA-1 of
    // that address.
    EXPECT_EQ(s.profile_requests, 1);
    EXPECT_EQ(s.texture_requests, 1);

    // An address a day old is asked again.
    auto url_file = s.cache / (s.uuid + ".skin-url");
    struct utimbuf old {};
    // One second past the 86,400 of a day. utime sets the modification time, which is what the age
    // check reads.
    old.actime = old.modtime = ::time(nullptr) - 86'401;
    ASSERT_EQ(::utime(url_file.c_str(), &old), 0);
    account_head(s.uuid, std::nullopt, s.cache, s.client, s.services());
    // Asking again also rewrites the address file, making it fresh once more.
    EXPECT_EQ(s.profile_requests, 2);

    // A fresh empty address: no skin of its own, nothing downloaded.
    ASSERT_TRUE(base::write_file_atomic(url_file, "").has_value());
    auto none = account_head(s.uuid, std::nullopt, s.cache, s.client, s.services());
    // The empty file counts as an answer, so the default skin is used and the profile count below
    // stays at 2.
    EXPECT_EQ(first_pixel(none.head.value()), (std::array<std::uint8_t, 4>{1, 1, 1, 255}));
    EXPECT_FALSE(none.download_failed);
    EXPECT_EQ(s.profile_requests, 2);

    // An address on another host, or with a tail that is not hexadecimal: the default.
    for (auto const& url : {std::string("https://evil.example/texture/abc123"),
                            "http://127.0.0.1:" + std::to_string(s.textures->port()) + "/texture/abc123/../x"}) {
        SCOPED_TRACE(url);
        // Passing the address as the known skin leaves out the profile, so the address check alone
        // decides. The first address fails on its host, the second on the characters after
        // "abc123".
        auto other = account_head(s.uuid, url, s.cache, s.client, s.services());
        EXPECT_EQ(first_pixel(other.head.value()), (std::array<std::uint8_t, 4>{1, 1, 1, 255}));
    }
}

TEST(Heads, NetworkDownGivesTheDefaultHead) {
    Services s;
    // Nothing is expected to listen on this port, so the connection fails. The new Services starts
    // with an empty cache folder, which leaves no cached answer to hide that.
    HeadServices down{"https://127.0.0.1:9", "https://127.0.0.1:9"};
    auto picture = account_head(s.uuid, std::nullopt, s.cache, s.client, down);
    ASSERT_TRUE(picture.head);
    EXPECT_EQ(first_pixel(*picture.head), (std::array<std::uint8_t, 4>{1, 1, 1, 255}));
    // The default head and the failure are reported together, so a caller can show the one and
    // still try again later.
    EXPECT_TRUE(picture.download_failed);
    // Hyphens: no profile is asked for.
    auto hyphens = account_head("00000000-0000-0000-0000-000000000000", std::nullopt, s.cache, s.client, down);
    // With hyphens the text is 36 characters long and fails the 32-digit test, so no download is
    // tried and the flag keeps its initial false. The default skin still works, as its index
    // ignores hyphens.
    EXPECT_FALSE(hyphens.download_failed);
    EXPECT_TRUE(hyphens.head);
}

}  // namespace
}  // namespace varneth::heads
