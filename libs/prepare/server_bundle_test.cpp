/*
 * Runs the bundle unpacker and the server jar lookup on small files built in a fresh temporary
 * folder per case, and compares results, error texts and the files left on disk. Both tests are
 * tables: a row holds the input and the expected outcome, and the loop builds the jar or lock,
 * makes one call and branches on that outcome. The bundle rows share one zip layout and vary the
 * two lists and the inner jar's bytes. The lookup rows vary where the jar is named, what already
 * lies in place and whether a missing jar is accepted.
 */
#include "prepare/server_bundle.hpp"

#include <gtest/gtest.h>

#include "base/digest.hpp"
#include "prepare/files.hpp"
#include "support/temp_root.hpp"
#include "support/zip_maker.hpp"

namespace varneth::prepare {
namespace {

// These bytes stand in for jars. Unpacking compares digests and copies bytes, so the inner files
// need not be real archives.
std::string const k_inner = "inner server classes";
std::string const k_library = "library bytes";

// The digest is taken from the bytes passed here, not from what the zip later holds. A row can
// therefore make the two disagree by changing only the zip content.
std::string list_line(std::string const& bytes, std::string const& id, std::string const& path) {
    return sha256_hex(bytes) + "\t" + id + "\t" + path + "\n";
}

// The rows cover each stage of unpacking in turn: parsing the version list, choosing the one
// server, checking its digest, then handling the library list.
TEST(ServerBundle, UnpacksOnlyAPinnedMatchingBundle) {
    std::string const good_versions = list_line(k_inner, "1.21", "1.21/server-1.21.jar");
    // The empty first line and the last line of two spaces must both be skipped. If either were
    // parsed as an entry, the good case would end in a malformed line error.
    std::string const good_libraries = "\n" + list_line(k_library, "lib", "com/example/lib/1/lib-1.jar") + "  \n";
    struct Case {
        char const* what;
        std::string versions;
        std::string libraries;
        std::string inner;
        std::string error;  // empty for success
    };
    // Each failing row breaks one thing. The second server carries the matching id 1.21 as well,
    // so a match alone is not enough: there must be exactly one. The 1.20 row has one entry but
    // the wrong id. The short line has a digest and an id but no path. The last row keeps the
    // digest of k_inner in the list while the zip holds "tampered", and its error names the full
    // entry, META-INF/versions/ plus the listed path.
    std::vector<Case> cases = {
        {"a good bundle with blank lines", good_versions, good_libraries, k_inner, ""},
        {"two bundled servers", good_versions + list_line(k_inner, "1.21", "other.jar"), good_libraries, k_inner,
         "Expected one bundled server matching the pinned version"},
        {"another version", list_line(k_inner, "1.20", "1.21/server-1.21.jar"), good_libraries, k_inner,
         "Expected one bundled server matching the pinned version"},
        {"two parts on a line", sha256_hex(k_inner) + "\t1.21\n", good_libraries, k_inner,
         "Malformed line in META-INF/versions.list"},
        {"a path leaving the folder", good_versions, list_line(k_library, "lib", "com/../../escape.jar"), k_inner,
         "Unsafe bundled path: com/../../escape.jar"},
        {"a tampered inner jar", good_versions, good_libraries, "tampered",
         "Bundled artifact checksum mismatch: META-INF/versions/1.21/server-1.21.jar"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempRoot temp;
        auto jar = temp.path() / "server.jar";
        // The library entry is the same in each row, so a library failure can only come from the
        // list. Listed paths are relative to META-INF/versions/ and META-INF/libraries/.
        testing::make_zip(jar, {{"META-INF/versions.list", c.versions},
                                {"META-INF/libraries.list", c.libraries},
                                {"META-INF/versions/1.21/server-1.21.jar", c.inner},
                                {"META-INF/libraries/com/example/lib/1/lib-1.jar", k_library}});
        auto local = temp.path() / "local";
        auto bundle = unpack_server_bundle(local, jar, "1.21");
        if (!c.error.empty()) {
            ASSERT_FALSE(bundle.has_value());
            EXPECT_EQ(bundle.error(), c.error);
            // The inner server jar is written before the library list is judged, so it remains on
            // disk when a library path is refused. The other errors arise before that write and
            // must leave no server-game.jar.
            EXPECT_EQ(fs::exists(local / "jars/server-game.jar"), c.error.starts_with("Unsafe"));
            EXPECT_FALSE(fs::exists(temp.path() / "escape.jar"));
            continue;
        }
        ASSERT_TRUE(bundle.has_value()) << bundle.error();
        EXPECT_EQ(bundle->jar, local / "jars/server-game.jar");
        EXPECT_EQ(base::read_whole_file(bundle->jar).value(), k_inner);
        // The folders of the listed path are kept below libraries/server. This is an ASSERT
        // because the next line indexes the first element.
        ASSERT_EQ(bundle->libraries, std::vector<fs::path>{local / "libraries/server/com/example/lib/1/lib-1.jar"});
        EXPECT_EQ(base::read_whole_file(bundle->libraries[0]).value(), k_library);
    }

    // A jar without the META-INF lists counts as a plain server: its own path comes back and no
    // copy is made under local.
    testing::TempRoot temp;
    auto plain = temp.path() / "plain.jar";
    testing::make_zip(plain, {{"net/minecraft/server/Main.class", "classes"}});
    auto bundle = unpack_server_bundle(temp.path() / "local", plain, "1.21").value();
    EXPECT_EQ(bundle.jar, plain);
    EXPECT_TRUE(bundle.libraries.empty());
}

// A named jar is copied over whatever is in place; with no name, the file in place counts only if
// its SHA-1 equals the pin.
TEST(ServerBundle, TheServerJarComesFromTheUserOrIsAlreadyInPlace) {
    std::string const pinned = "server jar";
    std::string const hint =
        "Varneth does not download the game: download the 1.21 server jar yourself "
        "(https://www.minecraft.net/en-us/download/server while 1.21 is the current release, otherwise the "
        "downloads.server.url in your launcher's versions/1.21/1.21.json), then pass --server-jar PATH or set "
        "VARNETH_SERVER_JAR.";
    enum class Source { None, Explicit, Variable, MissingExplicit };
    struct Case {
        char const* what;
        Source source;
        std::optional<std::string> in_place;
        MissingServerJar missing;
        std::string outcome;  // "copied", "kept", "nothing" or the error
    };
    // The variable row starts with "stale" in place to show that a named source replaces it. The
    // same stale file with no source gives an error when a missing jar is refused and an empty
    // optional when it is accepted. The last row shows that acceptance does not excuse a path the
    // user did name: it still fails.
    std::vector<Case> cases = {
        {"named explicitly", Source::Explicit, std::nullopt, MissingServerJar::Refused, "copied"},
        {"named by the variable", Source::Variable, "stale", MissingServerJar::Refused, "copied"},
        {"already in place", Source::None, pinned, MissingServerJar::Refused, "kept"},
        {"in place but other bytes", Source::None, "stale", MissingServerJar::Refused, "No 1.21 server jar. " + hint},
        {"missing and accepted", Source::None, "stale", MissingServerJar::Accepted, "nothing"},
        {"named but missing", Source::MissingExplicit, std::nullopt, MissingServerJar::Accepted, "Missing"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempRoot temp;
        auto source = temp.write("download/server.jar", pinned);
        // The pin is computed from the same bytes as the download, so the source always matches
        // and only the file in place can differ from it.
        ResearchLock lock{.version = "1.21",
                          .local = temp.path() / "local",
                          .document = pyjson::parse(R"({"minecraft": {"server_sha1": ")" +
                                                    base::digest_hex(base::DigestKind::Sha1, pinned) + "\"}}")
                                          .value()};
        // A value inherited from the surrounding environment would turn the rows without a source
        // into copies.
        temp.env().unset("VARNETH_SERVER_JAR");
        if (c.in_place) {
            temp.write("local/jars/server.jar", *c.in_place);
        }
        std::optional<fs::path> explicit_jar;
        if (c.source == Source::Explicit) {
            explicit_jar = source;
        } else if (c.source == Source::MissingExplicit) {
            explicit_jar = temp.path() / "nowhere.jar";
        } else if (c.source == Source::Variable) {
            temp.env().set("VARNETH_SERVER_JAR", source.string());
        }
        auto jar = prepare_server_jar(lock, explicit_jar, c.missing);
        if (c.outcome == "copied" || c.outcome == "kept") {
            ASSERT_TRUE(jar.has_value()) << jar.error();
            EXPECT_EQ(*jar, lock.local / "jars/server.jar");
            EXPECT_EQ(base::read_whole_file(lock.local / "jars/server.jar").value(), pinned);
        } else if (c.outcome == "nothing") {
            // Success holding an empty optional, which is distinct from an error: the caller may
            // go on without a server jar.
            EXPECT_EQ(jar.value(), std::nullopt);
        } else if (c.outcome == "Missing") {
            EXPECT_EQ(jar.error(), "Missing " + (temp.path() / "nowhere.jar").string() + ". " + hint);
        } else {
            EXPECT_EQ(jar.error(), c.outcome);
        }
    }
}

}  // namespace
}  // namespace varneth::prepare
