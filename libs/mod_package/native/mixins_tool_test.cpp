#include "mod_package/native/mixins_tool.hpp"

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "support/temp_root.hpp"

namespace varneth::mod_package::native {
namespace {

namespace fs = std::filesystem;

TEST(MixinsTool, NamesFollowPinAndPatch) {
    std::string patch = "+++ b/x\n";
    auto digest = patch_digest(patch);
    EXPECT_EQ(digest.size(), 64u);
    EXPECT_EQ(prebuilt_tool_archive_name("x86_64-unknown-linux-gnu"), "varneth-mixins-x86_64-unknown-linux-gnu.tar.gz");
    EXPECT_EQ(tool_identity_text(patch, "t"), "rev = e59da9094f0c2fdda6c627fe9eff22dec6a906f0\npatch = " + digest + "\ntarget = t\n");
    EXPECT_NE(patch_digest(patch + " "), digest);
}

TEST(MixinsTool, AppliesHunksAtTheirPlaceOrNothing) {
    testing::TempRoot temp;
    auto root = temp.path() / "tool";
    temp.write("tool/a.txt", "one\r\ntwo\r\nthree\r\n");
    temp.write("tool/src/b.txt", "x\ny");
    struct Case {
        std::string patch;
        std::string expected;
    } cases[] = {
        {"diff --git a/a.txt b/a.txt\n--- a/a.txt\n", "the patch changes no file"},
        {"+++ b/../x\n", "../x: the patch names a path outside its root"},
        {"+++ b//etc/x\n", "/etc/x: the patch names a path outside its root"},
        {"+++ b/c:x\n", "c:x: the patch names a path outside its root"},
        {"+++ b/a.txt\n@@ -2 @@\n two\n@@ -1 @@\n one\n", "a.txt: hunks out of order at `@@ -1 @@`"},
        {"+++ b/a.txt\n@@ -1,1 +1,1 @@\n one \n", "a.txt: line 1 differs at `@@ -1,1 +1,1 @@`"},
        {"+++ b/a.txt\n@@ -x @@\n", "a.txt: bad hunk header `@@ -x @@`"},
        {"+++ b/a.txt\n@@ -1 @@\n-one\n+ONE\n+++ b/src/b.txt\n@@ -9 @@\n z\n", "src/b.txt: line 3 differs at `@@ -9 @@`"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.patch);
        auto applied = apply_patch(root, c.patch);
        ASSERT_FALSE(applied);
        EXPECT_EQ(applied.error(), c.expected);
        EXPECT_EQ(base::read_whole_file(root / "a.txt").value(), "one\r\ntwo\r\nthree\r\n");
    }
    ASSERT_TRUE(apply_patch(root, "+++ b/a.txt\n@@ -0,0 +1 @@\n+zero\n@@ -2 @@\n-two\n+TWO\n"
                                  "+++ b/src/b.txt\n@@ -2 @@\n y\n+z\n"));
    EXPECT_EQ(base::read_whole_file(root / "a.txt").value(), "zero\none\nTWO\nthree\n");
    EXPECT_EQ(base::read_whole_file(root / "src/b.txt").value(), "x\ny\nz");

    fs::create_directory_symlink(temp.path(), root / "out");
    temp.write("victim.txt", "keep\n");
    auto linked = apply_patch(root, "+++ b/out/victim.txt\n@@ -1 @@\n-keep\n+gone\n");
    ASSERT_FALSE(linked);
    EXPECT_EQ(base::read_whole_file(temp.path() / "victim.txt").value(), "keep\n");
}

}  // namespace
}  // namespace varneth::mod_package::native
