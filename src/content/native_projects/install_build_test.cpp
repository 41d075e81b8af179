// Installing a build over an older one of the same name: the new one replaces it
// whole, and a build cancelled before the move leaves the old one as it was.
#include "content/native_projects/install_build.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/digest.hpp"
#include "base/files.hpp"
#include "content/native_mods/build_state.hpp"
#include "content/native_mods/native_folders.hpp"
#include "content/native_mods/build_log.hpp"
#include "game/leases/publication_gate.hpp"
#include "game/versions/installed_versions.hpp"
#include "support/temp_root.hpp"

namespace varneth::native_projects {
namespace {

namespace fs = std::filesystem;

TEST(InstallNativeBuild, ReplacesWholeOrLeavesTheOldBuild) {
    testing::TempRoot root;
    root.write(versions::version_dir("v0.5.0") / "game.txt", "base");
    auto program = root.write("out/varneth-client", "new program");
    auto library = root.write("out/libm.so", "lib");
    auto id = std::string("native-bbbbbbb-000000000000");
    auto folder = native_mods::native_builds_dir(native_mods::BuildKind::Client, id);
    root.write(folder / "old-only.txt", "old");
    root.write(folder / ".installed", "");
    native_prebuilt::PrebuiltBuild built{program, {library}};

    native_mods::request_build_cancel();
    auto cancelled = install_native_build("v0.5.0", id, false, built, {{"base", "v0.5.0"}}, {}, {});
    native_mods::clear_build_cancel();
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error(), "Build cancelled");
    EXPECT_TRUE(fs::exists(folder / "old-only.txt"));
    EXPECT_TRUE(fs::exists(folder / ".installed"));
    EXPECT_FALSE(fs::exists(folder.parent_path() / ("." + id + ".partial")));

    native_prebuilt::PrebuiltBuild nameless{program, {root.path() / "out" / ".."}};
    auto refused = install_native_build("v0.5.0", id, false, nameless, {}, {}, {});
    EXPECT_EQ(refused ? "installed" : refused.error(), "invalid library path");
    EXPECT_TRUE(fs::exists(folder / "old-only.txt"));
    // A library that can't be copied is named in the failure.
    auto gone = root.path() / "out" / "libgone.so";
    auto missing = install_native_build("v0.5.0", id, false, {program, {gone}}, {}, {}, {});
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with(gone.string() + ": ")) << missing.error();
    EXPECT_TRUE(fs::exists(folder / "old-only.txt"));

    // The record lists the library by its identity file and its own digest, in place of
    // a "libraries" the caller's record held.
    root.write("out/libm.identity.json",
               R"({"file":"libm.so","sha256":"","kind":"mod","mod":"m","identity":"c m 1.0.0 1.99.1"})");
    ASSERT_TRUE(install_native_build("v0.5.0", id, false, built, {{"base", "v0.5.0"}, {"libraries", "stale"}}, {}, {}));
    auto record = nlohmann::ordered_json::parse(base::read_whole_file(folder / "native-mods.json").value());
    EXPECT_EQ(record.dump(),
              nlohmann::ordered_json(
                  {{"base", "v0.5.0"},
                   {"libraries", nlohmann::ordered_json::array(
                                     {{{"file", "libm.so"},
                                       {"sha256", base::file_digest_hex(base::DigestKind::Sha256, library).value()},
                                       {"kind", "mod"},
                                       {"mod", "m"},
                                       {"identity", "c m 1.0.0 1.99.1"}}})}})
                  .dump());
    EXPECT_FALSE(fs::exists(folder / "old-only.txt"));
    EXPECT_EQ(base::read_whole_file(folder / "varneth-client").value(), "new program");
    EXPECT_EQ(base::read_whole_file(folder / "libm.so").value(), "lib");
    EXPECT_EQ(base::read_whole_file(folder / "game.txt").value(), "base");
    EXPECT_TRUE(fs::exists(folder / ".installed"));
    EXPECT_FALSE(fs::exists(folder.parent_path() / ("." + id + ".previous")));

    ASSERT_TRUE(install_native_build("v0.5.0", "native-server", true, built, {}, {}, {}));
    EXPECT_TRUE(fs::exists(native_mods::native_builds_dir(native_mods::BuildKind::Server, "native-server") /
                           "varneth-engine"));
}

// A clean-up or removal holds the data folder's publication gate: the build is not
// published meanwhile, and the build of that name stays as it was.
TEST(InstallNativeBuild, WaitsForNoCleanUp) {
    testing::TempRoot root;
    root.write(versions::version_dir("v0.5.0") / "game.txt", "base");
    auto program = root.write("out/varneth-client", "new program");
    auto id = std::string("native-ccccccc-000000000000");
    auto folder = native_mods::native_builds_dir(native_mods::BuildKind::Client, id);
    native_prebuilt::PrebuiltBuild built{program, {}};
    {
        auto cleaning = leases::lock_publication_exclusive(native_mods::launcher_home_canonical());
        ASSERT_TRUE(cleaning) << cleaning.error();
        auto refused = install_native_build("v0.5.0", id, false, built, {}, {}, {});
        EXPECT_EQ(refused ? "installed" : refused.error(), leases::busy_text());
        EXPECT_FALSE(fs::exists(folder));
    }
    ASSERT_TRUE(install_native_build("v0.5.0", id, false, built, {}, {}, {}));
    EXPECT_TRUE(fs::exists(folder / ".installed"));
}

}  // namespace
}  // namespace varneth::native_projects
