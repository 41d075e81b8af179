/*
 * Tests the bundle key, the file listing, the validity check and the whole build. The first tests
 * work on small trees and hand-written bundles and need no Java; the last two run a real JDK over
 * tiny sources made by write_sources. RunFixture wraps such a root in a PrepareContext and
 * collects its log lines, which the build test uses to tell a compile from a reuse.
 */
#include "prepare/exporters.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>

#include <fmt/format.h>

#include "prepare/files.hpp"
#include "prepare/run.hpp"
#include "support/temp_root.hpp"
#include "support/zip_maker.hpp"
#include "support/real_jdk_fixture.hpp"

namespace varneth::prepare::exporters {
namespace {

// Each main calls Helper, which is not named to javac, so a compile succeeds only if -sourcepath
// finds the helper.
std::string main_source(std::string_view name) {
    return fmt::format(
        "package dev.varnethlab.parity;\n\npublic final class {} {{\n"
        "    public static void main(String[] args) {{ Helper.touch(args); }}\n}}\n",
        name);
}

// A version root whose exporter sources are tiny mains sharing one helper; its
// PrepareWorker accepts the "validate" run and nothing else.
fs::path write_sources(testing::TempRoot& temp) {
    // The names must cover both lists of mains in exporters.cpp: 15 for the server and 3 for the
    // client here, with PrepareWorker written separately below. A main added there without a
    // source here makes the build test fail in javac.
    std::string parity = std::string("varneth/") + std::string(k_parity) + "/";
    for (auto name : {"VanillaHeightmapOracle", "VanillaBlockLandingOracle", "VanillaEntityAttributeOracle",
                      "VanillaPlayerHealthOracle", "VanillaDamageSourceOracle", "VanillaCollisionOracle",
                      "VanillaFaceVisibilityOracle", "VanillaGameplayFactsExporter", "VanillaEntityTypesExporter",
                      "VanillaBlockBehaviourExporter", "VanillaDataFixTablesExporter", "VanillaCommandParseOracle",
                      "VanillaCreativeTabsExporter", "VanillaSimpleBlockOracle", "VanillaStructureBlockExporter",
                      "VanillaBlockStateBindingOracle", "VanillaEntityModelExporter", "VanillaMobDataExporter"}) {
        temp.write(parity + name + ".java", main_source(name));
    }
    temp.write(parity + "Helper.java",
               "package dev.varnethlab.parity;\n\nfinal class Helper {\n    static void touch(String[] args) {}\n}\n");
    // Exits with status 2 unless it gets exactly "validate" and one more argument, so a change to
    // the verify command in compile_side shows up as a failed build.
    temp.write(parity + "PrepareWorker.java",
               "package dev.varnethlab.parity;\n\npublic final class PrepareWorker {\n"
               "    public static void main(String[] args) {\n"
               "        if (args.length != 2 || !args[0].equals(\"validate\")) System.exit(2);\n"
               "        Helper.touch(args);\n    }\n}\n");
    temp.write("varneth/research-lock.json", R"({"minecraft": {"version": "1.21", "java_major": 17}})");
    return temp.path() / "varneth";
}

// The log callback captures this and the request points at services, so the fixture has to stay
// where it was built. services is a member with its own initializer and therefore exists before
// the constructor body takes its address.
struct RunFixture {
    explicit RunFixture(testing::TempRoot& temp) : root(write_sources(temp)) {
        // The jars only have to be readable archives to stand on the classpath, since the test
        // sources use nothing from them.
        testing::make_zip(temp.path() / "client.jar", {{"client.txt", "c"}});
        testing::make_zip(temp.path() / "server.jar", {{"server.txt", "s"}});
        temp.env().set("JAVA_HOME", k_real_jdk.string());
        auto [sender, receiver] = message_channel();
        RunRequest request{.sender = std::move(sender),
                           .root = root,
                           .local = root / ".local",
                           .output = root / ".local/out",
                           .jdk = java::Jdk(k_real_jdk / "bin/javac", k_real_jdk / "bin/java"),
                           .lock = ResearchLock{"1.21", root / ".local/minecraft/1.21", pyjson::Value::object(), 17},
                           .artifacts = {.jar_map = {{"client", temp.path() / "client.jar"},
                                                  {"server", temp.path() / "server.jar"}}},
                           .services = &services};
        // With no installed roots to search, the JDK comes from JAVA_HOME or the run's own Java
        // and not from whatever else the machine has.
        request.jdk_search.installed_roots = {};
        (void)base::create_folders(root / ".local");
        run = std::make_unique<PrepareContext>(request);
        // Both sides compile on pool threads at once, so their lines arrive together.
        run->log = [this](std::string const& line) {
            std::lock_guard lock(lines_mutex);
            lines.push_back(line);
        };
    }
    fs::path root;
    PrepareServices services = unbuilt_services();
    std::unique_ptr<PrepareContext> run;
    std::mutex lines_mutex;
    std::vector<std::string> lines;
};

// Each case changes one thing in a fresh root and compares the key before and after. The changed
// files need not make sense: key() hashes the research lock and the sources as bytes, so "{}" or
// an empty Java file still gives a key.
TEST(ExporterBundle, TheKeyFollowsSourcesAndRulesButNotLineEndings) {
    struct Case {
        char const* what;
        std::function<void(testing::TempRoot&)> change;
        bool changes_key;
    };
    std::string parity = std::string("varneth/") + std::string(k_parity) + "/";
    std::vector<Case> cases = {
        {"CRLF line endings", [&](auto& t) {
             // The text of Helper.java from write_sources with CRLF endings, and nothing else
             // changed. Any other difference would alter the key and spoil the case.
             t.write(parity + "Helper.java", "package dev.varnethlab.parity;\r\n\r\nfinal class Helper {\r\n"
                                             "    static void touch(String[] args) {}\r\n}\r\n");
         }, false},
        {"a text file", [&](auto& t) { t.write(parity + "notes/readme.txt", "notes"); }, false},
        {"one byte of a source", [&](auto& t) { t.write(parity + "Helper.java", "package x;"); }, true},
        {"a new java file deep down", [&](auto& t) { t.write(parity + "deep/Extra.java", ""); }, true},
        {"a removed java file", [&](auto& t) { fs::remove(t.path() / parity / "Helper.java"); }, true},
        {"the research lock", [&](auto& t) { t.write("varneth/research-lock.json", "{}"); }, true},
        {"the version's bundle rules", [&](auto& t) {
             // The root had no rules file before, so this swaps the carried text for the version's
             // own.
             t.write("varneth/crates/varneth-prepare/src/exporters.rs", "other rules");
         }, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempRoot temp;
        auto root = write_sources(temp);
        auto before = key(root);
        ASSERT_TRUE(before.has_value()) << before.error();
        EXPECT_EQ(before->size(), 64u);
        c.change(temp);
        EXPECT_EQ(key(root).value() != *before, c.changes_key);
    }
}

// Four states in turn: no rules file, one that is not UTF-8, "rules", and the same word with stray
// carriage returns. The first two must share a key and so must the last two, while the pairs
// differ.
TEST(ExporterBundle, RulesTextWithoutTheVersionsCopyIsTheCarriedOne) {
    testing::TempRoot temp;
    auto root = write_sources(temp);
    auto carried = key(root).value();
    temp.write("varneth/crates/varneth-prepare/src/exporters.rs", "rules\xff not text");
    EXPECT_EQ(key(root).value(), carried);
    temp.write("varneth/crates/varneth-prepare/src/exporters.rs", "rules");
    auto own = key(root).value();
    temp.write("varneth/crates/varneth-prepare/src/exporters.rs", "ru\rles\r");
    EXPECT_EQ(key(root).value(), own);
    EXPECT_NE(own, carried);
}

TEST(ExporterBundle, ListingStopsAtALinkLoop) {
    testing::TempRoot temp;
    temp.write("tree/a/file.java", "");
    // tree/a/up leads back to tree, the folder the listing began with, so this passes only because
    // files() puts the top folder on the stack itself.
    fs::create_directory_symlink("..", temp.path() / "tree/a/up");
    EXPECT_EQ(files(temp.path() / "tree").error(), (temp.path() / "tree/a/up").string() + ": symbolic link loop");

    testing::TempRoot linked;
    linked.write("tree/a/b.java", "");
    linked.write("tree/a-c.java", "");
    linked.write("elsewhere/x.java", "");
    fs::create_directory_symlink(linked.path() / "elsewhere", linked.path() / "tree/link");
    auto listed = files(linked.path() / "tree").value();
    // Path order compares components, so folder a comes before a-c.java. Plain string order would
    // reverse them, because "-" sorts before "/". The linked folder's file is listed under the
    // link's name, not its target's.
    std::vector<fs::path> expected = {linked.path() / "tree/a/b.java", linked.path() / "tree/a-c.java",
                                      linked.path() / "tree/link/x.java"};
    EXPECT_EQ(listed, expected);
}

// A bundle folder with two classes and the manifest that names them.
fs::path write_bundle(testing::TempRoot& temp) {
    // The contents are plain text, since outputs() and valid() hash class files without reading
    // them as classes.
    temp.write("bundle/server/dev/varnethlab/parity/A.class", "server A");
    temp.write("bundle/client/dev/varnethlab/parity/B.class", "client B");
    temp.write("bundle/server.log", "log");
    auto bundle = temp.path() / "bundle";
    auto manifest = pyjson::Value::object();
    manifest.insert("key", pyjson::Value::string("k"));
    // The manifest takes its class list from outputs() itself, so the bundle starts out valid and
    // each case can break one thing.
    manifest.insert("classes", outputs(bundle).value());
    EXPECT_TRUE(write_json_file(bundle / "manifest.json", manifest).has_value());
    return bundle;
}

// Every case starts from a new valid bundle with key "k". The cases that stay valid show what is
// ignored: logs, and the order of members in the manifest.
TEST(ExporterBundle, ABundleIsValidOnlyWithItsClassesIntact) {
    std::string const server_a = "bundle/server/dev/varnethlab/parity/A.class";
    struct Case {
        char const* what;
        std::function<void(testing::TempRoot&)> change;
        bool stays_valid;
    };
    std::vector<Case> cases = {
        {"untouched", [](auto&) {}, true},
        {"logs changed", [](auto& t) { t.write("bundle/client.log", "more"); }, true},
        {"members reordered", [](auto& t) {
             auto path = t.path() / "bundle/manifest.json";
             auto manifest = read_json_file(path).value();
             // Writes the same two members in the opposite order, so the manifest's text changes
             // while its meaning does not.
             auto reordered = pyjson::Value::object({{"classes", *manifest.get("classes")}, {"key", *manifest.get("key")}});
             (void)write_json_file(path, reordered);
         }, true},
        {"a class changed", [&](auto& t) { t.write(server_a, "other"); }, false},
        {"a class removed", [&](auto& t) { fs::remove(t.path() / server_a); }, false},
        {"a class added", [](auto& t) { t.write("bundle/client/dev/varnethlab/parity/C.class", "c"); }, false},
        {"a class outside the packages", [](auto& t) { t.write("bundle/server/Other.class", "o"); }, false},
        {"no classes at all", [](auto& t) {
             // Manifest and folder agree here that there are no classes, so only the check for an
             // empty bundle can refuse it.
             fs::remove_all(t.path() / "bundle/server");
             fs::remove_all(t.path() / "bundle/client");
             (void)write_json_file(t.path() / "bundle/manifest.json",
                              pyjson::Value::object({{"key", pyjson::Value::string("k")}, {"classes", pyjson::Value::object()}}));
         }, false},
        {"another key", [](auto& t) {
             auto path = t.path() / "bundle/manifest.json";
             auto manifest = read_json_file(path).value();
             manifest.insert("key", pyjson::Value::string("other"));
             (void)write_json_file(path, manifest);
         }, false},
        {"no manifest", [](auto& t) { fs::remove(t.path() / "bundle/manifest.json"); }, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempRoot temp;
        auto bundle = write_bundle(temp);
        c.change(temp);
        EXPECT_EQ(valid(bundle, "k"), c.stays_valid);
    }
    // valid() turns this failure into false, so the message is checked by calling outputs()
    // directly.
    testing::TempRoot temp;
    temp.write("bundle/server/Other.class", "o");
    EXPECT_EQ(outputs(temp.path() / "bundle").error(), "Non-Varneth class in exporter bundle: server/Other.class");
}

// Takes one bundle through three stages: compiled, found in the cache, and shipped with the root.
TEST(ExporterBundle, ABuildPublishesOneBundleAndLaterRunsReuseIt) {
    testing::TempRoot temp;
    RunFixture fixture(temp);
    auto built = classes(*fixture.run);
    ASSERT_TRUE(built.has_value()) << built.error();
    auto bundle_key = key(fixture.root).value();
    EXPECT_EQ(*built, fixture.root / ".local/exporters" / bundle_key);
    EXPECT_TRUE(valid(*built, bundle_key));
    std::vector<std::string> names;
    // The key must be the only entry, which shows that the build folder, made beside it under a
    // dotted name, was renamed and not copied.
    for (auto const& entry : fs::directory_iterator(fixture.root / ".local/exporters")) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{bundle_key});
    for (auto name : {"manifest.json", "server", "client", "server.log", "client.log"}) {
        EXPECT_TRUE(fs::exists(*built / name)) << name;
    }
    // Helper is in neither list of mains, so its class file proves that javac compiled it along
    // with them.
    EXPECT_TRUE(fs::exists(*built / "client/dev/varnethlab/parity/Helper.class"));
    EXPECT_TRUE(fs::exists(*built / "server/dev/varnethlab/parity/VanillaStructureBlockExporter.class"));
    // The two sides log in no fixed order. Sorted, the "Compiled" lines for client and server come
    // first and the "Compiling" lines after, which puts the client at indexes 0 and 2.
    std::sort(fixture.lines.begin(), fixture.lines.end());
    ASSERT_EQ(fixture.lines.size(), 4u);
    EXPECT_TRUE(fixture.lines[0].starts_with("Compiled client exporters in "));
    EXPECT_EQ(fixture.lines[2], "Compiling client exporters (shared helpers once)");

    // Cached: found again without compiling.
    fixture.lines.clear();
    // An empty log means compile_side did not run, since it logs before doing anything else.
    EXPECT_EQ(classes(*fixture.run).value(), *built);
    EXPECT_TRUE(fixture.lines.empty());

    // Shipped: used without looking for a JDK at all.
    fs::rename(*built, fixture.root / "exporters");
    // With every Java path leading nowhere, a try at compiling would fail, so success proves that
    // the shipped bundle was taken first.
    fixture.run->jdk = java::Jdk("/nowhere/javac", "/nowhere/java");
    temp.env().set("JAVA_HOME", "/nowhere");
    temp.env().set("PATH", "/nowhere");
    EXPECT_EQ(classes(*fixture.run).value(), fixture.root / "exporters");
    EXPECT_TRUE(available(fixture.root));
}

TEST(ExporterBundle, AFailedCompileLeavesNothingPublished) {
    testing::TempRoot temp;
    RunFixture fixture(temp);
    // Both sides pull in Helper, so both compiles fail and the message is the same whichever is
    // reported.
    temp.write(std::string("varneth/") + std::string(k_parity) + "/Helper.java", "not java");
    auto built = classes(*fixture.run);
    ASSERT_FALSE(built.has_value());
    EXPECT_EQ(built.error(), "javac failed (exit status: 1)");
    // The key can still be computed, because sources are hashed as text and never parsed. It gives
    // the exact place where a bundle must not appear.
    auto bundle_key = key(fixture.root).value();
    EXPECT_FALSE(fs::exists(fixture.root / ".local/exporters" / bundle_key));
    EXPECT_FALSE(available(fixture.root));
}

}  // namespace
}  // namespace varneth::prepare::exporters
