#include "prepare/java.hpp"

#include <gtest/gtest.h>

#include "support/temp_root.hpp"

namespace varneth::prepare::java {
namespace {

TEST(JavaHomes, JavaHomeInPrefersTheFolderItself) {
    testing::TempRoot root;
    auto both = root.path() / "both";
    root.write("both/bin/java", "");
    root.write("both/jre.bundle/Contents/Home/bin/java", "");
    root.write("mac/jre.bundle/Contents/Home/bin/java", "");
    fs::create_directories(root.path() / "empty");

    EXPECT_EQ(java_home_in(both), both);
    EXPECT_EQ(java_home_in(root.path() / "mac"), root.path() / "mac/jre.bundle/Contents/Home");
    EXPECT_EQ(java_home_in(root.path() / "empty"), std::nullopt);
}

TEST(JavaHomes, GameJavaRuntimesFollowTheLauncherLayoutInSortedOrder) {
    testing::TempRoot root;
    auto runtime = root.path() / "runtime";
    root.write("runtime/java-runtime-gamma/linux/java-runtime-gamma/bin/java", "");
    root.write("runtime/java-runtime-delta/mac-os/java-runtime-delta/jre.bundle/Contents/Home/bin/java", "");
    root.write("runtime/java-runtime-delta/linux/java-runtime-delta/bin/java", "");
    root.write("runtime/java-runtime-delta/linux/other-name/bin/java", "");
    root.write("runtime/jre-legacy/linux/jre-legacy/bin/javac", "");

    EXPECT_EQ(game_java_runtimes(runtime),
              (std::vector<fs::path>{
                  runtime / "java-runtime-delta/linux/java-runtime-delta",
                  runtime / "java-runtime-delta/mac-os/java-runtime-delta/jre.bundle/Contents/Home",
                  runtime / "java-runtime-gamma/linux/java-runtime-gamma",
              }));
    EXPECT_TRUE(game_java_runtimes(root.path() / "missing").empty());
}

}  // namespace
}  // namespace varneth::prepare::java
