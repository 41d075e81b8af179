#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "game/java/pinned_files.hpp"
#include "game/java/version_paths.hpp"
#include "services/downloads/version_pin.hpp"
#include "support/temp_root.hpp"
#include "support/zip_maker.hpp"

namespace varneth::java {
namespace {

using nlohmann::ordered_json;

// A null path marks a name that must be refused; here those have two or five parts, while three or
// four are accepted. Dots become folders only in the group, so "g.h" gives g/h but "1.0" stays
// whole.
TEST(MavenArtifactPath, CoordinatesAndBadNames) {
    struct Case {
        char const* name;
        char const* path;
    };
    // A text after @ replaces the jar ending, and an empty one still leaves the dot, giving
    // "b-c.".
    for (Case c : {Case{"g.h:art:1.0:extra", "g/h/art/1.0/art-1.0-extra.jar"}, Case{"g.h:art:1.0@zip", "g/h/art/1.0/art-1.0.zip"},
                   Case{"a:b:c@", "a/b/c/b-c."}, Case{"a:b", nullptr}, Case{"a:b:c:d:e", nullptr}}) {
        SCOPED_TRACE(c.name);
        auto path = maven_artifact_path(c.name);
        if (c.path) {
            EXPECT_EQ(path.value(), c.path);
        } else {
            EXPECT_EQ(path.error(), fmt::format("Bad library name \"{}\"", c.name));
        }
    }
}

// The empty text and doubled or trailing slashes pass and come back unchanged. A parent step is
// refused even in the middle, where ".hidden/../x" would resolve to a plain name.
TEST(CheckVersionPath, PlainRelativePathsOnly) {
    for (char const* safe : {"", "a//b/"}) {
        EXPECT_EQ(downloads::safe_version_path(safe).value(), safe);
    }
    for (char const* unsafe : {"../x", "/x", ".hidden/../x", "a\\b"}) {
        SCOPED_TRACE(unsafe);
        EXPECT_TRUE(downloads::safe_version_path(unsafe).error().starts_with("Unsafe path \""));
    }
    EXPECT_EQ(version_marker_path("/g", "a/../b").error(), R"(Unsafe path "a/../b" in the version file)");
    EXPECT_EQ(version_marker_path("/g", "x").value(), fs::path("/g/versions/x/.downloaded"));
    EXPECT_EQ(version_document_path("/g", "x").value(), fs::path("/g/versions/x/x.json"));
}

TEST(LoaderVersionId, EveryKind) {
    EXPECT_EQ(loader_version_id(LoaderKind::Fabric, "0.16.0", "1.21"), "fabric-loader-0.16.0-1.21");
    EXPECT_EQ(loader_version_id(LoaderKind::Quilt, "0.26.0", "1.21"), "quilt-loader-0.26.0-1.21");
    EXPECT_EQ(loader_version_id(LoaderKind::Forge, "47.2.0", "1.20.1"), "1.20.1-forge-47.2.0");
    EXPECT_EQ(loader_version_id(LoaderKind::Neoforge, "47.1.106", "1.20.1"), "1.20.1-neoforge-47.1.106");
    // NeoForge for 1.20.1 is named with the game version in front, as Forge is; for 1.20.4 the
    // loader version stands alone.
    EXPECT_EQ(loader_version_id(LoaderKind::Neoforge, "20.4.237", "1.20.4"), "neoforge-20.4.237");
}

TEST(LibraryArtifact, PathFromDownloadsOrName) {
    auto given = library_artifact(ordered_json::parse(
        R"({"name":"x:y:1","downloads":{"artifact":{"path":"p/q.jar","sha1":"","url":"https://u"}}})"));
    EXPECT_EQ(given->path, "p/q.jar");
    // An empty sha1 is reported as no digest, so callers need not test for an empty string.
    EXPECT_FALSE(given->sha1);
    EXPECT_EQ(given->url, "https://u");
    auto named = library_artifact(ordered_json::parse(R"({"name":"x:y:1"})"));
    // Without a download path the place is derived from the name, and no url is made up for it.
    EXPECT_EQ(named->path, "x/y/1/y-1.jar");
    EXPECT_FALSE(named->url);
    EXPECT_EQ(library_artifact(ordered_json::parse(R"({"name":3})")).error(), "A library has no name");
}

TEST(PinnedFiles, DigestsWritesAndPins) {
    testing::TempRoot root;
    EXPECT_FALSE(file_sha1(root.path() / "missing"));
    EXPECT_EQ(file_sha1(root.write("empty", "")).value(), "da39a3ee5e6b4b0d3255bfef95601890afd80709");

    // A missing folder is made; a leftover ".partial" from an older launcher is no obstacle.
    fs::path target = root.path() / "new/folder/file.json";
    root.write("new/folder/file.json.partial", "stale");
    ASSERT_TRUE(write_file_atomically(target, "whole"));
    EXPECT_EQ(base::read_whole_file(target).value(), "whole");

    // Answers "body" for every address except "bad", so the digest comparison can be tested apart
    // from a failed fetch.
    Fetcher fetcher = [](std::string const& url) -> Result<std::string> {
        if (url == "bad") {
            return fail("bad answered 404");
        }
        return std::string("body");
    };
    EXPECT_EQ(fetch_pinned(fetcher, "ok", sha1_hex("body")).value(), "body");
    // The error carries the digest of what was received, not the expected one.
    EXPECT_EQ(fetch_pinned(fetcher, "ok", "0000").error(), "is not the one Varneth pins (sha1 " + sha1_hex("body") + ")");
    // A failed fetch keeps its own message and is not reported as a digest mismatch.
    EXPECT_EQ(fetch_pinned(fetcher, "bad", "0000").error(), "bad answered 404");
}

TEST(InstallerJar, EntriesAndJson) {
    testing::TempRoot root;
    fs::path path = root.path() / "installer.jar";
    // The keys stand as b, then a, so the dump below shows that the order of the file survives
    // parsing.
    testing::make_zip(path, {{"install_profile.json", R"({"b":1,"a":2})"}, {"broken.json", "{"}});
    auto jar = open_jar(path).value();
    EXPECT_EQ(read_jar_entry(jar, "//install_profile.json").value(), R"({"b":1,"a":2})");
    EXPECT_EQ(read_jar_json(jar, "/install_profile.json")->dump(), R"({"b":1,"a":2})");
    // The message repeats the name as it was asked for, leading slash included, although lookup
    // ignores leading slashes.
    EXPECT_EQ(read_jar_json(jar, "/version.json").error(), path.string() + ": no /version.json");
    EXPECT_TRUE(read_jar_json(jar, "broken.json").error().starts_with(path.string() + ": broken.json: "));
    EXPECT_TRUE(open_jar(root.write("not.jar", "text")).error().starts_with(root.path().string() + "/not.jar: "));
    EXPECT_EQ(first_word("  abc def\n"), "abc");
    EXPECT_EQ(first_word(" \n "), "");
}

}  // namespace
}  // namespace varneth::java
