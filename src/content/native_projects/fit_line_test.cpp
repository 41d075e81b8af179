// The revision of the Varneth an instance plays, kept per process, and the fit line a
// native mod's description shows.
#include "content/native_projects/fit_line.hpp"

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "game/versions/installed_versions.hpp"
#include "game/versions/release_cache.hpp"
#include "services/data_location/paths.hpp"
#include "support/temp_root.hpp"

namespace varneth::native_projects {
namespace {

void install_version(std::string const& id, std::string const& record = {}) {
    auto folder = versions::versions_dir() / id;
    ASSERT_TRUE(base::create_folders(folder));
    ASSERT_TRUE(base::write_file_atomic(folder / ".installed", ""));
    if (!record.empty()) {
        ASSERT_TRUE(base::write_file_atomic(folder / "native-mods.json", record));
    }
}

instances::Instance playing(std::string version) {
    instances::Instance instance;
    instance.id = "varneth";
    instance.name = "Varneth";
    instance.version = std::move(version);
    return instance;
}

TEST(NativeFitLine, FromThePlayedRevision) {
    testing::TempRoot root;
    detail::forget_revisions();
    std::string const commit(40, 'a');
    install_version("native-aaaaaaa-000000000000",
                    R"({"base":"v0.5.0","varneth":")" + commit + R"(","target":"client","left_out":[]})");
    install_version("v0.5.0");
    int listings = 0;
    auto now = std::chrono::steady_clock::time_point{};
    RevisionSources sources{.installed_versions =
                                [&] {
                                    ++listings;
                                    return versions::installed_versions();
                                },
                            .now = [&] { return now; }};
    auto java = playing("v0.5.0");
    java.java = instances::JavaGame{};
    struct Case {
        char const* what;
        instances::Instance instance;
        std::string pin;
        std::optional<std::string> line;
    } const cases[] = {
        {"a Java instance", java, commit, std::nullopt},
        {"a version not installed", playing("v0.9.0"), commit, std::nullopt},
        {"the native build's own revision", playing("native-aaaaaaa-000000000000"), commit,
         "Made for the Varneth you play"},
        {"another revision", playing("native-aaaaaaa-000000000000"), std::string(40, 'b'),
         "Made for another Varneth version, not the Varneth you play. Building checks whether it fits your game: it "
         "does when nothing it uses changed."},
        {"a release whose revision isn't known", playing("v0.5.0"), commit, std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(native_fit_line(c.instance, c.pin, sources), c.line);
    }
    // A native build's revision is its record's: the version list is never read for it.
    EXPECT_EQ(listings, 1);

    // The release's revision wasn't found: within 60 seconds nothing is read again, even
    // once the SDK cache knows it; after that it is found and kept.
    auto kept = data_location::launcher_home() / "native/sdk/versions/v0.5.0";
    ASSERT_TRUE(base::create_folders(kept.parent_path()));
    ASSERT_TRUE(base::write_file_atomic(kept, commit + "\n"));
    now += std::chrono::seconds(59);
    EXPECT_EQ(played_game_revision(playing("v0.5.0"), sources), std::nullopt);
    EXPECT_EQ(listings, 1);
    now += std::chrono::seconds(1);
    EXPECT_EQ(played_game_revision(playing("v0.5.0"), sources), commit);
    EXPECT_EQ(listings, 2);
    ASSERT_TRUE(base::write_file_atomic(kept, std::string(40, 'c') + "\n"));
    now += std::chrono::hours(1);
    EXPECT_EQ(played_game_revision(playing("v0.5.0"), sources), commit);
    EXPECT_EQ(listings, 2);

    // Once a Nightly of the played revision is installed, the line names the played build.
    versions::detail::reset_release_cache();
    install_version("nightly-2026-10-15-aaaaaaa");
    EXPECT_EQ(native_fit_line(playing("native-aaaaaaa-000000000000"), std::string(40, 'b'), sources),
              "Made for another Varneth version; you play the Oct 15 update. Building checks whether it fits your "
              "game: it does when nothing it uses changed.");
}

}  // namespace
}  // namespace varneth::native_projects
