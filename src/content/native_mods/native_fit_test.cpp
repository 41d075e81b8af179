// Which build a native build rests on, the revision of the played Varneth, and the fit
// line a native mod's description shows.
#include "content/native_mods/native_fit.hpp"

#include <gtest/gtest.h>

#include "game/versions/installed_versions.hpp"
#include "base/files.hpp"
#include "services/data_location/paths.hpp"
#include "support/temp_root.hpp"

namespace varneth::native_mods {
namespace {

namespace fs = std::filesystem;

void write_native_build(std::string const& id, std::string const& base, std::string const& commit) {
    auto folder = versions::versions_dir() / id;
    ASSERT_TRUE(base::create_folders(folder).has_value());
    ASSERT_TRUE(base::write_file_atomic(folder / "native-mods.json",
                                        R"({"base":")" + base + R"(","varneth":")" + commit +
                                            R"(","target":"client","left_out":[]})")
                    .has_value());
}

TEST(NativeBuildFor, GivenVersionElseFirstReleaseOrNightly) {
    testing::TempRoot root;
    auto imported = versions::versions_dir() / "imported-2026-03-01-abc1234";
    ASSERT_TRUE(base::create_folders(imported).has_value());
    ASSERT_TRUE(base::write_file_atomic(imported / "imported.json", R"({"base":"v0.4.0","file":"b.zip"})").has_value());
    std::vector<std::string> installed{"native-1234567-000000000000", "v", "vx", "v0.4.0", "nightly-"};
    struct Case {
        std::optional<std::string> version;
        IgnoreGiven ignore;
        std::optional<std::string> result;
    } cases[] = {{"native-1234567-000000000000", IgnoreGiven::No, "native-1234567-000000000000"},
                 {"imported-2026-03-01-abc1234", IgnoreGiven::No, "v0.4.0"},
                 {"v9.9.9", IgnoreGiven::No, "v0.4.0"},
                 {"native-1234567-000000000000", IgnoreGiven::Yes, "v0.4.0"},
                 {std::nullopt, IgnoreGiven::No, "v0.4.0"}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.version.value_or("(none)"));
        EXPECT_EQ(native_build_for(c.version, installed, c.ignore), c.result);
    }
    std::vector<std::string> nightly_only{"v", "vx", "nightly-"};
    EXPECT_EQ(first_release_name(nightly_only), "nightly-");
    EXPECT_EQ(first_release_name(std::vector<std::string>{"developer-x", "native-"}), std::nullopt);
}

TEST(NativeFit, LineFromThePlayedRevision) {
    testing::TempRoot root;
    detail::forget_revisions();
    std::string commit(40, 'a');
    std::string other(40, 'b');
    write_native_build("native-aaaaaaa-000000000000", "v0.5.0", commit);
    int listings = 0;
    auto now = std::chrono::steady_clock::time_point{};
    RevisionSources sources{.installed_versions =
                                [&] {
                                    ++listings;
                                    return std::vector<std::string>{"v0.5.0"};
                                },
                            .now = [&] { return now; }};

    EXPECT_EQ(version_source_revision("native-aaaaaaa-000000000000"), commit);
    EXPECT_FALSE(version_source_revision("v0.5.0").has_value());

    struct Case {
        std::optional<std::string> played;
        std::string pin;
        std::optional<std::string> line;
    } cases[] = {
        {std::nullopt, commit, std::nullopt},
        {"native-aaaaaaa-000000000000", commit, "Made for the Varneth you play"},
        {"native-aaaaaaa-000000000000", other,
         "Made for another Varneth version, not the Varneth you play. Building checks whether it fits your game: it "
         "does when nothing it uses changed."},
        {"v0.5.0", commit, std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.played.value_or("(java)"));
        EXPECT_EQ(native_fit_line(c.played, c.pin, sources), c.line);
    }

    // The release's revision isn't found; within 60 seconds nothing is read again.
    EXPECT_EQ(listings, 1);
    now += std::chrono::seconds(59);
    EXPECT_EQ(played_game_revision("v0.5.0", sources), std::nullopt);
    EXPECT_EQ(listings, 1);
    now += std::chrono::seconds(1);
    EXPECT_EQ(played_game_revision("v0.5.0", sources), std::nullopt);
    EXPECT_EQ(listings, 2);
}

TEST(NativeFit, NamesThePlayedBuildWhenItsSdkDescriptionIsCached) {
    testing::TempRoot root;
    detail::forget_revisions();
    std::string commit(40, 'a');
    write_native_build("native-aaaaaaa-000000000000", "v0.5.0", commit);
    auto now = std::chrono::steady_clock::time_point{};
    RevisionSources sources{.installed_versions = [] { return std::vector<std::string>{}; },
                            .now = [&] { return now; }};
    auto description = [](std::string const& build_commit, std::string const& nightly) {
        return R"({"schema": 1, "build": {"commit": ")" + build_commit +
               R"(", "game": "1.21", "date": "2026-03-01", "nightly": )" + nightly + "}}";
    };
    std::string const shorter = "Made for another Varneth version, not the Varneth you play. Building checks whether "
                                "it fits your game: it does when nothing it uses changed.";
    struct Case {
        std::string name;
        std::optional<std::string> cached;  // the played revision's sdk.json, none when not cached
        std::string line;
    } cases[] = {
        {"not cached", std::nullopt, shorter},
        {"a Nightly", description(commit, R"("nightly-2026-03-01-aaaaaaa")"),
         "Made for another Varneth version; you play the Mar 1 update. Building checks whether it fits your "
         "game: it does when nothing it uses changed."},
        // A description that names no version leaves the played build unnamed.
        {"a release", description(commit, "null"), shorter},
        {"another build's", description(std::string(40, 'c'), "null"), shorter},
        {"unreadable", std::string("{"), shorter},
    };
    auto path = data_location::launcher_home() / "native/sdk" / commit / "sdk.json";
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        fs::remove(path, ignored);
        if (c.cached) {
            ASSERT_TRUE(base::create_folders(path.parent_path()).has_value());
            ASSERT_TRUE(base::write_file_atomic(path, *c.cached).has_value());
        }
        EXPECT_EQ(native_fit_line("native-aaaaaaa-000000000000", std::string(40, 'b'), sources), c.line);
    }
}

}  // namespace
}  // namespace varneth::native_mods
