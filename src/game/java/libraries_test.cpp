/*
 * Checks rule evaluation, class path building and natives unpacking through the public functions
 * alone. The rule and class path tests feed inline JSON and compare results; the class path test
 * names a game folder "/g" that it never creates. The natives tests build real jars below a
 * temporary root, unpack them and then look at the files on disk. The last one unpacks into the
 * same folder again and again, so its steps depend on the files the earlier steps left there.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>

#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "game/java/libraries.hpp"
#include "support/temp_root.hpp"
#include "support/zip_maker.hpp"

namespace varneth::java {
namespace {

using nlohmann::ordered_json;

// Each row is one "rules" value judged for "linux" with its own feature list, so rows do not
// affect each other.
TEST(RulesAllow, Table) {
    struct Case {
        char const* rules;
        std::vector<std::string> features;
        bool allowed;
    };
    for (Case const& c : {
             // A null stands for a library without rules and is allowed, while the empty array
             // below it is refused because no rule matches. In the third row the osx refusal does
             // not match linux, so the earlier allow stands; in the linux refusal row both rules
             // match and the later one decides.
             Case{R"(null)", {}, true},
             Case{R"([])", {}, false},
             Case{R"([{"action":"allow"},{"action":"disallow","os":{"name":"osx"}}])", {}, true},
             Case{R"([{"action":"allow","os":{"name":"osx"}}])", {}, false},
             Case{R"([{"action":"allow","os":{"arch":"x86"}}])", {}, false},
             Case{R"([{"action":"allow","os":{"arch":"amd64"}}])", {}, true},
             Case{R"([{"action":"allow","os":{"version":"^10\\."}}])", {}, true},
             Case{R"([{"action":"allow"},{"action":"disallow","os":{"name":"linux"}}])", {}, false},
             Case{R"([{"os":{"name":"linux"}}])", {}, false},
             Case{R"([{"action":"allow","features":{"has_custom_resolution":true}}])", {"has_custom_resolution"}, true},
             Case{R"([{"action":"allow","features":{"has_custom_resolution":true}}])", {}, false},
             Case{R"([{"action":"allow","features":{"is_demo_user":false}}])", {}, true},
             Case{R"([{"action":"allow","features":{"is_demo_user":false}}])", {"is_demo_user"}, false},
             Case{R"([{"action":"allow","features":{"is_demo_user":"yes"}}])", {"is_demo_user"}, false},
         }) {
        // Names the failing row by its JSON, since all rows share one expectation.
        SCOPED_TRACE(c.rules);
        EXPECT_EQ(rules_allow(ordered_json::parse(c.rules), "linux", c.features), c.allowed);
    }
}

TEST(ClasspathEntries, AllowedArtifactsOnceThenTheClientJar) {
    // Five libraries give two entries: b is refused by its empty rules, n lists only a classifier
    // and no artifact, and "a//a.jar" is the same path as "a/a.jar", so it counts as a duplicate.
    // The client jar follows "jar", which is "base", and not the id "child".
    auto document = ordered_json::parse(R"({"id":"child","jar":"base","libraries":[
        {"downloads":{"artifact":{"path":"a/a.jar"}}},
        {"downloads":{"artifact":{"path":"b/b.jar"}},"rules":[]},
        {"downloads":{"classifiers":{"natives-linux":{"path":"n/n.jar"}}},"natives":{"linux":"natives-linux"}},
        {"downloads":{"artifact":{"path":"c/c.jar"}},"rules":[{"action":"allow","os":{"name":"linux"}}]},
        {"downloads":{"artifact":{"path":"a//a.jar"}}}]})");
    auto entries = classpath_entries(document, "/g", "linux").value();
    EXPECT_EQ(entries, (std::vector<fs::path>{"/g/libraries/a/a.jar", "/g/libraries/c/c.jar", "/g/versions/base/base.jar"}));

    EXPECT_EQ(classpath_entries(ordered_json::parse(R"({"libraries":[]})"), "/g", "linux").error(), "The version file has no id");
    // An absolute path must be refused before the join, because joining "/g/libraries" with
    // "/etc/x.jar" gives "/etc/x.jar" and drops the game folder.
    EXPECT_EQ(classpath_entries(ordered_json::parse(R"({"id":"x","libraries":[{"downloads":{"artifact":{"path":"/etc/x.jar"}}}]})"),
                                "/g", "linux")
                  .error(),
              R"(Unsafe path "/etc/x.jar" in the version file)");
}

TEST(ExtractNatives, WritesOnlySafeIncludedEntries) {
    testing::TempRoot root;
    fs::path game = root.path() / "game";
    fs::path natives = game / "natives" / "1.8.9";
    ASSERT_TRUE(base::create_folders(game / "libraries/l"));
    // One entry for each outcome: an excluded prefix, a plain file, a name that climbs out of the
    // folder, a folder entry, and a file in a subfolder that needs its parent created.
    testing::make_zip(game / "libraries/l/natives-linux-64.jar", {{"META-INF/MANIFEST.MF", "m"},
                                                                   {"liblwjgl.so", "native"},
                                                                   {"../x.so", "escape"},
                                                                   {"sub/", ""},
                                                                   {"sub/libdeep.so", "deep"}});
    // "${arch}" has to become "64" for the classifier to be found. The number 3 among the
    // exclusions must be passed over without failing the unpacking, and the osx library must be
    // skipped before its jar, which does not exist, is opened.
    auto document = ordered_json::parse(R"({"id":"1.8.9","libraries":[
        {"natives":{"linux":"natives-linux-${arch}"},"extract":{"exclude":["META-INF/", 3]},
         "downloads":{"classifiers":{"natives-linux-64":{"path":"l/natives-linux-64.jar"}}}},
        {"natives":{"osx":"natives-osx"},"downloads":{"classifiers":{"natives-osx":{"path":"missing.jar"}}}}]})");
    ASSERT_TRUE(extract_natives(document, game, "linux", natives));
    EXPECT_EQ(base::read_whole_file(natives / "liblwjgl.so").value(), "native");
    EXPECT_EQ(base::read_whole_file(natives / "sub/libdeep.so").value(), "deep");
    EXPECT_FALSE(fs::exists(natives / "META-INF"));
    // From natives/1.8.9, "../x.so" would land one level up, in game/natives, so that is where its
    // absence is checked.
    EXPECT_FALSE(fs::exists(natives.parent_path() / "x.so"));

    auto missing = ordered_json::parse(R"({"id":"x","libraries":[{"natives":{"linux":"n"},
        "downloads":{"classifiers":{"n":{"path":"gone.jar"}}}}]})");
    // Only the jar's path at the front is compared; the reason after it is left open.
    auto error = extract_natives(missing, game, "linux", natives).error();
    EXPECT_TRUE(error.starts_with((game / "libraries/gone.jar").string() + ": ")) << error;
}

// A running game maps the shared natives: a changed jar replaces the file by a rename,
// so a holder keeps its bytes, and an unchanged file is not written again.
TEST(ExtractNatives, NeverTruncatesInPlace) {
    testing::TempRoot root;
    fs::path game = root.path() / "game";
    fs::path natives = game / "natives";
    ASSERT_TRUE(base::create_folders(game / "libraries"));
    auto document = ordered_json::parse(R"({"id":"v","libraries":[{"natives":{"linux":"n"},
        "downloads":{"classifiers":{"n":{"path":"n.jar"}}}}]})");
    testing::make_zip(game / "libraries/n.jar", {{"liblwjgl.so", "first"}});
    ASSERT_TRUE(extract_natives(document, game, "linux", natives));
    // A rename puts a new inode under the name, so an inode that stays the same over the second
    // unpacking shows that the file was not replaced.
    struct stat before {};
    ASSERT_EQ(::stat((natives / "liblwjgl.so").c_str(), &before), 0);
    ASSERT_TRUE(extract_natives(document, game, "linux", natives));
    struct stat same {};
    ASSERT_EQ(::stat((natives / "liblwjgl.so").c_str(), &same), 0);
    EXPECT_EQ(same.st_ino, before.st_ino);

    // Opened before the jar changes, this handle stays on the old inode. Had the file been
    // truncated and rewritten in place, the read below would return the new text instead of
    // "first".
    FILE* held = std::fopen((natives / "liblwjgl.so").c_str(), "rb");
    ASSERT_NE(held, nullptr);
    testing::make_zip(game / "libraries/n.jar", {{"liblwjgl.so", "second, longer"}});
    ASSERT_TRUE(extract_natives(document, game, "linux", natives));
    char buffer[32] = {};
    auto count = std::fread(buffer, 1, sizeof buffer, held);
    std::fclose(held);
    EXPECT_EQ(std::string(buffer, count), "first");
    EXPECT_EQ(base::read_whole_file(natives / "liblwjgl.so").value(), "second, longer");

    // The same size with other bytes: the CRC-32 tells them apart.
    testing::make_zip(game / "libraries/n.jar", {{"liblwjgl.so", "SECOND, longer"}});
    ASSERT_TRUE(extract_natives(document, game, "linux", natives));
    EXPECT_EQ(base::read_whole_file(natives / "liblwjgl.so").value(), "SECOND, longer");
}

}  // namespace
}  // namespace varneth::java
