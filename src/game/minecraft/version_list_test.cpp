/*
 * Checks fetching, the fallback copy and the lookup in one sequence with two fake fetchers, one
 * that serves a fixed list and one that fails. The order matters: the failing fetch has to run
 * before the copy exists, and again after the good fetch has written it.
 */
#include <gtest/gtest.h>

#include "base/files.hpp"
#include "game/minecraft/version_list.hpp"
#include "support/temp_root.hpp"

namespace varneth::minecraft {
namespace {

// The entries carry no url, which is why the expected entry further down has an empty one.
constexpr char const* k_list = R"({"latest":{"release":"1.21","snapshot":"24w14a"},"versions":[
    {"id":"24w14a","type":"snapshot","releaseTime":"t1","sha1":"s1"},
    {"id":"1.21","type":"release","releaseTime":"t2","sha1":"s2"},
    {"id":"b1.7.3","type":"old_beta","releaseTime":"t3","sha1":"s3"}]})";

TEST(MinecraftVersions, FetchKeepsACopyThatServesOffline) {
    testing::TempRoot temp;
    fs::path game = temp.path() / "minecraft";
    std::vector<std::string> urls;
    auto online = [&](std::string const& url) -> Result<std::string> {
        urls.push_back(url);
        return std::string(k_list);
    };
    auto offline = [](std::string const&) -> Result<std::string> { return fail("connection refused"); };

    // Nothing has been written to `game` yet, so the fetcher's own reason comes through.
    EXPECT_EQ(fetch_minecraft_versions_from("https://127.0.0.1:9", offline, game).error(),
              "Mojang's version list could not be fetched: connection refused");
    auto list = fetch_minecraft_versions_from("https://127.0.0.1:9", online, game).value();
    EXPECT_EQ(urls, (std::vector<std::string>{"https://127.0.0.1:9/mc/game/version_manifest_v2.json"}));
    ASSERT_EQ(list.versions.size(), 3u);
    EXPECT_EQ(list.versions[2], (MinecraftVersion{"b1.7.3", VersionKind::OldBeta, "", "s3", "t3"}));
    // Same folder, failing fetcher: these versions can come from the stored copy alone.
    auto kept = fetch_minecraft_versions_from("https://127.0.0.1:9", offline, game).value();
    EXPECT_EQ(kept.versions, list.versions);

    struct Case {
        char const* request;
        char const* id;
    };
    // Covers both aliases and a plain id, which is looked up unchanged.
    for (Case c : {Case{"latest", "1.21"}, Case{"latest-snapshot", "24w14a"}, Case{"b1.7.3", "b1.7.3"}}) {
        SCOPED_TRACE(c.request);
        EXPECT_EQ(resolve_minecraft_version(list, c.request)->id, c.id);
    }
    EXPECT_EQ(resolve_minecraft_version(list, "9.9").error(), "Mojang's version list has no Minecraft 9.9");
}

}  // namespace
}  // namespace varneth::minecraft
