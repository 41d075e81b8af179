/*
 * Feeds JSON literals to the parsing and naming functions and checks the records that come out,
 * then runs the snapshot path against a fake code host with a cache in a temporary directory. The
 * parsing tests need no requests, because they pass the JSON and a fixed host description
 * directly. The snapshot test counts on the order of its steps, as it first checks that nothing
 * has been requested.
 */
#include "game/release_selection/release_selection.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "game/releases/code_host.hpp"
#include "support/fake_code_host.hpp"
#include "game/code_host_cache/github_cache.hpp"
#include "support/temp_root.hpp"

namespace varneth::release_selection {
namespace {

using Json = nlohmann::ordered_json;

releases::CodeHost const k_host{"https://api.test", "https://web.test", "https://raw.test", {}};

// Expected addresses come from the same host method the parser uses, so the tests check which tag
// and archive name were passed and not the form of the address.
std::string url_of(std::string_view tag, std::string_view asset) {
    return k_host.release_download_url(tag, asset);
}

std::vector<std::string> tags_of(std::vector<ReleaseRecord> const& records) {
    std::vector<std::string> tags;
    for (auto const& record : records) {
        tags.push_back(record.tag);
    }
    return tags;
}

TEST(ReleaseSelection, ReleasesAreReadLenientlyAndSortedNewestFirst) {
    // Wrong types are mixed in on purpose: a "draft" of "yes" keeps the release and a "prerelease"
    // of "true" reads as false. Of the four archives with the right name, the first three have a
    // fractional, a negative and a missing size, so the one of 4096 bytes is taken.
    Json list = Json::parse(R"([
        {"tag_name": "v2026.1.2", "draft": true, "name": "drafted"},
        {"tag_name": "v2026.1.1", "draft": "yes", "name": "kept", "prerelease": "true",
         "body": "line one\r\nline two\r\n", "published_at": "2026-10-12T08:30:00Z",
         "assets": [{"name": "varneth-linux-x86_64.tar.gz", "size": 12.5},
                    {"name": "varneth-linux-x86_64.tar.gz", "size": -1},
                    {"name": "varneth-linux-x86_64.tar.gz"},
                    {"name": "varneth-linux-x86_64.tar.gz", "size": 4096}]},
        {"tag_name": "v2026.3.1", "name": 5, "published_at": "2026-10-12", "prerelease": true},
        {"tag_name": "launcher@0.2.108"},
        {"tag_name": "v2026.3.1", "name": "second of equal tags"}
    ])");
    auto records = game_releases(list, k_host);
    EXPECT_EQ(tags_of(records), (std::vector<std::string>{"v2026.3.1", "v2026.3.1", "v2026.1.1"}));
    ASSERT_EQ(records.size(), 3u);

    // Equal tags: the one that is no prerelease first.
    EXPECT_EQ(records[0].title, "second of equal tags");
    // The title in the JSON is the number 5, which reads as empty text.
    EXPECT_EQ(records[1].title, "");
    EXPECT_EQ(records[1].date, "2026-10-12");
    // The publication value ends after the date, so it is too short to hold a time.
    EXPECT_EQ(records[1].time, "");
    EXPECT_TRUE(records[1].prerelease);

    ReleaseRecord const& kept = records[2];
    EXPECT_EQ(kept.title, "kept");
    EXPECT_EQ(kept.notes, "line one\nline two\n");
    EXPECT_EQ(kept.date, "2026-10-12");
    EXPECT_EQ(kept.time, "08:30");
    EXPECT_FALSE(kept.prerelease);
    ASSERT_TRUE(kept.asset);
    EXPECT_EQ(*kept.asset, (ReleaseAsset{url_of("v2026.1.1", "varneth-linux-x86_64.tar.gz"), 4096}));
    // "v2026.1.1" is a plain release, and `game_releases` sets `source_tag` only when it relabels
    // a Nightly.
    EXPECT_FALSE(kept.source_tag);

    EXPECT_TRUE(game_releases(Json::object(), k_host).empty());
}

TEST(ReleaseSelection, NightliesAreListedUnderTheirDatedLabels) {
    // The first two releases share a title and so end up with the same label. The third has no
    // date in its title and has to take its publication date.
    Json list = Json::parse(R"([
        {"tag_name": "nightly-2026-10-12", "name": "Nightly 2026-10-12 · 1a2b3c4"},
        {"tag_name": "nightly", "name": "Nightly 2026-10-12 · 1a2b3c4"},
        {"tag_name": "nightly-old", "name": "Nightly build", "published_at": "2026-09-01T00:00:00Z"},
        {"tag_name": "v2026.10.1"}
    ])");
    auto records = game_releases(list, k_host);
    ASSERT_EQ(records.size(), 4u);
    // "nightly" stood second in the input but comes first here: the labels are equal, and it is
    // the one whose prerelease flag is off.
    EXPECT_EQ(records[0].tag, "nightly-2026-10-12-1a2b3c4");
    EXPECT_EQ(records[0].source_tag, "nightly");
    EXPECT_FALSE(records[0].prerelease);
    EXPECT_EQ(records[1].tag, "nightly-2026-10-12-1a2b3c4");
    EXPECT_EQ(records[1].source_tag, "nightly-2026-10-12");
    EXPECT_TRUE(records[1].prerelease);
    EXPECT_EQ(records[2].tag, "nightly-2026-09-01");
    EXPECT_EQ(records[3].tag, "v2026.10.1");

    // This search succeeds through `source_tag`, since no record is called "nightly" any more; the
    // next one succeeds through the local label.
    EXPECT_EQ(find_release_by_name(records, "nightly"), &records[0]);
    EXPECT_EQ(find_release_by_name(records, "nightly-2026-09-01"), &records[2]);
    EXPECT_EQ(find_release_by_name(records, "v9"), nullptr);
}

TEST(ReleaseSelection, TagKindsAndDatedBuildTags) {
    struct Case {
        std::string tag;
        versions::ReleaseKind kind;
        bool dated;
    };
    // The commit part is tested at its limits: 7 and 40 lowercase hex digits pass, while 6, 41 and
    // capitals don't. A tag can have a kind without being dated, as "snapshot-x" shows, and
    // "nightlyX" isn't even a Nightly.
    std::vector<Case> cases = {
        {"nightly", versions::ReleaseKind::Nightly, false},
        {"nightlyX", versions::ReleaseKind::Stable, false},
        {"v2026.10.12", versions::ReleaseKind::Stable, false},
        {"snapshot-x", versions::ReleaseKind::Snapshot, false},
        {"snapshot-2026-10-12-1a2b3c4", versions::ReleaseKind::Snapshot, true},
        {"snapshot-2026-10-12-1A2B3C4", versions::ReleaseKind::Snapshot, false},
        {"snapshot-2026-10-12-1a2b3c", versions::ReleaseKind::Snapshot, false},
        {"snapshot-2026-10-12", versions::ReleaseKind::Snapshot, false},
        {"nightly-2026-10-12-" + std::string(40, 'f'), versions::ReleaseKind::Nightly, true},
        {"nightly-2026-10-12-" + std::string(41, 'f'), versions::ReleaseKind::Nightly, false},
    };
    for (Case const& c : cases) {
        // Adds the tag to a failure message, which otherwise wouldn't tell which case of the loop
        // failed.
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(versions::release_channel_of_tag(c.tag), c.kind);
        EXPECT_EQ(versions::is_dated_build_tag(c.kind, c.tag), c.dated);
    }
    EXPECT_EQ(dated_tag_from_title(versions::ReleaseKind::Nightly, "Nightly 2026-10-12 · 1a2b3c4"), "nightly-2026-10-12-1a2b3c4");
    EXPECT_EQ(dated_tag_from_title(versions::ReleaseKind::Snapshot, "Snapshot 2026-10-12 · 1a2b3c4"),
              "snapshot-2026-10-12-1a2b3c4");
    // The word in the title must fit the kind asked for, so a Nightly title names no snapshot.
    EXPECT_EQ(dated_tag_from_title(versions::ReleaseKind::Snapshot, "Nightly 2026-10-12 · 1a2b3c4"), std::nullopt);
    EXPECT_EQ(dated_tag_from_title(versions::ReleaseKind::Nightly, "Nightly 2026-10-12 · 1A2B3C4"), std::nullopt);
    EXPECT_TRUE(is_listed_game_tag("v1"));
    EXPECT_FALSE(is_listed_game_tag("vx"));
}

TEST(ReleaseSelection, ArchiveNamesPerSystem) {
    // Setting 2 asks for arm64 but has no effect outside Windows.
    EXPECT_EQ(expected_asset_names("linux", "x86_64", std::nullopt, 2)->preferred, "varneth-linux-x86_64.tar.gz");
    EXPECT_EQ(expected_asset_names("linux", "x86_64", std::nullopt, 2)->fallback, std::nullopt);
    // The processor passed is x86_64 while the machine is aarch64, so setting 2 switches to the
    // arm64 archive and keeps the x64 one as the fallback.
    auto arm = expected_asset_names("windows", "x86_64", "aarch64", 2);
    EXPECT_EQ(arm->preferred, "varneth-windows-arm64.zip");
    EXPECT_EQ(arm->fallback, "varneth-windows-x64.zip");
    // Setting 1 works the other way and picks the x64 archive although both processor values are
    // aarch64.
    EXPECT_EQ(expected_asset_names("windows", "aarch64", "aarch64", 1)->preferred, "varneth-windows-x64.zip");
    EXPECT_FALSE(expected_asset_names("linux", "aarch64", std::nullopt, 0));
    EXPECT_EQ(release_assets_for("macos", "aarch64")->launcher, "varneth-launcher-macos-arm64.zip");
}

TEST(ReleaseSelection, SnapshotRecordsComeFromTheCachedFetch) {
    testing::TempRoot root;
    test::FakeCodeHost api;
    // Only this one tag gets a reply, so a request for another well-formed tag counts as not
    // found.
    api.reply("/repos/varneth-labs/varneth/releases/tags/snapshot-2026-10-12-1a2b3c4",
              R"({"tag_name": "snapshot-2026-10-12-1a2b3c4", "name": "Snapshot",
            "assets": [{"name": "varneth-linux-x86_64.tar.gz", "size": 10}]})");
    code_host_cache::GithubCache cache = api.cache(root.path() / "cache");

    auto none = snapshot_release(cache, "v2026.10.12", 0);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    // Has to stay ahead of the lookups below that do send requests; it shows that a tag of another
    // kind is settled without asking the host.
    EXPECT_TRUE(api.seen().empty());

    auto malformed = snapshot_release(cache, "snapshot-2026-10-12", 0);
    ASSERT_FALSE(malformed);
    EXPECT_EQ(malformed.error(), "snapshot-2026-10-12 is not a snapshot's snapshot-<date>-<commit>.");

    // The date differs by one day from the prepared reply, so the tag passes the format check and
    // the error comes from the host's answer.
    auto missing = snapshot_release(cache, "snapshot-2026-10-13-1a2b3c4", 0);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No Varneth snapshot is tagged snapshot-2026-10-13-1a2b3c4.");

    auto found = snapshot_release(cache, "snapshot-2026-10-12-1a2b3c4", 0);
    ASSERT_TRUE(found) << found.error();
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ((*found)[0].source_tag, "snapshot-2026-10-12-1a2b3c4");
    ASSERT_TRUE((*found)[0].asset);
    EXPECT_EQ((*found)[0].asset->size, 10u);
}

TEST(TaggedReleaseAsset, ExactTagWithAnAssetOnly) {
    ReleaseAsset asset{"https://host/a", 7};
    ReleaseRecord with_asset;
    with_asset.tag = "v1.2";
    with_asset.asset = asset;
    // Copied before the asset is removed, so the two records differ in nothing else.
    ReleaseRecord without = with_asset;
    without.asset.reset();
    EXPECT_EQ(tagged_release_asset("v1.2", with_asset), asset);
    EXPECT_EQ(tagged_release_asset("V1.2", with_asset), std::nullopt);
    // A matching tag without an asset gives the same empty result as a wrong tag, so the caller
    // can't tell the two apart.
    EXPECT_EQ(tagged_release_asset("v1.2", without), std::nullopt);
}

}  // namespace
}  // namespace varneth::release_selection
