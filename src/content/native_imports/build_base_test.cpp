// A rebuild of an instance's native mods stands on the base of the build it plays,
// never on that build.
#include "content/native_imports/build_base.hpp"

#include <gtest/gtest.h>

#include "game/versions/installed_versions.hpp"
#include "support/temp_root.hpp"

namespace varneth::native_imports {
namespace {

TEST(BuildBase, ANativeBuildRestsOnItsRecordedBase) {
    testing::TempRoot root;
    std::string const build = "native-0123456-000000000000";
    std::string const commit = "0123456789abcdef0123456789abcdef01234567";
    auto install = [&](std::string const& name) {
        root.write(versions::version_dir(name) / ".installed", "");
    };
    instances::Instance instance;
    instance.name = "Main";
    EXPECT_EQ(native_build_of_instance(instance), "");
    install("v0.3.0");
    install(build);
    root.write(versions::version_dir(build) / "native-mods.json",
               "{\"base\":\"v0.3.0\",\"varneth\":\"" + commit + "\",\"target\":\"client\"}");
    EXPECT_EQ(native_build_of_instance(instance), "v0.3.0");
    instance.version = build;
    EXPECT_EQ(native_build_of_instance(instance), "v0.3.0");
    // An unreadable record leaves the build as the version itself.
    root.write(versions::version_dir(build) / "native-mods.json", "{}");
    EXPECT_EQ(native_build_of_instance(instance), build);
    instance.version = "v0.9.0";
    EXPECT_EQ(native_build_of_instance(instance), "");
}

}  // namespace
}  // namespace varneth::native_imports
