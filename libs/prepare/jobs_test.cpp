/*
 * Runs the preparation jobs on small zip files and staged folders built for each test, and checks
 * both their results and what they leave on disk. Most tests walk a table of cases whose expected
 * outcome is a path, an absence or an exact error text. Failure cases matter as much as successes:
 * a rejected entry must not appear outside the bundle, and disagreeing jars must leave no output
 * file.
 */
#include "prepare/jobs.hpp"

#include <gtest/gtest.h>

#include "base/digest.hpp"
#include "base/relative_path.hpp"
#include "prepare/files.hpp"
#include "support/temp_root.hpp"
#include "support/zip_maker.hpp"

namespace varneth::prepare {
namespace {

// Each name is judged after the structure prefix is cut off. "./tower.nbt" is reduced to
// "tower.nbt", "../../escape.nbt" climbs out, and the doubled slash leaves "/abs.nbt", which is
// absolute.
TEST(PreparationJobs, StructuresStayInsideTheBundleAndAreWrittenOnce) {
    testing::TempRoot temp;
    auto jar_path = temp.path() / "server.jar";
    testing::make_zip(jar_path, {{"data/minecraft/structure/village/house.nbt", "house"},
                                 {"data/minecraft/structure/./tower.nbt", "tower"},
                                 {"data/minecraft/structure/../../escape.nbt", "escape"},
                                 {"data/minecraft/structure//abs.nbt", "abs"}});
    auto jar = open_jar(jar_path).value();
    auto bundle = temp.path() / "worldgen";
    struct Case {
        char const* entry;
        std::optional<std::string> written;  // the target below structure/minecraft
    };
    std::vector<Case> cases = {
        {"data/minecraft/structure/village/house.nbt", "village/house.nbt"},
        {"data/minecraft/structure/./tower.nbt", "tower.nbt"},
        {"data/minecraft/structure/../../escape.nbt", std::nullopt},
        {"data/minecraft/structure//abs.nbt", std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.entry);
        auto result = extract_structure(jar, bundle, c.entry);
        if (c.written) {
            ASSERT_TRUE(result.has_value()) << result.error();
            EXPECT_TRUE(fs::is_regular_file(bundle / "structure/minecraft" / *c.written));
        } else {
            EXPECT_EQ(result.error(), "Invalid structure path");
        }
    }
    EXPECT_FALSE(fs::exists(temp.path() / "escape.nbt"));
    // Joined without a check, structure/minecraft/../../escape.nbt would land exactly here in the
    // bundle; the line before covers one level higher.
    EXPECT_FALSE(fs::exists(bundle / "escape.nbt"));

    // Unchanged bytes are not written again.
    auto house = bundle / "structure/minecraft/village/house.nbt";
    // Moving the time back an hour makes any rewrite visible, since a fresh write would set the
    // current time. A second run straight after the first could otherwise leave times too close to
    // tell apart.
    auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(house, old_time);
    ASSERT_TRUE(extract_structure(jar, bundle, "data/minecraft/structure/village/house.nbt").has_value());
    EXPECT_EQ(fs::last_write_time(house), old_time);
}

// The base set lists b before a/deep and includes a text file. The expected output shows that
// resources are sorted by name and that files without the .json ending are passed over.
TEST(PreparationJobs, WorldgenKindsMustAgreeBetweenTheJars) {
    std::vector<std::pair<std::string, std::string>> const server = {
        {"data/minecraft/worldgen/noise/b.json", "{\"b\": 1}"},
        {"data/minecraft/worldgen/noise/a/deep.json", "{\"a\": 2}"},
        {"data/minecraft/worldgen/noise/readme.txt", "not json"},
    };
    struct Case {
        char const* what;
        std::vector<std::pair<std::string, std::string>> server;
        std::vector<std::pair<std::string, std::string>> client;
        bool agrees;
    };
    // Works on a copy, so the shared base set stays the same for the other cases.
    auto with = [&](std::pair<std::string, std::string> extra) {
        auto entries = server;
        entries.push_back(std::move(extra));
        return entries;
    };
    // The cases cover an extra, a missing and a changed file on the client. The last one has no
    // resources on either side, which must fail although the two sides are equal.
    std::vector<Case> cases = {
        {"identical", server, server, true},
        {"one file more on the client", server, with({"data/minecraft/worldgen/noise/c.json", "{}"}), false},
        {"one file less on the client", server, {server[0]}, false},
        {"one changed byte", server, {server[0], {"data/minecraft/worldgen/noise/a/deep.json", "{\"a\": 3}"}}, false},
        {"neither jar has the kind", {}, {}, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh root for each case keeps the noises.json of the agreeing case from being seen by
        // the later ones.
        testing::TempRoot temp;
        // Gives both archives one entry outside the compared folder, so the case with no resources
        // still has a zip with something in it and the stub cannot affect the comparison.
        auto entries_or_stub = [](auto entries) {
            entries.push_back({"pack.mcmeta", "{}"});
            return entries;
        };
        testing::make_zip(temp.path() / "server.jar", entries_or_stub(c.server));
        testing::make_zip(temp.path() / "client.jar", entries_or_stub(c.client));
        auto bundle = temp.path() / "worldgen";
        ASSERT_TRUE(base::create_folders(bundle).has_value());
        auto result = compare_worldgen_kind(open_jar(temp.path() / "server.jar").value(),
                                            open_jar(temp.path() / "client.jar").value(), bundle,
                                            k_worldgen_kinds[0]);
        if (c.agrees) {
            ASSERT_TRUE(result.has_value()) << result.error();
            // Keys drop the folder and the .json ending and gain the minecraft: namespace. Values
            // are the original texts kept as strings, inner spaces included, which is why a single
            // changed byte counts as a difference.
            EXPECT_EQ(base::read_whole_file(bundle / "noises.json").value(),
                      R"({"minecraft:a/deep":"{\"a\": 2}","minecraft:b":"{\"b\": 1}"})");
        } else {
            EXPECT_EQ(result.error(), "Reference worldgen resources disagree: worldgen/noise");
            EXPECT_FALSE(fs::exists(bundle / "noises.json"));
        }
    }
}

TEST(PreparationJobs, StagedLibrariesKeepTheirDigests) {
    testing::TempRoot temp;
    auto local = temp.path() / "local";
    temp.write("local/libraries/server/com/a/a.jar", "server lib");
    temp.write("local/libraries/client/org/lwjgl/lwjgl.jar", "client lib");
    temp.write("local/libraries/client/io/netty/changed.jar", "other");
    // Builds the bundle entry the way the job needs it: the listed path serves for messages and
    // the parsed relative path for locating the file.
    auto entry = [](std::string const& digest, std::string const& path) {
        return BundleEntry{digest, "id", path, fs::path(base::RelativePath::parse(path)->text())};
    };
    EXPECT_EQ(check_server_library(local, entry(sha256_hex("server lib"), "com/a/a.jar")).value(),
              local / "libraries/server/com/a/a.jar");
    EXPECT_EQ(check_server_library(local, entry(sha256_hex("other"), "com/a/a.jar")).error(),
              "Dependency checksum changed: com/a/a.jar");
    // A missing file gives the same message as a wrong digest, so callers have one failure to
    // handle.
    EXPECT_EQ(check_server_library(local, entry(sha256_hex("x"), "com/b/missing.jar")).error(),
              "Dependency checksum changed: com/b/missing.jar");

    auto sha1 = [](std::string_view bytes) { return base::digest_hex(base::DigestKind::Sha1, bytes); };
    struct Case {
        char const* name;
        std::string path;
        std::string sha1;
        std::string outcome;  // "kept", "absent" or the error
    };
    // The two netty cases differ only in whether the file exists: absent is accepted as nothing,
    // but present with another digest is an error. An ordinary library gets no such exception. The
    // last two paths, one absolute and one climbing above the root, must fail before any file is
    // looked at.
    std::vector<Case> cases = {
        {"org.lwjgl:lwjgl:3", "org/lwjgl/lwjgl.jar", sha1("client lib"), "kept"},
        {"io.netty:netty-transport-native-epoll:4:linux-x86_64", "io/netty/absent.jar", sha1("x"), "absent"},
        {"io.netty:netty-transport-native-epoll:4:linux-x86_64", "io/netty/changed.jar", sha1("x"),
         "Client dependency checksum changed: io/netty/changed.jar"},
        {"org.example:gone:1", "org/example/gone.jar", sha1("x"), "Client dependency checksum changed: org/example/gone.jar"},
        {"org.example:abs:1", "/etc/passwd", sha1("x"), "Unsafe client library path"},
        {"org.example:up:1", "org/../../up.jar", sha1("x"), "Unsafe client library path"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.path);
        auto artifact = pyjson::Value::object({{"path", pyjson::Value::string(c.path)},
                                               {"sha1", pyjson::Value::string(c.sha1)}});
        // The library reference keeps a pointer to `artifact`, so that value has to live until the
        // check returns.
        auto checked = check_client_library(local, LibraryRef{c.name, &artifact});
        if (c.outcome == "kept") {
            EXPECT_EQ(checked.value(), local / "libraries/client" / c.path);
        } else if (c.outcome == "absent") {
            EXPECT_EQ(checked.value(), std::nullopt);
        } else {
            EXPECT_EQ(checked.error(), c.outcome);
        }
    }
}

// Four elements show that extras are ignored: [1, 2, 3, 4] gives [2, 3]. An array of two and a
// value that is no array share one error.
TEST(PreparationJobs, BlockStatesGiveTheirSecondAndThirdElements) {
    EXPECT_EQ(block_state_pair(pyjson::parse("[1, 2, 3, 4]").value()), pyjson::parse("[2, 3]").value());
    EXPECT_EQ(block_state_pair(pyjson::parse("[1, 2]").value()).error(), "A block state in facts.json is short");
    EXPECT_EQ(block_state_pair(pyjson::parse("{}").value()).error(), "A block state in facts.json is short");
}

}  // namespace
}  // namespace varneth::prepare
