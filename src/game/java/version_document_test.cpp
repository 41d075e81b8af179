/*
 * Writes small version files into a temporary game folder and checks how a document folds over
 * them, which failures come back, and how library keys and Java requirements are read. The folding
 * tests pass the outermost document in memory and let its parents be read from disk. The table
 * test needs no files.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "game/java/version_document.hpp"
#include "support/temp_root.hpp"

namespace varneth::java {
namespace {

using nlohmann::ordered_json;

// Takes the JSON as raw text, so a test can also store a broken document. The ASSERT macros need a
// void function, and a failure in here leaves this helper but not the test that called it.
void write_version(fs::path const& game, std::string const& id, std::string const& json) {
    ASSERT_TRUE(base::create_folders(game / "versions" / id));
    ASSERT_TRUE(base::write_file_atomic(game / "versions" / id / (id + ".json"), json));
}

// Keeps the document's order, which the tests compare along with the names. Every library must
// have a text name here.
std::vector<std::string> library_names(ordered_json const& document) {
    std::vector<std::string> names;
    for (auto const& library : document["libraries"]) {
        names.push_back(library["name"].get<std::string>());
    }
    return names;
}

TEST(ResolveVersionDocument, FoldsTheChain) {
    testing::TempRoot root;
    fs::path game = root.path() / "game";
    // "v:only" is listed twice on purpose: the two entries have one key, so the level above either
    // replaces both or keeps both.
    write_version(game, "vanilla", R"({"id":"vanilla","mainClass":"net.minecraft.client.main.Main","type":"release",
        "arguments":{"game":["--username"],"jvm":["-Dbase"]},
        "libraries":[{"name":"g:a:1.0"},{"name":"g:a:1.0:natives-linux"},{"name":"v:only:1"},{"name":"v:only:2"}]})");
    write_version(game, "middle", R"({"id":"middle","inheritsFrom":"vanilla","libraries":[{"name":"m:x:1"},{"name":"v:only:3"}],
        "arguments":{"game":["--middle"]}})");
    auto profile = ordered_json::parse(R"({"id":"profile","inheritsFrom":"middle","mainClass":"loader.Main",
        "libraries":[{"name":"g:a:2.0"},{"name":"m:x:2"}],"arguments":{"game":["--child"]}})");

    auto resolved = resolve_version_document(profile, game).value();
    // Middle over vanilla gives m:x:1, v:only:3, g:a:1.0 and g:a:1.0:natives-linux, as v:only:3
    // drops both older entries. The profile then puts its own two in front and drops m:x:1 and
    // g:a:1.0 by key.
    EXPECT_EQ(library_names(resolved), (std::vector<std::string>{"g:a:2.0", "m:x:2", "v:only:3", "g:a:1.0:natives-linux"}));
    // The root's arguments come first and the profile's last. Only vanilla has "jvm" arguments,
    // and they come through two levels unchanged.
    EXPECT_EQ(resolved["arguments"]["game"], ordered_json::parse(R"(["--username","--middle","--child"])"));
    EXPECT_EQ(resolved["arguments"]["jvm"], ordered_json::parse(R"(["-Dbase"])"));
    EXPECT_EQ(resolved["id"], "profile");
    EXPECT_EQ(resolved["mainClass"], "loader.Main");
    EXPECT_EQ(resolved["type"], "release");
    // No document in the chain sets "jar", so the root's id is handed up through middle. It has to
    // survive the profile's own id, which replaces "id" but not "jar".
    EXPECT_EQ(resolved["jar"], "vanilla");
    EXPECT_FALSE(resolved.contains("inheritsFrom"));

    // Two base libraries of one key both stay when the child has none of it.
    auto plain = resolve_version_document(ordered_json::parse(R"({"id":"p","inheritsFrom":"vanilla"})"), game).value();
    EXPECT_EQ(library_names(plain), (std::vector<std::string>{"g:a:1.0", "g:a:1.0:natives-linux", "v:only:1", "v:only:2"}));
}

TEST(ResolveVersionDocument, UnchangedLoopsAndFailures) {
    testing::TempRoot root;
    fs::path game = root.path() / "game";
    write_version(game, "a", R"({"id":"a","inheritsFrom":"b"})");
    write_version(game, "b", R"({"id":"b","inheritsFrom":"a"})");
    write_version(game, "bad", R"({"id":"bad",)");
    write_version(game, "list", R"([1])");

    // An "inheritsFrom" of 7 is not text, so it counts as no parent and even stays in the result.
    for (char const* unchanged : {R"({"id":"x"})", R"({"id":"x","inheritsFrom":7})"}) {
        auto document = ordered_json::parse(unchanged);
        EXPECT_EQ(resolve_version_document(document, game).value(), document);
    }
    struct Case {
        char const* document;
        std::string error;
    };
    // The first loop is found before any file is read. In the second only b is read: its parent a
    // is already on the visited list, so the error names b and the stored a is not opened.
    for (Case const& c : {
             Case{R"({"id":"self","inheritsFrom":"self"})", "self: inheritsFrom loops"},
             Case{R"({"id":"a","inheritsFrom":"b"})", "b: inheritsFrom loops"},
             Case{R"({"id":"x","inheritsFrom":"../up"})", R"(Unsafe path "../up" in the version file)"},
             Case{R"({"id":"x","inheritsFrom":"gone"})", (game / "versions/gone/gone.json").string() + ": "},
             Case{R"({"id":"x","inheritsFrom":"bad"})", (game / "versions/bad/bad.json").string() + ": "},
             Case{R"({"id":"x","inheritsFrom":"list"})", (game / "versions/list/list.json").string() + ": the version file is not a JSON object"},
         }) {
        SCOPED_TRACE(c.document);
        // Compares only the start, because the reasons for a missing or broken file come from the
        // reader and the parser.
        auto error = resolve_version_document(ordered_json::parse(c.document), game).error();
        EXPECT_TRUE(error.starts_with(c.error)) << error;
    }
}

TEST(LibraryKeyAndJava, Tables) {
    struct Key {
        char const* library;
        char const* key;
    };
    // The version never shows in a key, a fifth part is dropped, and a missing artifact leaves its
    // colon: "g" gives "g:". A name that is not text counts as no name.
    for (Key k : {Key{R"({"name":"g:a:1.0"})", "g:a"}, Key{R"({"name":"g:a:1.0:natives-linux"})", "g:a:natives-linux"},
                  Key{R"({"name":"g:a:1:c:e"})", "g:a:c"}, Key{R"({"name":"g"})", "g:"}, Key{R"({"name":"g:a"})", "g:a"},
                  Key{R"({"name":5})", ":"}, Key{R"({})", ":"}}) {
        SCOPED_TRACE(k.library);
        EXPECT_EQ(library_key(ordered_json::parse(k.library)), k.key);
    }
    struct Java {
        char const* document;
        JavaRequirement requirement;
    };
    JavaRequirement legacy{"jre-legacy", 8};
    // A component and a non-negative whole major are needed together, or both legacy values are
    // used; a listed component is not paired with the legacy major. 4294967297 is 2^32 + 1, of
    // which the 32-bit field keeps 1.
    for (Java const& j : {Java{R"({"javaVersion":{"component":"java-runtime-delta","majorVersion":21}})", {"java-runtime-delta", 21}},
                          Java{R"({"javaVersion":{"majorVersion":21}})", legacy},
                          Java{R"({"javaVersion":{"component":"x","majorVersion":-1}})", legacy},
                          Java{R"({"javaVersion":{"component":"x","majorVersion":17.5}})", legacy},
                          Java{R"({"javaVersion":{"component":"x","majorVersion":4294967297}})", {"x", 1}}, Java{R"({})", legacy}}) {
        SCOPED_TRACE(j.document);
        EXPECT_EQ(java_requirement(ordered_json::parse(j.document)), j.requirement);
    }
}

}  // namespace
}  // namespace varneth::java
