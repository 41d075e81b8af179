/*
 * Runs the mod browser's installs, updates, removals and pack imports end to end in temporary
 * folders. Tests publish projects to a fake Modrinth server or to a JSON index on disk, run the
 * real call on a home folder, then compare the returned entries, the files on disk, the installed
 * list and the exact error text. What one call leaves in the home is the starting point of the
 * next, so the steps inside a test can't be reordered. A project must be published before it is
 * fetched, and an index written before it is loaded. Refusals are checked as closely as successes:
 * the home must look as it did before the call.
 */
#include "content/mod_browser/installs/installs.hpp"
#include "content/mod_browser/installs/java_carry.hpp"
#include "content/mod_browser/installs/world_datapacks.hpp"
#include "content/mod_browser/installs/auto_update.hpp"
#include "content/mod_browser/installs/pack_import.hpp"
#include "content/mod_browser/installs/shared_import.hpp"
#include "game/instances/lookup.hpp"
#include "game/instances/removal.hpp"
#include "base/staging.hpp"
#include "support/cut_writes.hpp"
#include "support/modpack_text.hpp"
#include "mod_package/modpack/modpack_manifest.hpp"
#include "mod_package/files/wasm_check.hpp"
#include "mod_package/files/package_layout.hpp"
#include "support/test_paths.hpp"
#include <nlohmann/json.hpp>
#include "content/mod_index/mod_index.hpp"

#include <gtest/gtest.h>

#include "game/instances/installed_pack.hpp"

#include "base/files.hpp"
#include "support/fake_modrinth.hpp"
#include "support/temp_root.hpp"
#include "support/zip_maker.hpp"
#include "base/digest.hpp"
#include <unistd.h>
#include <functional>
#include <sys/statvfs.h>

namespace varneth::mod_browser::installs {
namespace {

namespace fs = std::filesystem;
using testing::FakeFile;
using testing::FakeModrinth;
using testing::FakeProject;
using testing::FakeVersion;
using testing::TempRoot;

// Builds a resource pack with a single version. With no file name given it becomes the id plus
// ".zip", so pack("top") offers top.zip holding "bytes of top" as version "top-v1". Tests compare
// those strings literally, so changing the pattern here breaks them.
FakeProject pack(std::string id, std::vector<std::string> requires_projects = {}, std::string file = "") {
    if (file.empty()) file = id + ".zip";
    return FakeProject{.id = id,
                       .slug = id + "-slug",
                       .title = "Pack " + id,
                       .type = "resourcepack",
                       .versions = {FakeVersion{.id = id + "-v1",
                                                .number = "1.0",
                                                .game_versions = {"26.3"},
                                                .loaders = {"minecraft"},
                                                .files = {FakeFile{.name = file, .bytes = "bytes of " + id}},
                                                .requires_projects = std::move(requires_projects)}}};
}

// Builds a Java mod with a single version for 1.21.1. The loaders are set on the version and not
// on the project: a test that needs the project itself to name a loader sets `loaders` afterwards,
// as the "jmod" ones do.
FakeProject mod(std::string id, std::vector<std::string> loaders, std::vector<std::string> requires_projects = {}) {
    return FakeProject{.id = id,
                       .slug = id,
                       .title = "Mod " + id,
                       .type = "mod",
                       .versions = {FakeVersion{.id = id + "-v",
                                                .number = "2.0",
                                                .game_versions = {"1.21.1"},
                                                .loaders = std::move(loaders),
                                                .files = {FakeFile{.name = id + ".jar", .bytes = "jar " + id}},
                                                .requires_projects = std::move(requires_projects)}}};
}

// The world of one Modrinth test. `home` is built from `root`, so `root` has to stay declared
// before it. The constructor points the endpoints at the fake server before a test makes its first
// request.
struct Fixture {
    TempRoot root;
    FakeModrinth modrinth;
    sources::ModrinthSource source;
    fs::path home = root.path() / "varneth";
    Fixture() { modrinth.point_endpoints(root.env()); }
    // Asks the source again on every call, so a project published a second time under the same id
    // is seen in its newer form. value() throws when the project is unknown, which ends the test
    // at once.
    SourceProject project(std::string const& id) { return source.project(id).value(); }
};

// Follows one home through a first install, a repeat and an update, each building on the files and
// the list the step before left.
TEST(BrowserInstalls, PacksComeWithTheirDependenciesOnceAndFirst) {
    Fixture f;
    f.modrinth.add_project(pack("base"));
    f.modrinth.add_project(pack("mid", {"base"}));
    f.modrinth.add_project(pack("top", {"mid", "base"}));
    // "base" is required twice, by "mid" and directly by "top", and must still give one entry.
    // Dependencies come before what needs them, so the order is base, mid, top: three entries,
    // with the asked-for pack last and the only one checked as not a dependency.
    auto installed = install_pack(f.source, f.project("top"), false, f.home, {}).value();
    ASSERT_EQ(installed.size(), 3u);
    EXPECT_EQ(installed[0].project, "base");
    EXPECT_TRUE(installed[0].dependency);
    EXPECT_EQ(installed[2].file, "resourcepacks/top.zip");
    EXPECT_FALSE(installed[2].dependency);
    EXPECT_TRUE(installed[2].checksum.starts_with("SHA-512:"));
    EXPECT_EQ(base::read_whole_file(f.home / "resourcepacks/top.zip").value(), "bytes of top");
    // The list is read back from disk here, so this also proves that the entries returned were
    // written, not just computed.
    EXPECT_EQ(read_installed(f.home).size(), 3u);

    // The same version again downloads nothing.
    f.modrinth.server().forget_seen();
    // A repeat still returns the three entries, though they come from what is already installed.
    // The loop below looks at the requests made since forget_seen(): project lookups are allowed,
    // but a path under /data/ would be a file download.
    EXPECT_EQ(install_pack(f.source, f.project("top"), false, f.home, {}).value().size(), 3u);
    for (auto const& target : f.modrinth.server().seen()) EXPECT_FALSE(target.starts_with("/data/"));

    // A newer version under another name replaces the old file after the list is written.
    auto newer = pack("top", {}, "top-2.zip");
    // The update is recognised by a new version id and a later date, and the old version follows
    // it in the list, so newest comes first. The different file name matters: with top.zip and
    // top-2.zip both possible, the test can see whether the old file was really removed.
    newer.versions[0].id = "top-v2";
    newer.versions[0].date = "2026-06-01T00:00:00Z";
    newer.versions.push_back(pack("top").versions[0]);
    f.modrinth.add_project(newer);
    // Two layers are unwrapped here: value() throws if the check itself failed, and the optional
    // inside is empty when there is nothing newer. The entry comes from the first install, so it
    // still names "top-v1".
    auto update = check_pack_update(f.source, installed[2]).value();
    ASSERT_TRUE(update);
    EXPECT_EQ(update->id, "top-v2");
    install_pack(f.source, f.project("top"), false, f.home, {}).value();
    EXPECT_FALSE(fs::exists(f.home / "resourcepacks/top.zip"));
    EXPECT_TRUE(fs::exists(f.home / "resourcepacks/top-2.zip"));
}

// Runs several refused installs against one shared home, so anything a refusal left behind would
// show up in the later cases or in the checks after the loop.
TEST(BrowserInstalls, RefusalsLeaveTheHomeAsItWas) {
    Fixture f;
    // A chain four levels below the pack installs; five levels is too deep.
    f.modrinth.add_project(pack("d5"));
    // Builds the chain from the bottom up: d4 requires d5, d3 requires d4, and so on to d0.
    // Counted from d0 there are five levels below it (d1 to d5), from d1 four. That makes d0 the
    // first refused start and d1, tried at the end, the longest accepted one.
    for (int level = 4; level >= 0; --level) {
        f.modrinth.add_project(pack(fmt::format("d{}", level), {fmt::format("d{}", level + 1)}));
    }
    auto hand_made = pack("hand");
    f.modrinth.add_project(hand_made);
    auto bad = pack("bad");
    // The source now lists a digest that isn't that of the bytes it serves, so the download
    // succeeds and the comparison afterwards has to stop the install.
    bad.versions[0].files[0].listed_sha512 = std::string(128, '0');
    f.modrinth.add_project(bad);
    f.modrinth.add_project(mod("javamod", {"fabric"}));
    auto needs_mod = pack("needs-mod", {"javamod"});
    f.modrinth.add_project(needs_mod);
    auto modpack = pack("mp");
    modpack.type = "modpack";
    f.modrinth.add_project(modpack);
    // Same missing requirement as "needs-mod", but the project is a shader for the iris loader. It
    // gets another message, one that names the mod, so the two cases cover separate paths through
    // the dependency check.
    auto shader = pack("shady", {"javamod"});
    shader.type = "shader";
    shader.versions[0].loaders = {"iris"};
    f.modrinth.add_project(shader);
    // Puts a file where the "hand" pack would go without recording it in the installed list. That
    // makes it the player's own, and the install must refuse instead of overwriting it.
    f.root.write("varneth/resourcepacks/hand.zip", "mine");
    struct Case {
        std::string project;
        std::string error;
    } cases[] = {
        {"d0", "Pack d5's dependencies go too deep."},
        {"hand", "resourcepacks/hand.zip is already there and wasn't installed by the browser: move it away first, "
                 "or keep it."},
        {"bad", "The SHA-512 checksum doesn't match: the file isn't the one its source lists. Nothing was installed."},
        {"needs-mod", "This version requires Java mods that the resource-pack installer cannot install."},
        {"mp", "Pack mp is a modpack: it is imported, not installed."},
        {"shady", "Pack shady needs Mod javamod."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.project);
        auto installed = install_pack(f.source, f.project(c.project), false, f.home, {});
        ASSERT_FALSE(installed);
        EXPECT_EQ(installed.error(), c.error);
    }
    // Looks at the home once, after all the refusals. The d0 case is the telling one: its
    // shallower dependencies were acceptable on their own, yet none of them may be in the list.
    EXPECT_TRUE(read_installed(f.home).empty());
    EXPECT_EQ(base::read_whole_file(f.home / "resourcepacks/hand.zip").value(), "mine");
    // The accepted chain comes last on purpose, since it fills the list that was just required to
    // be empty.
    EXPECT_TRUE(install_pack(f.source, f.project("d1"), false, f.home, {}));
}

// Plans a pack whose dependency has optional requirements given as projects, as versions or as
// bare file names, and checks what the plan tells the player before anything is installed.
TEST(BrowserInstalls, OptionalJavaModsAreFoundBeforeAPackGoesIn) {
    Fixture f;
    auto java = mod("jmod", {"fabric"});
    java.loaders = {"fabric"};
    f.modrinth.add_project(java);
    f.modrinth.add_project(pack("other"));
    // A version answer without a project, which the fake project list can't produce, so it is
    // written out by hand. Planning can't tell what such a dependency is and has to fail instead
    // of guessing.
    f.modrinth.server().reply("/version/orphan", R"({"id": "orphan", "files": []})");
    struct Case {
        char const* name;
        std::vector<std::string> projects;
        std::vector<std::string> versions;
        std::vector<std::string> files;
        // Holds three outcomes in one value: false for no optional Java mods, true for some, and
        // an error when planning must fail.
        Result<bool> optional_java_mods;
    };
    std::vector<Case> cases = {
        {"none", {}, {}, {}, false},
        {"a resource pack", {"other"}, {}, {}, false},
        {"a Java mod", {"other", "jmod"}, {}, {}, true},
        {"a Java mod's version", {}, {"jmod-v"}, {}, true},
        {"a jar Modrinth doesn't know", {}, {}, {"Extra.JAR"}, true},
        {"a file that is no jar", {}, {}, {"notes.txt"}, false},
        {"a version naming no project", {}, {"orphan"}, {},
         fail("Modrinth did not identify the project for an optional dependency.")},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto optional = pack("dep");
        optional.versions[0].optional_projects = c.projects;
        optional.versions[0].optional_versions = c.versions;
        optional.versions[0].optional_files = c.files;
        // The same id is published again in every round with other optional dependencies, so each
        // plan has to work from what the server says now.
        f.modrinth.add_project(optional);
        // Found in a dependency as in the pack itself.
        f.modrinth.add_project(pack("top", {"dep"}));
        auto top = f.project("top");
        auto plan = plan_pack_install(f.source, top, f.source.versions(top).value(), false);
        // Compares whether there is a value, not the value itself: a case that expects `false` is
        // still a successful plan and must not be mixed up with a failure.
        ASSERT_EQ(plan.has_value(), c.optional_java_mods.has_value());
        if (!plan) {
            EXPECT_EQ(plan.error(), c.optional_java_mods.error());
            continue;
        }
        // Two items, "dep" and then "top". The optional mod adds no third item: it changes the
        // flag and the note, not what gets installed.
        ASSERT_EQ(plan->items.size(), 2u);
        EXPECT_EQ(plan->items.back().project.id, "top");
        EXPECT_EQ(plan->optional_java_mods, *c.optional_java_mods);
        EXPECT_EQ(plan->note, *c.optional_java_mods ? std::optional(optional_java_mods_note()) : std::nullopt);
    }
    EXPECT_EQ(optional_java_mods_note(), "Features that use optional Java mods may be missing in Varneth.");
    // Seven plans were made by now, and planning alone must not have written to the installed
    // list.
    EXPECT_TRUE(read_installed(f.home).empty());
}

// Takes one installed pack through a refused, an overtaken, an accepted and a needless update.
// Each step relies on the list and the file the one before left.
TEST(BrowserInstalls, UpdatesThatLeaveFeaturesOutAskFirst) {
    Fixture f;
    auto java = mod("jmod", {"fabric"});
    java.loaders = {"fabric"};
    f.modrinth.add_project(java);
    f.modrinth.add_project(pack("up"));
    // back() is the pack itself, because dependencies are placed ahead of it. The entry is kept as
    // the old state that the updates below start from.
    auto installed = install_pack(f.source, f.project("up"), false, f.home, {}).value().back();
    auto newer = pack("up", {}, "up-2.zip");
    newer.versions[0].id = "up-v2";
    newer.versions[0].number = "2.0";
    newer.versions[0].date = "2026-06-01T00:00:00Z";
    newer.versions[0].optional_projects = {"jmod"};
    newer.versions.push_back(pack("up").versions[0]);
    f.modrinth.add_project(newer);

    std::vector<std::string> asked;
    // Makes the callback that update_pack asks. `asked` is captured by reference so the test can
    // read the questions afterwards; `yes` and `meanwhile` are copied, because the returned lambda
    // outlives this call and references to its parameters would dangle. `meanwhile` runs before
    // the answer is given, which places a change exactly between question and install.
    auto answer = [&](bool yes, std::function<void()> meanwhile = {}) {
        return [&asked, yes, meanwhile](SourceVersion const& version, std::string const& warning) {
            asked.push_back(version.version_number + ": " + warning);
            if (meanwhile) meanwhile();
            return yes;
        };
    };
    auto refused = update_pack(f.source, installed, f.home, answer(false), {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Update canceled.");
    // Exactly one question, made of the new version's number and the warning. The vector
    // comparison also fails if the player was asked twice.
    EXPECT_EQ(asked, std::vector<std::string>{"2.0: " + optional_java_mods_note()});
    EXPECT_TRUE(fs::exists(f.home / "resourcepacks/up.zip"));

    // Removed while the player read the question: nothing is installed.
    auto changed = update_pack(f.source, installed, f.home, answer(true, [&] { (void)write_installed(f.home, {}); }), {});
    // The callback said yes but emptied the list while asking, so the consent belongs to a state
    // that is gone. The update has to read the list again after the answer and stop there.
    ASSERT_FALSE(changed);
    EXPECT_EQ(changed.error(), "The installed pack changed while this update was being checked.");
    EXPECT_FALSE(fs::exists(f.home / "resourcepacks/up-2.zip"));
    // Puts the old entry back. Emptying the list did not touch up.zip, so entry and file match
    // again and the next update starts from a proper install.
    ASSERT_TRUE(write_installed(f.home, {installed}));

    auto updated = update_pack(f.source, installed, f.home, answer(true), {}).value();
    ASSERT_EQ(updated.size(), 1u);
    EXPECT_EQ(updated[0].version, "up-v2");
    EXPECT_FALSE(fs::exists(f.home / "resourcepacks/up.zip"));
    EXPECT_TRUE(fs::exists(f.home / "resourcepacks/up-2.zip"));
    asked.clear();
    // The entry returned by the update is already the newest version: the result is an empty list
    // rather than an error, and the cleared `asked` shows that no question was put.
    EXPECT_TRUE(update_pack(f.source, updated[0], f.home, answer(true), {}).value().empty());
    EXPECT_TRUE(asked.empty());

    // Keeps the entry of a pack but gives it the id of a Java mod, as if the project had changed
    // its kind since the install. The kind is therefore checked on what the source says, not on
    // what the entry says.
    auto not_a_pack = installed;
    not_a_pack.project = "jmod";
    EXPECT_EQ(update_pack(f.source, not_a_pack, f.home, answer(true), {}).error(),
              "This project is no longer a Modrinth resource pack.");
}

// A content-only Fabric mod for 1.21: a block model and a recipe in the singular folders.
std::string content_jar(fs::path const& scratch, std::string const& id, std::string const& data_folder = "recipe") {
    // The zip is made as a real file first and its bytes are then read back, since the fake server
    // hands out bytes. The id given here is the mod id declared inside the jar, which tests choose
    // different from the project id.
    auto path = scratch / (id + ".jar");
    testing::make_zip(path, {{"fabric.mod.json", R"({"schemaVersion": 1, "id": ")" + id + R"(", "version": "2.0"})"},
                             {"assets/" + id + "/models/block/a.json", R"({"parent": "block/cube_all"})"},
                             {"data/" + id + "/" + data_folder + "/a.json", R"({"type": "minecraft:crafting_shaped"})"}});
    return base::read_whole_file(path).value();
}

// Carries Java mods into a home: a pair that need each other, a repeat, a mod for an older game
// and two clashes over a name. All share one home, so the clash cases run beside the two mods that
// went in.
TEST(BrowserInstalls, JavaModsAreCarriedOnceEachAndSelected) {
    Fixture f;
    // a and b require each other; c is made for 1.20 and runs nowhere.
    auto a = mod("a", {"fabric"}, {"b"});
    // Project "a" ships a jar declaring the mod id "amod". With the two names different, the
    // checks below show that folders and selection lines follow the id in the jar, not the
    // project.
    a.versions[0].files[0].bytes = content_jar(f.root.path(), "amod");
    auto b = mod("b", {"fabric"}, {"a"});
    b.versions[0].files[0].bytes = content_jar(f.root.path(), "bmod");
    auto c = mod("c", {"fabric"});
    c.versions[0].files[0].bytes = content_jar(f.root.path(), "cmod", "recipes");
    for (auto const& one : {a, b, c}) f.modrinth.add_project(one);

    auto installed = install_pack(f.source, f.project("a"), true, f.home, {});
    ASSERT_TRUE(installed) << installed.error();
    // The requirement goes round in a circle, a to b and back to a, and must end there: b once as
    // the dependency, then a once as the mod asked for.
    ASSERT_EQ(installed->size(), 2u);
    EXPECT_EQ((*installed)[0].file, "varneth-mods/bmod");
    EXPECT_TRUE((*installed)[0].dependency);
    EXPECT_EQ((*installed)[1].file, "varneth-mods/amod");
    EXPECT_FALSE((*installed)[1].dependency);
    EXPECT_TRUE((*installed)[1].checksum.starts_with("SHA-512:"));
    EXPECT_TRUE(fs::is_directory(f.home / "varneth-mods/amod"));
    // Being selected is a line per mod in this text file, keyed by mod id. The lines stand in
    // install order, dependency first.
    EXPECT_EQ(base::read_whole_file(f.home / "varneth-mods.txt").value(), "mod.bmod:true\nmod.amod:true\n");
    EXPECT_EQ(read_installed(f.home).size(), 2u);

    // The check is kept by the jar's digest: a second install downloads no jar.
    auto const& jar = f.project("a");
    // Forgets the earlier requests, so the loop below judges the second install alone. The first
    // one's jar downloads would otherwise fail it.
    f.modrinth.server().forget_seen();
    ASSERT_TRUE(install_pack(f.source, jar, true, f.home, {}));
    for (auto const& target : f.modrinth.server().seen()) EXPECT_FALSE(target.ends_with(".jar")) << target;

    auto refused = install_pack(f.source, f.project("c"), true, f.home, {});
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("Mod c doesn't run in Varneth: Made for Minecraft 1.20 or older"))
        << refused.error();
    EXPECT_FALSE(fs::exists(f.home / "varneth-mods/cmod"));

    // A folder of that id that the browser didn't put there stays.
    f.modrinth.add_project([&] {
        auto d = mod("d", {"fabric"});
        d.versions[0].files[0].bytes = content_jar(f.root.path(), "dmod");
        return d;
    }());
    // An empty folder is enough to block the install. What counts is that the name is taken and
    // the installed list has no entry for it, not what lies inside.
    fs::create_directories(f.home / "varneth-mods/dmod");
    EXPECT_EQ(install_pack(f.source, f.project("d"), true, f.home, {}).error(),
              (f.home / "varneth-mods/dmod").string() +
                  " is already there and wasn't installed by the browser: move it away first.");

    // A package of another name that declares the same mod id.
    f.modrinth.add_project([&] {
        auto e = mod("e", {"fabric"});
        e.versions[0].files[0].bytes = content_jar(f.root.path(), "emod");
        return e;
    }());
    // The folder is called "other" and lies in another mods folder, so neither its name nor its
    // place gives the clash away. It is found through the id in its varneth-mod.toml, and the
    // message names the folder so the player knows what to remove.
    auto other = f.home / "varneth-native-mods/other";
    fs::create_directories(other);
    ASSERT_TRUE(base::write_file_atomic(other / "varneth-mod.toml",
                                        "id = \"emod\"\nname = \"E\"\nversion = \"1.0.0\"\napi = \"0.2\"\ncapabilities = []\n"));
    auto taken = install_pack(f.source, f.project("e"), true, f.home, {});
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error(),
              "Another mod already uses the id emod (" + other.string() + "): remove it first to install Mod e.");
    EXPECT_FALSE(fs::exists(f.home / "varneth-mods/emod"));
}

// Writes cached check results by hand and asks whether they are believed. A record that isn't
// usable counts as no record, so cached_check answers empty instead of failing.
TEST(BrowserInstalls, JarChecksKeepOnlyRecordsTheyCanUse) {
    TempRoot root;
    // Lists a SHA-512 but no SHA-1. The cache key is then the first 40 characters of that digest,
    // here 40 times 'a', which is the folder name used below and the key compared at the end.
    sources::SourceFile file{.url = "", .filename = "x.jar", .sha512 = std::string(128, 'a')};
    // A whole check.json; `namespaces` is left out when asked, as an older carry did.
    auto record = [](std::string const& id, std::string const& verdict, std::string const& summary,
                     bool namespaces = true) {
        // Writes the JSON by hand so that a single field can be wrong while the rest stays
        // complete. A refused case then fails for the field its label names, not for a missing
        // one.
        return R"({"mod_id": ")" + id + R"(", "name": "", "version": "", "loader": "", "license": "", "verdict": ")" +
               verdict + R"(", "summary": ")" + summary + R"(", "ports": [], "skipped": [], "depends": [], )" +
               (namespaces ? R"("namespaces": [], )" : "") +
               R"("code": {"classes": 0, "features": {}, "events": [], "examples": {}}})";
    };
    // The summary of a refusal over a mod id that would be accepted today, as the hyphenated id
    // case shows. It makes a record outdated only together with the verdict "no": the same text on
    // a "partly" record is kept.
    std::string const outdated = "Can't be carried over: mod id A is not [a-z0-9_]{1,64}: rename it before carrying over";
    struct Case {
        std::string label;
        std::string record;
        bool kept;
    } const cases[] = {
        {"a plain record", record("ok", "works", "Fine."), true},
        {"a hyphenated id", record("fabric-api", "partly", ""), true},
        {"an id that is a path", record("../../x", "works", ""), false},
        {"an unknown verdict", record("ok", "maybe", ""), false},
        {"no namespaces", record("ok", "works", "Fine.", false), false},
        {"an outdated refusal", record("ok", "no", outdated), false},
        {"that summary on a partial carry", record("ok", "partly", outdated), true},
    };
    auto folder = root.path() / "mod-browser/checks-1" / std::string(40, 'a');
    fs::create_directories(folder);
    for (auto const& c : cases) {
        // Every case overwrites the same check.json, so cached_check has to read the file on each
        // call; an answer remembered from the case before would break the next one.
        ASSERT_TRUE(base::write_file_atomic(folder / "check.json", c.record));
        EXPECT_EQ(cached_check(root.path(), file).has_value(), c.kept) << c.label;
    }
    // 30 characters can't be a whole SHA-1, which has 40 in hex, and no SHA-512 is given either.
    // No key results, so such a file can't share a cache folder with another.
    EXPECT_FALSE(check_key(sources::SourceFile{.sha1 = std::string(30, 'a')}));
    EXPECT_EQ(check_key(file), std::string(40, 'a'));
}

// Fetches data packs into one world: one that is read in part, one that isn't read at all and one
// whose id tries to leave the folder.
TEST(BrowserInstalls, DataPacksGoIntoAWorldOnlyWhenVarnethReadsSomeOfThem) {
    Fixture f;
    // Publishes a data pack made of the given files. The list is taken by value because the
    // pack.mcmeta that a pack needs is added to it here. The project is returned by way of the
    // source, so tests hold it as a download would see it.
    auto datapack = [&](std::string const& id, std::vector<std::pair<std::string, std::string>> files) {
        auto zip = f.root.path() / (id + ".zip");
        files.emplace_back("pack.mcmeta", R"({"pack": {"pack_format": 61, "description": "d"}})");
        testing::make_zip(zip, files);
        auto project = pack(id);
        project.type = "datapack";
        project.versions[0].loaders = {"datapack"};
        project.versions[0].files[0].bytes = base::read_whole_file(zip).value();
        f.modrinth.add_project(project);
        return f.project(id);
    };
    auto world = f.home / "saves" / "W";
    f.root.write("varneth/saves/W/level.dat", "x");
    auto mixed = datapack("mixed", {{"data/m/function/a.mcfunction", "say hi"},
                                    {"data/m/function/b.mcfunction", "say hi"},
                                    {"data/m/worldgen/world_preset/p.json", "{}"}});
    auto added = fetch_datapack(f.source, mixed, false, world, {});
    ASSERT_TRUE(added) << added.error();
    EXPECT_EQ(added->version, "1.0");
    EXPECT_TRUE(fs::exists(world / "datapacks" / added->file));
    // The counts come from the three files above: two functions that run and one world preset that
    // isn't read yet. A pack with something in each group is still worth installing and is
    // described with both halves.
    EXPECT_EQ(pack_runs_line(added->contents), "Runs its function (2). Not read yet: worldgen/world_preset (1).");

    auto unread = datapack("unread", {{"data/m/worldgen/world_preset/p.json", "{}"}});
    EXPECT_EQ(fetch_datapack(f.source, unread, false, world, {}).error(),
              "Pack unread would change nothing in Varneth yet: Varneth doesn't read its worldgen/world_preset.");
    // Counts what lies in the world's datapacks folder: the one file from "mixed". Temporary files
    // left by the refused pack would be counted too.
    std::size_t count = 0;
    for ([[maybe_unused]] auto const& entry : fs::directory_iterator(world / "datapacks")) ++count;
    EXPECT_EQ(count, 1u);  // the unread pack left nothing

    // The id names the temporary folder that is removed whole afterwards.
    auto climbing = mixed;
    // Starts from a project that installs fine and changes nothing but its id, so the id alone
    // explains the refusal. It has to be refused before it is used as a path, since the folder it
    // names gets deleted afterwards.
    climbing.id = "../../outside";
    EXPECT_EQ(fetch_datapack(f.source, climbing, false, world, {}).error(),
              "\"../../outside\" isn't a plain file name.");
}

// Plans and installs mods for instances that run Java Minecraft, then follows one mod through
// being switched off, updated, removed and installed again. The later steps depend on the file
// names and the on or off state left by the earlier ones.
TEST(BrowserInstalls, JavaInstancesGetWhatTheirLoaderRuns) {
    Fixture f;
    f.modrinth.add_project(mod("fab", {"fabric"}));
    f.modrinth.add_project(mod("a", {"fabric"}, {"b"}));
    f.modrinth.add_project(mod("b", {"fabric"}, {"a"}));
    f.modrinth.add_project(mod("forgeonly", {"forge"}));
    auto modpack = mod("mp", {"fabric"});
    modpack.type = "modpack";
    f.modrinth.add_project(modpack);
    f.modrinth.add_project(mod("needs-pack", {"fabric"}, {"mp"}));
    // The mods published above list fabric or forge but never quilt. A quilt instance takes the
    // fabric ones and refuses the forge one, which is what the cases and the installs below rely
    // on.
    instances::JavaGame quilt{.minecraft = "1.21.1", .loader = instances::Loader{instances::LoaderKind::Quilt, "0.26"}};
    // No loader is set, which makes it a plain game. Mods can't run there, and the message asks
    // for a loader instead of saying that no version fits.
    instances::JavaGame vanilla{.minecraft = "1.21.1"};
    struct Case {
        std::string project;
        instances::JavaGame game;
        std::string error;
    } cases[] = {
        {"forgeonly", quilt, "Mod forgeonly has no version for Minecraft 1.21.1 with quilt."},
        {"fab", vanilla,
         "This instance plays vanilla Minecraft 1.21.1: give it a loader (Fabric, Quilt...) for mods."},
        {"needs-pack", quilt, "A modpack is imported as its own instance."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.project);
        EXPECT_EQ(plan_java_install(f.source, c.game, f.project(c.project)).error(), c.error);
    }
    // Another circle, a and b needing each other, this time through the Java planner: two items,
    // with the dependency ahead of the mod that was asked for.
    auto both = plan_java_install(f.source, quilt, f.project("a")).value();
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].project.id, "b");
    EXPECT_TRUE(both[0].dependency);

    auto game = f.root.path() / "java-game";
    auto installed = install_java_content(f.source, quilt, f.project("fab"), game, {}).value();
    ASSERT_EQ(installed.size(), 1u);
    EXPECT_EQ(installed[0].file, "mods/fab.jar");
    // Switched off twice: the second finds it off already.
    ASSERT_TRUE(set_content_enabled(game, installed[0], false));
    // Asks for a state that already holds. The file carries its ".disabled" ending by now, so the
    // call has to accept finding it under that name instead of failing on the missing plain one.
    ASSERT_TRUE(set_content_enabled(game, installed[0], false));
    EXPECT_FALSE(content_enabled(game, installed[0]));
    // An update keeps it off.
    auto newer = mod("fab", {"fabric"});
    // The update has both a new version id and a new file name. With fab.jar and fab-2.jar apart,
    // the checks can tell the new file from a leftover of the old one in either state.
    newer.versions[0].id = "fab-v2";
    newer.versions[0].files[0].name = "fab-2.jar";
    auto target = loaders::content_target(quilt);
    // Asked before the newer version is published, so the answer is a success holding nothing.
    // After publishing, the same call is unwrapped twice: once for the result and once for the
    // optional version.
    EXPECT_EQ(find_update(f.source, target, installed[0]).value(), std::nullopt);
    f.modrinth.add_project(newer);
    EXPECT_EQ(find_update(f.source, target, installed[0]).value().value().id, "fab-v2");
    auto updated = install_java_content(f.source, quilt, f.project("fab"), game, {}).value();
    // Three names are checked because an update could go wrong in three ways: switching the mod
    // on, leaving the old disabled file beside the new one, or bringing the old file back under
    // its plain name.
    EXPECT_TRUE(fs::exists(game / "mods/fab-2.jar.disabled"));
    EXPECT_FALSE(fs::exists(game / "mods/fab.jar.disabled"));
    EXPECT_FALSE(fs::exists(game / "mods/fab.jar"));
    // The entry keeps the plain name "mods/fab-2.jar" although the file on disk ends in
    // ".disabled". Removal must look for both forms; the line below shows that the disabled one is
    // gone.
    EXPECT_EQ(remove_java_content(game, "fab").value().file, "mods/fab-2.jar");
    EXPECT_FALSE(fs::exists(game / "mods/fab-2.jar.disabled"));
    EXPECT_EQ(remove_java_content(game, "fab").error(), "fab wasn't installed by the browser.");

    // A switched-off mod updated to a file of the same name: the new download is the twin.
    auto again = install_java_content(f.source, quilt, f.project("fab"), game, {}).value();
    // Switching it off first leaves fab-2.jar.disabled on disk. The update that follows brings a
    // file of the very same name, so old and new want the same place and only the bytes tell them
    // apart.
    ASSERT_TRUE(set_content_enabled(game, again[0], false));
    auto same_name = newer;
    same_name.versions[0].id = "fab-v3";
    same_name.versions[0].files[0].bytes = "jar fab three";
    f.modrinth.add_project(same_name);
    ASSERT_TRUE(install_java_content(f.source, quilt, f.project("fab"), game, {}));
    // No plain fab-2.jar may remain, or the game would load a mod the player had switched off. The
    // disabled file must hold the new bytes, which shows that the old copy was replaced and not
    // merely kept.
    EXPECT_FALSE(fs::exists(game / "mods/fab-2.jar"));
    EXPECT_EQ(base::read_whole_file(game / "mods/fab-2.jar.disabled").value(), "jar fab three");
    // Deleted by hand, then removed: the entry goes all the same.
    fs::remove(game / "mods/fab-2.jar.disabled");
    // The version read here is the third one, so the entry had been updated along with the file.
    // Removing it succeeds without a file, because a stale entry could not be cleared otherwise.
    EXPECT_EQ(remove_java_content(game, "fab").value().version, "fab-v3");
    EXPECT_TRUE(read_installed(game).empty());
}

// Picks a version for a game and a loader from lists in a fixed order, then checks how the same
// target turns into a search.
TEST(BrowserInstalls, TheFirstFittingVersionIsChosen) {
    auto version = [](std::string id, std::vector<std::string> loaders, std::string game = "1.21.1") {
        return SourceVersion{.id = std::move(id), .game_versions = {std::move(game)}, .loaders = std::move(loaders),
                             .files = {downloads::SourceFile{.filename = "f.jar"}}};
    };
    // Two quilt versions that match by loader and game but can't be installed: one is blocked, the
    // other has no files. They stand first in the list, so a pick that looked at loader and game
    // alone would return them.
    auto blocked = version("quilt-blocked", {"quilt"});
    blocked.blocked = "taken down";
    auto empty = version("quilt-empty", {"quilt"});
    empty.files.clear();
    // The order decides the results. Taking the first four for quilt: the first two can't be
    // installed, "fabric-old" is for 1.20.1, so "fabric" is what remains. With the whole list
    // "quilt" wins although "fabric" stands before it, since the instance's own loader goes ahead
    // of the fallback.
    std::vector<SourceVersion> const mods{blocked, empty, version("fabric-old", {"fabric"}, "1.20.1"),
                                          version("fabric", {"fabric"}), version("quilt", {"quilt"})};
    std::vector<SourceVersion> const packs{version("mc-old", {"minecraft"}, "1.20.1"), version("iris", {"iris"}),
                                           version("mc", {"minecraft"})};
    loaders::ContentTarget const quilt{"1.21.1", "quilt"}, fabric{"1.21.1", "fabric"}, vanilla{"1.21.1", std::nullopt};
    struct Case {
        char const* what;
        loaders::ContentTarget target;
        ProjectKind kind;
        // A reference, so that the shared lists aren't copied. The shorter lists in the cases are
        // temporaries that live as long as `cases`, because brace initialisation of a plain struct
        // extends them. Giving Case a constructor would end that and leave the references
        // dangling.
        std::vector<SourceVersion> const& versions;
        std::optional<std::string> chosen;
    } cases[] = {
        {"quilt before fabric", quilt, ProjectKind::Mod, mods, "quilt"},
        {"fabric never takes quilt", fabric, ProjectKind::Mod, {mods.begin(), mods.begin() + 3}, std::nullopt},
        {"quilt falls back to fabric", quilt, ProjectKind::Mod, {mods.begin(), mods.begin() + 4}, "fabric"},
        {"no loader, no mod", vanilla, ProjectKind::Mod, mods, std::nullopt},
        {"packs list minecraft", vanilla, ProjectKind::ResourcePack, packs, "mc"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto chosen = pick_compatible_version(c.target, c.kind, c.versions);
        // Reduces the pick to its id, or to nothing, so a wrong choice shows up in the failure
        // message by name.
        EXPECT_EQ(chosen ? std::optional(chosen->id) : std::nullopt, c.chosen);
    }

    // For mods the search text is trimmed and the instance's loader and game version narrow the
    // results. Without filters from the player the sort order stays unset and the side open.
    auto mods_search = java_search_query(quilt, "  sodium ", ProjectKind::Mod, {});
    EXPECT_EQ(mods_search.text, "sodium");
    EXPECT_EQ(mods_search.loader, "quilt");
    EXPECT_EQ(mods_search.game_version, "1.21.1");
    EXPECT_EQ(mods_search.sort, std::nullopt);
    EXPECT_EQ(mods_search.side, sources::SearchSide::Any);
    EXPECT_FALSE(mods_search.show_everything);
    auto packs_search = java_search_query(
        quilt, "", ProjectKind::ResourcePack,
        {.categories = {"8x-"}, .side = sources::SearchSide::Server, .sort = sources::SortOrder::Newest});
    // Resource packs don't depend on a loader, so none is sent even though the instance has one.
    // The categories, side and order chosen by the player are passed on unchanged.
    EXPECT_EQ(packs_search.loader, std::nullopt);
    EXPECT_TRUE(packs_search.show_everything);
    EXPECT_EQ(packs_search.limit, 20u);
    EXPECT_EQ(packs_search.categories, std::vector<std::string>{"8x-"});
    EXPECT_EQ(packs_search.side, sources::SearchSide::Server);
    EXPECT_EQ(packs_search.sort, sources::SortOrder::Newest);
}

// Removes entries by slug and by project id, then tries one whose file lies outside the content
// folders. The list on disk is checked as well as the files.
TEST(BrowserInstalls, RemovalTouchesOnlyContentFolders) {
    TempRoot root;
    auto home = root.path() / "home";
    root.write("home/resourcepacks/p.zip", "p");
    root.write("home/varneth-mods/own.vmod", "v");
    root.write("home/secret.txt", "keep");
    root.write("home/varneth-mods.txt", "mod.own:true\nmod.other:true\n");
    // The first entry has a slug that differs from its project id, the second has no slug, and the
    // third names a path that climbs out of the home. Removal is asked for by "pack", "own" and
    // "outside", so both ways of naming an entry are used.
    std::vector<Entry> entries{
        {.project = "p", .slug = "pack", .title = "P", .kind = EntryKind::ResourcePack, .file = "resourcepacks/p.zip"},
        {.source = SourceId::Varneth, .project = "own", .title = "Own", .file = "varneth-mods/own.vmod"},
        {.project = "x", .slug = "outside", .title = "X", .kind = EntryKind::ResourcePack, .file = "../home/secret.txt"},
    };
    ASSERT_TRUE(write_installed(home, entries));
    EXPECT_EQ(remove_installed(home, "pack").value().title, "P");
    EXPECT_FALSE(fs::exists(home / "resourcepacks/p.zip"));
    EXPECT_EQ(remove_installed(home, "own").value().title, "Own");
    // Removing a mod also takes its own line out of the selection file. The line of the other mod
    // stays, though no entry in the list belongs to it.
    EXPECT_EQ(base::read_whole_file(home / "varneth-mods.txt").value(), "mod.other:true\n");
    // An entry naming a file outside the content folders is left out when the list is
    // read, so there is nothing to remove and the file stays; the entry itself stays in
    // the list through the removals' writes.
    EXPECT_FALSE(remove_installed(home, "outside"));
    EXPECT_TRUE(fs::exists(home / "secret.txt"));
    EXPECT_TRUE(read_installed(home).empty());
    // Looks at the raw text of the list because read_installed hides this entry. The removals
    // above rewrote the file, and an entry that can't be used must survive that instead of being
    // dropped silently.
    EXPECT_NE(base::read_whole_file(home / "mod-browser.json").value().find("\"file\": \"../home/secret.txt\""),
              std::string::npos);
    // The entry's kind is what gets refused here. Its file was removed earlier in the test, yet
    // the answer is about resource packs not being mods, so the kind is looked at first.
    EXPECT_EQ(set_content_enabled(home, entries[0], false).error(), "P isn't a mod: only mods turn on and off.");
}

}  // namespace
}  // namespace varneth::mod_browser::installs

namespace varneth::mod_browser::installs {
namespace {

// A local index with a resource pack whose file lies beside it, one taken down and one
// made for the earlier mod system.
struct LocalIndex {
    // Declared first because the paths below are built from it.
    TempRoot root;
    fs::path home = root.path() / "varneth";
    fs::path pack_file = root.path() / "files" / "glass.zip";
    std::string sha256;

    // The order is fixed: the zip must exist before it can be hashed, and version() writes that
    // hash and the file's size into the index. A later change to the zip would need a new hash and
    // a new index.
    LocalIndex() {
        fs::create_directories(pack_file.parent_path());
        testing::make_zip(pack_file, {{"pack.mcmeta", R"({"pack": {"pack_format": 46, "description": "x"}})"}});
        sha256 = base::file_digest_hex(base::DigestKind::Sha256, pack_file).value();
        write_index({"1.0"});
    }

    // One version as JSON, pointing at the real zip by a file URL. Doubled braces are how fmt
    // writes a single one. `extra` is pasted in right after a value, so it must start with a
    // comma, as the "capabilities" one does.
    std::string version(std::string const& number, std::string const& extra = "") const {
        return fmt::format(R"({{"version": "{}", "api": "46", "game": "26.3"{}, "file": {{"name": "glass.zip",
            "url": "file://{}", "size": {}, "sha256": "{}"}}}})",
                           number, extra, pack_file.string(), fs::file_size(pack_file), sha256);
    }

    // `versions` is pasted between the brackets as it is, so it must already be a comma-separated
    // list of version objects. The summary is shared by all projects built here, which the search
    // test depends on.
    static std::string project(std::string const& id, std::string const& name, std::string const& versions) {
        return fmt::format(R"({{"id": "{}", "kind": "resourcepack", "name": "{}", "summary": "Clear glass panes",
            "license": "MIT", "source": "https://example.org/{}", "authors": ["Ann"], "downloads": 5,
            "versions": [{}]}})",
                           id, name, id, versions);
    }

    // The glass pack's versions, newest first.
    void write_index(std::vector<std::string> const& glass_versions, std::string const& extra_project = "") {
        std::string versions;
        // Joins the versions with commas, none before the first. The order given is the order in
        // the index, so {"1.1", "1.0"} makes versions[1] the older one.
        for (auto const& number : glass_versions) versions += (versions.empty() ? "" : ", ") + version(number);
        // "gone" is listed as a project and under "revoked", which makes it taken down.
        // `extra_project` follows the third project directly, so it has to begin with a comma and
        // ends up last in the list.
        auto document = fmt::format(
            R"({{"schema": 1, "projects": [{}, {}, {}{}], "revoked": [{{"id": "gone", "reason": "It broke worlds."}}]}})",
            project("glass", "Clear Glass", versions), project("gone", "Gone Glass", version("1.0")),
            project("old", "Old Glass", version("0.9", R"(, "capabilities": ["hooks"])")), extra_project);
        auto index = root.write("index.json", document);
        // The index is found through this variable. Writing it again replaces the file at the same
        // path, so a test has to load the index after its last write.
        root.env().set("VARNETH_MOD_INDEX", index.string());
    }
};

// Searches the local index, installs the one pack that can run, then checks why the others can't.
TEST(RegistryInstalls, SearchShowsWhatRunsAndInstallsItChecked) {
    LocalIndex local;
    sources::OwnIndexSource source;
    // Capital letters and a double space must not matter. The three projects match although two
    // have no "clear" in their names: the word is in the summary they share. Projects that can't
    // be installed stay in the results, with a note saying why.
    auto hits = source.search(sources::SearchQuery{.text = "CLEAR  glass", .kind = ProjectKind::ResourcePack}).value();
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].id, "glass");
    EXPECT_FALSE(hits[0].note);
    EXPECT_EQ(hits[1].note, "Taken down: It broke worlds.");
    EXPECT_EQ(hits[2].note, "Made for Varneth's earlier mod system: it can't be installed yet.");
    // The third hit's note contains the word "mod", yet the search for it finds nothing: notes are
    // shown to the player but not searched.
    EXPECT_TRUE(source.search(sources::SearchQuery{.text = "mod", .kind = ProjectKind::ResourcePack}).value().empty());

    auto installed = install_pack(source, source.project("glass").value(), false, local.home, {}).value();
    ASSERT_EQ(installed.size(), 1u);
    EXPECT_EQ(installed[0].file, "resourcepacks/glass.zip");
    // The index lists a SHA-256, so the entry keeps that one. Modrinth installs in the tests above
    // record a SHA-512, and the prefix tells the two apart.
    EXPECT_EQ(installed[0].checksum, "SHA-256:" + local.sha256);
    EXPECT_EQ(installed[0].verdict, "Unsigned");
    EXPECT_TRUE(fs::exists(local.home / "resourcepacks/glass.zip"));
    // The folder used while downloading remains, but nothing may be left in it once the file has
    // moved to its place.
    EXPECT_TRUE(fs::is_empty(local.home / "mod-browser/downloads"));

    struct Case {
        std::string project;
        std::string error;
    } cases[] = {
        {"gone", "Gone Glass was taken down: It broke worlds."},
        {"old", "Old Glass: Can't install: it was made for Varneth's earlier mod system (hooks)."},
        {"missing", "missing isn't in Varneth's registry."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.project);
        auto project = source.project(c.project);
        // "missing" already fails when the project is looked up, the other two when they are
        // installed. Both ways are brought to the same result type so that one comparison serves
        // them. The separate home keeps the glass pack installed above out of it.
        auto outcome = project ? install_pack(source, *project, false, local.home / "other", {})
                               : Result<std::vector<Entry>>(fail("{}", project.error()));
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error(), c.error);
    }
}

}  // namespace
}  // namespace varneth::mod_browser::installs

namespace varneth::mod_browser::installs {
namespace {

// A pass checks a shader pack's update against the shader API the home's game serves,
// made current for the pass and put back after it.
TEST(RegistryInstalls, AShaderPackUpdatesForTheShaderApiItsGameServes) {
    // Needs an index holding two shader versions, then installs the older one while the right API
    // is current and updates it later from outside that scope.
    LocalIndex local;
    // Makes one glow version and returns its index entry. Each version has its own file on disk,
    // while the name listed is glow.vshader for both, so the update replaces a file of the same
    // name.
    auto glow = [&](std::string const& number) {
        auto file = local.root.path() / "files" / ("glow-" + number + ".vshader");
        testing::make_zip(file, {{"varneth-shaders.toml", "schema = 1\nid = \"glow\"\nname = \"Glow\"\nversion = \"" +
                                                              number + "\"\napi = \"0.3\"\n[sky]\nfile = \"sky.wgsl\"\n"},
                                 {"sky.wgsl", "fn other() {}\n"}});
        return fmt::format(R"({{"version": "{}", "api": "0.3", "game": "26.3", "file": {{"name": "glow.vshader",
            "url": "file://{}", "size": {}, "sha256": "{}"}}}})",
                           number, file.string(), fs::file_size(file),
                           base::file_digest_hex(base::DigestKind::Sha256, file).value());
    };
    // Starts with a comma because write_index pastes it behind its own three projects.
    auto shader_project = [](std::string const& versions) {
        return fmt::format(R"(, {{"id": "glow", "kind": "shader", "name": "Glow", "summary": "Glowing skies",
            "license": "MIT", "source": "https://example.org/glow", "authors": ["Ann"], "downloads": 5,
            "versions": [{}]}})",
                           versions);
    };
    local.write_index({"1.0"}, shader_project(glow("1.1") + ", " + glow("1.0")));
    // Says that this home's game serves shader APIs 0.2 and 0.3. Both glow versions ask for 0.3,
    // so whether they fit depends on this being the current setting.
    shader_packs::CurrentShaderApi const serves{local.home, {{"0.2", "0.3"}, std::nullopt}};
    {
        // The scope lasts for the install and ends at the closing brace. That is what lets the
        // pass right after it run against the fallback API, where the same pack doesn't fit.
        shader_packs::ShaderApiScope scope(local.home, [&] { return serves; });
        auto index = mod_index::load_mod_index().value();
        // The extra project is the last one in the index, and its versions stand newest first, so
        // versions[1] is 1.0, the one that can still be updated.
        auto const& project = index->projects.back();
        ASSERT_EQ(project.id, "glow");
        ASSERT_TRUE(install_index_version(*index, project, project.versions[1], local.home, {}, {}));
    }
    // Against the fallback API the newer pack doesn't fit, so nothing moves.
    EXPECT_TRUE(auto_update_home(local.home, true, false, {}, {})->updated.empty());
    // The same pass again, now given a callback that tells it what the home serves, and this time
    // 1.1 goes in.
    auto result = auto_update_home(local.home, true, false, {}, [&](fs::path const&) { return serves; }).value();
    EXPECT_EQ(auto_update_report(result), std::vector<std::string>{"Updated automatically: Glow 1.1."});
    // Back to 0.2 alone after the pass. Had the pass left its setting in place, 0.3 would still be
    // served on this thread and later checks here would answer for the wrong home.
    EXPECT_EQ(shader_packs::thread_served_shader_apis(), std::vector<std::string>{"0.2"});
}

// Updates a pack automatically, checks the copy kept of the old version, then edits the record of
// that copy to test how its process id is read.
TEST(RegistryInstalls, AutomaticUpdatesKeepACopyUntilVerified) {
    LocalIndex local;
    local.write_index({"1.1", "1.0"});
    // `glass` below refers into this index, so the index has to stay alive for as long as it is
    // used.
    auto index = mod_index::load_mod_index().value();
    auto const& glass = index->projects[0];
    ASSERT_EQ(install_index_version(*index, glass, glass.versions[1], local.home, {}, {}).value().version, "1.0");
    // Two passes that must change nothing: the first gives no result at all, the second a result
    // with an empty list. They run while 1.1 is available, so the pass after them, which does
    // update, shows that they could have.
    EXPECT_FALSE(auto_update_home(local.home, false, false, {}, {}));
    EXPECT_TRUE(auto_update_home(local.home, true, true, {}, {})->updated.empty());

    auto result = auto_update_home(local.home, true, false, {}, {}).value();
    EXPECT_EQ(auto_update_report(result), std::vector<std::string>{"Updated automatically: Clear Glass 1.1."});
    EXPECT_EQ(read_installed(local.home)[0].version, "1.1");
    // The old 1.0 is kept beside the new version with its entry, so it can be put back. The copy's
    // path is stored relative to the home, which is why the home is put in front of it to find it.
    auto kept = read_replaced(local.home);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].copy, "mod-browser/replaced/glass");
    EXPECT_EQ(kept[0].entry.version, "1.0");
    EXPECT_TRUE(fs::exists(local.home / kept[0].copy));

    // The record's pid must fit a process id: one past 32 bits is refused, not cut down
    // (4,294,967,296 + this pid would read as this process and never be recovered).
    auto const path = local.home / "mod-browser" / "replaced.json";
    // Every case starts from this record as the update wrote it and changes the pid alone, so a
    // refusal can't come from anything else in it.
    auto const written = nlohmann::json::parse(base::read_whole_file(path).value());
    struct Case {
        char const* name;
        nlohmann::json pid;
        std::size_t kept;
    };
    Case const cases[] = {
        {"this process", static_cast<std::uint64_t>(::getpid()), 1},
        {"largest 32-bit", std::uint64_t{4'294'967'295}, 1},
        {"past 32 bits", std::uint64_t{4'294'967'296} + static_cast<std::uint64_t>(::getpid()), 0},
        {"negative", -1, 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto changed = written;
        changed[0]["pid"] = c.pid;
        ASSERT_TRUE(base::write_file_atomic(path, changed.dump()));
        auto read = read_replaced(local.home);
        ASSERT_EQ(read.size(), c.kept);
        // Guarded because the refused cases leave the list empty and there is no first element to
        // read.
        if (c.kept) { EXPECT_EQ(read[0].pid, c.pid.get<std::uint64_t>()); }
    }
}

}  // namespace
}  // namespace varneth::mod_browser::installs

namespace varneth::mod_browser::installs {
namespace {

// Gives bare hex without a "SHA-512:" in front, the form a pack's index uses.
std::string sha512_of(std::string const& bytes) {
    return base::digest_hex(base::DigestKind::Sha512, bytes);
}

// The pack at `archive` opened and planned as an import does, then imported into `home`.
Result<ArchiveImport> import_pack_file(fs::path const& archive, fs::path const& home, AnyPath any_path = AnyPath::No) {
    // Three steps, where an error in any of them is returned as it is and the later ones don't
    // run. The home is first handed over in the last step, so a pack that can't be opened or
    // planned fails before the home is involved.
    auto pack = TRY(open_mrpack_archive(archive));
    auto plan = TRY(check_pack_archive(pack, any_path));
    return import_pack_archive(pack, plan, home, {});
}

// A shared file classified and imported, as a drop or `instance import` does.
Result<SharedImport> import_classified(fs::path const& file) {
    // The import receives what the classification made of the file, not its path. Tests that
    // change the file between the two steps call them separately.
    auto classified = TRY(classify_import_file(file));
    return import_shared_file(classified, {});
}

// A real-shaped .mrpack: one listed resource pack on the fake CDN and overrides for
// every side and for the client.
struct PackArchive {
    TempRoot root;
    FakeModrinth modrinth;
    fs::path home = root.path() / "instance" / "home";
    fs::path archive = root.path() / "pack.mrpack";
    std::string listed_bytes = "listed resource pack";

    // Leaves the home with a single file, options.txt saying "mine". Tests take that as the
    // untouched state: the text must survive a failed import and the folder must still hold one
    // item. It throws because GoogleTest's fatal assertions can't be used in a constructor.
    PackArchive() {
        modrinth.point_endpoints(root.env());
        modrinth.server().reply("/data/p/versions/v/glass.zip", listed_bytes);
        fs::create_directories(home);
        if (!base::write_file_atomic(home / "options.txt", "mine")) throw std::runtime_error("options.txt");
    }

    void make(std::string const& path, std::string const& sha512,
              std::vector<std::pair<std::string, std::string>> extra = {}) {
        // The path and the digest come from the test, while the size is that of the bytes really
        // served. A wrong digest is therefore not hidden behind a size that doesn't match either.
        nlohmann::json index = {
            {"formatVersion", 1},
            {"game", "minecraft"},
            {"versionId", "1.0"},
            {"name", "Glass World"},
            {"files",
             {{{"path", path},
               {"hashes", {{"sha1", "0000000000000000000000000000000000000000"}, {"sha512", sha512}}},
               {"env", {{"client", "required"}, {"server", "required"}}},
               {"downloads", {modrinth.file_url("p", "v", "glass.zip")}},
               {"fileSize", listed_bytes.size()}}}},
            {"dependencies", {{"minecraft", "26.3"}}}};
        // The client's options.txt stands before the one for every side. If the import simply let
        // the last entry win, the result would be "every side", so the expected "client" shows a
        // real preference.
        std::vector<std::pair<std::string, std::string>> entries{
            {"modrinth.index.json", index.dump()},
            {"client-overrides/options.txt", "client"},
            {"overrides/options.txt", "every side"},
            {"overrides/config/a.cfg", "config"},
        };
        entries.insert(entries.end(), extra.begin(), extra.end());
        testing::make_zip(archive, entries);
    }
};

TEST(PackImport, ListedFilesCheckedAndTheClientWins) {
    PackArchive pack;
    pack.make("resourcepacks/glass.zip", sha512_of(pack.listed_bytes));
    // Three files from four sources: the listed pack, config/a.cfg, and options.txt, which two
    // entries provide but which counts once. It also replaces the "mine" that was there.
    EXPECT_EQ(import_pack_file(pack.archive, pack.home).value().files, 3u);
    EXPECT_EQ(base::read_whole_file(pack.home / "resourcepacks/glass.zip").value(), pack.listed_bytes);
    EXPECT_EQ(base::read_whole_file(pack.home / "options.txt").value(), "client");
    EXPECT_EQ(base::read_whole_file(pack.home / "config/a.cfg").value(), "config");
}

// Runs three broken packs against one home. Each fails for another reason: the download, the path
// in the index, and a file among the overrides.
TEST(PackImport, AnyFaultLeavesTheInstanceAsItWas) {
    PackArchive pack;
    struct Case {
        char const* what;
        std::string path;
        std::string sha512;
        std::vector<std::pair<std::string, std::string>> extra;
        std::string error;
    } cases[] = {
        {"bad hash", "resourcepacks/glass.zip", std::string(128, '0'), {},
         "resourcepacks/glass.zip: The SHA-512 checksum doesn't match: the file isn't the one its source lists. "
         "Nothing was installed."},
        {"outside the game folder", "../options.txt", sha512_of(pack.listed_bytes), {},
         "../options.txt isn't a place a pack may write to."},
        {"a mod with code", "resourcepacks/glass.zip", sha512_of(pack.listed_bytes),
         {{"overrides/varneth-mods/code.vmod", "not a package"}}, "varneth-mods/code.vmod: "},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // Rebuilds the archive at the same path for each case, with sound overrides for
        // options.txt and config in it. If the import wrote as it went, those would reach the home
        // before the fault was found.
        pack.make(c.path, c.sha512, c.extra);
        auto imported = import_pack_file(pack.archive, pack.home);
        ASSERT_FALSE(imported);
        // Compares the start only, because the case with a broken package goes on with the package
        // reader's own message.
        EXPECT_TRUE(imported.error().starts_with(c.error)) << imported.error();
        EXPECT_EQ(base::read_whole_file(pack.home / "options.txt").value(), "mine");
        EXPECT_FALSE(fs::exists(pack.home / "resourcepacks"));
        EXPECT_FALSE(fs::exists(pack.home / "config"));
        // The checks above look for files by name; this count also catches temporary folders under
        // names the test doesn't know. One item is left, options.txt.
        std::size_t left = 0;
        for ([[maybe_unused]] auto const& item : fs::directory_iterator(pack.home)) ++left;
        EXPECT_EQ(left, 1u);
    }
}

// A shared file's import cut off at every step of its writes, for a pack and for a
// zipped game folder: the instance is listed whole or not at all, and a retry takes the
// name and sweeps what the cut-off import left staged.
TEST(SharedImport, AnImportCutOffAtAnyStepIsListedWholeOrNotAtAll) {
    TempRoot root;
    // Instances removed during the loop go to this folder inside the temporary root, which is
    // deleted with it.
    root.env().set("VARNETH_LAUNCHER_TRASH", (root.path() / "trash").string());
    std::vector<std::pair<std::string, std::string>> const game{{"saves/World/level.dat", "level"},
                                                                {"saves/World/region/r.0.0.mca", "r0"},
                                                                {"saves/World/region/r.0.1.mca", "r1"},
                                                                {"servers.dat", "servers"}};
    nlohmann::json index = {{"formatVersion", 1}, {"game", "minecraft"}, {"name", "Shared One"},
                            {"files", nlohmann::json::array()}, {"dependencies", {{"minecraft", "26.3"}}}};
    std::vector<std::pair<std::string, std::string>> overrides{{"modrinth.index.json", index.dump()}};
    for (auto const& [path, bytes] : game) overrides.emplace_back("overrides/" + path, bytes);
    auto mrpack = root.path() / "shared.mrpack";
    // The file name matters: a zipped game folder has no index that could name the instance, so it
    // is called after the zip. It matches the name in the pack's index, and one lookup serves both
    // archives.
    auto zip = root.path() / "Shared One.zip";
    testing::make_zip(mrpack, overrides);
    testing::make_zip(zip, game);
    // Returns whether the instance is listed. When it is, each file must hold its full content,
    // and a difference is reported as a failure while the answer stays true. "Listed but
    // incomplete" therefore can't pass as "not listed".
    auto listed_whole = [&] {
        auto found = instances::find_instance("Shared One");
        if (!found) return false;
        for (auto const& [path, bytes] : game) {
            EXPECT_EQ(base::read_whole_file(found->home / path).value_or("missing"), bytes) << path;
        }
        return true;
    };
    for (auto const& file : {mrpack, zip}) {
        SCOPED_TRACE(file.filename().string());
        // Has no end condition of its own: it goes on one step further each round until the import
        // finishes before the cut, and the limit at the bottom stops it if that never happens.
        for (int step = 1;; ++step) {
            SCOPED_TRACE(step);
            // True when the import ended before reaching the step it was to be cut at. Its own
            // result is dropped, since what counts is what can be found on disk afterwards.
            bool finished = testing::run_killed_at_step(step, [&] { best_effort(import_classified(file)); });
            if (!listed_whole()) {
                // An import that ran to its end must have made the instance, so not finding it is
                // acceptable after a cut alone.
                ASSERT_FALSE(finished);
                auto retried = import_classified(file);
                ASSERT_TRUE(retried) << retried.error();
                EXPECT_TRUE(listed_whole());
            }
            // Looked at on both ways through: after a cut import that is listed already, and after
            // one that had to be retried. Neither may leave a staging folder among the instances.
            for (auto const& entry : fs::directory_iterator(root.varneth_home() / "instances")) {
                EXPECT_FALSE(base::is_staging_name(entry.path().filename().string())) << entry.path();
            }
            // Frees the name, so that the next step starts from nothing and its import can use
            // "Shared One" again.
            ASSERT_TRUE(instances::remove_instance("Shared One"));
            if (finished) {
                // Guards the test itself: the game has four files and a record, and finishing
                // within a few steps would mean that the cuts missed most of the writes.
                EXPECT_GT(step, 8);  // the cut fell on every file and the record before the import finished
                break;
            }
            ASSERT_LT(step, 60);
        }
    }
}

// A shared pack is imported from the file its classification opened: a pack put in
// its place, or its removal, meanwhile changes nothing of what comes in.
TEST(SharedImport, ThePackIsReadFromTheFileItsClassificationOpened) {
    TempRoot root;
    root.env().set("VARNETH_LAUNCHER_TRASH", (root.path() / "trash").string());
    // Contents of a small pack whose name and options.txt are both chosen, so the instance shows
    // by either of them which archive it was read from.
    auto pack_of = [](std::string const& name, std::string const& options) {
        nlohmann::json index = {{"formatVersion", 1}, {"game", "minecraft"}, {"name", name},
                                {"files", nlohmann::json::array()}, {"dependencies", {{"minecraft", "26.3"}}}};
        return std::vector<std::pair<std::string, std::string>>{{"modrinth.index.json", index.dump()},
                                                                {"overrides/options.txt", options}};
    };
    auto path = root.path() / "shared.mrpack";
    auto other = root.path() / "other.mrpack";
    testing::make_zip(path, pack_of("Classified", "classified"));
    testing::make_zip(other, pack_of("Swapped In", "swapped in"));
    struct Case {
        char const* what;
        // Runs between classification and import. The first case moves `other` away, so it works
        // once; the second doesn't need it, because the loop writes the pack at `path` anew after
        // each case.
        std::function<void()> meanwhile;
    } const cases[] = {
        {"another pack put in its place", [&] { fs::rename(other, path); }},
        {"the file removed", [&] { fs::remove(path); }},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // The classification has to keep the file it opened, since the import below can no longer
        // reach it by its path: by then another pack lies there, or nothing.
        auto classified = classify_import_file(path);
        ASSERT_TRUE(classified) << classified.error();
        c.meanwhile();
        auto imported = import_shared_file(*classified, {});
        ASSERT_TRUE(imported) << imported.error();
        EXPECT_EQ(imported->instance.name, "Classified");
        EXPECT_EQ(base::read_whole_file(imported->instance.home / "options.txt").value_or("missing"), "classified");
        ASSERT_TRUE(instances::remove_instance("Classified"));
        testing::make_zip(path, pack_of("Classified", "classified"));
    }
}

// Packs built here with what a hostile or damaged archive says of its entries.
TEST(PackImport, HostileEntriesStopTheImportBeforeTheHomeChanges) {
    PackArchive pack;
    // A valid index, over which `extra` is laid. update() replaces whole top-level keys, so a case
    // that passes "files" swaps the entire list and leaves the rest valid.
    auto index = [&](nlohmann::json extra = nlohmann::json::object()) {
        nlohmann::json value = {{"formatVersion", 1}, {"game", "minecraft"}, {"name", "Hostile"},
                                {"files", nlohmann::json::array()}, {"dependencies", {{"minecraft", "26.3"}}}};
        value.update(extra);
        return value.dump();
    };
    struct statvfs status {};
    ASSERT_EQ(::statvfs(pack.home.c_str(), &status), 0);
    // Entries that each declare 1 GiB of a byte, together more than the disk holds: a
    // bomb by their ratio, refused before the room is asked.
    std::vector<testing::ZipEntry> lying{{"modrinth.index.json", index()}};
    // Free space in whole GiB plus 2: one to make up for the rounding down and one to go past it.
    // With 100.5 GiB free that is 100 + 2 = 102 entries of 1 GiB, more than fits on a disk of any
    // size.
    auto needed = static_cast<std::uint64_t>(status.f_bavail) * status.f_frsize / (1ull << 30) + 2;
    for (std::uint64_t i = 0; i < needed; ++i) {
        // One byte of content with a declared size of exactly 1 GiB. That is not above the limit
        // for a single entry, so these entries are refused for their sum and ratio and not one by
        // one.
        lying.emplace_back("overrides/config/" + std::to_string(i), "x", std::nullopt, 1u << 30);
    }
    // Listed files of 1 GiB each, together more than the disk holds.
    auto listed = nlohmann::json::array();
    for (std::uint64_t i = 0; i < needed; ++i) {
        // These sizes stand in the index and not in the archive, so neither the entry limit nor
        // the ratio applies to them. What remains is the question of room on the disk, asked
        // before any download.
        listed.push_back({{"path", "resourcepacks/" + std::to_string(i) + ".zip"}, {"fileSize", 1u << 30}});
    }
    std::vector<testing::ZipEntry> roomless{{"modrinth.index.json", index({{"files", listed}})}};
    struct Case {
        char const* what;
        std::vector<testing::ZipEntry> entries;
        // Compared with the end of the message, because the message about missing room begins with
        // amounts that depend on the machine.
        std::string error;
    } const cases[] = {
        {"a header that says 4 KiB of a megabyte",
         {{"modrinth.index.json", index()}, {"overrides/config/a.cfg", "config"},
          {"overrides/config/big.cfg", std::string(1 << 20, '\0'), std::nullopt, 4096, true}},
         "overrides/config/big.cfg is larger than the archive says: the pack is damaged or hostile"},
        {"an entry past the cap", {{"modrinth.index.json", index()}, {"overrides/config/huge", "x", std::nullopt, 0x80000000u}},
         "overrides/config/huge is larger than 1 GiB: not imported."},
        {"entries past any sane ratio", lying,
         fmt::format("pack.mrpack unpacks to {}.0 GiB from {} bytes: not imported.", needed, needed)},
        {"no room for what the index declares", roomless, " MiB: make room first."},
        {"another format", {{"modrinth.index.json", index({{"formatVersion", 2}})}},
         "modrinth.index.json: formatVersion 2; this launcher reads 1"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        testing::make_zip_entries(pack.archive, c.entries);
        auto imported = import_pack_file(pack.archive, pack.home, AnyPath::Yes);
        ASSERT_FALSE(imported);
        EXPECT_TRUE(imported.error().ends_with(c.error)) << imported.error();
        // The home is shared by the cases, so each must leave the same options.txt as its only
        // item, or the next one would start from a changed home.
        EXPECT_EQ(base::read_whole_file(pack.home / "options.txt").value(), "mine");
        std::size_t left = 0;
        for ([[maybe_unused]] auto const& item : fs::directory_iterator(pack.home)) ++left;
        EXPECT_EQ(left, 1u);
    }
}

// A link in the overrides is where it points, not a file: left out with a note, so a
// folder of the same name below it is a real folder of the home.
TEST(PackImport, LinksAreLeftOutWithANote) {
    PackArchive pack;
    nlohmann::json index = {{"formatVersion", 1}, {"game", "minecraft"}, {"name", "Links"},
                            {"files", nlohmann::json::array()}, {"dependencies", {{"minecraft", "26.3"}}}};
    // The mode 0120777 is a symbolic link in Unix terms, and the entry's content is where it
    // points. The order matters: if the link were created, the next entry would be written through
    // it into /etc. Left out, etc-link becomes a plain folder.
    testing::make_zip_entries(pack.archive, {{"modrinth.index.json", index.dump()},
                                             {"overrides/etc-link", "/etc", 0120777u},
                                             {"overrides/etc-link/passwd", "mine"},
                                             {"overrides/config/a.cfg", "config"}});
    auto imported = import_pack_file(pack.archive, pack.home, AnyPath::Yes);
    ASSERT_TRUE(imported) << imported.error();
    // Two files arrive, etc-link/passwd and config/a.cfg. A skipped link isn't an error and isn't
    // counted, but the note tells the player about it.
    EXPECT_EQ(imported->files, 2u);
    EXPECT_EQ(imported->notes, std::vector<std::string>{"overrides/etc-link is a link: not imported."});
    EXPECT_FALSE(fs::is_symlink(pack.home / "etc-link"));
    EXPECT_EQ(base::read_whole_file(pack.home / "etc-link/passwd").value(), "mine");

    // A game folder's zip leaves its links out the same way.
    auto zip = pack.root.path() / "game.zip";
    // This archive has no index and no overrides folder, so it goes through the other import. The
    // link's name in the note is the entry's path as it stands in this zip.
    testing::make_zip_entries(zip, {{"config/link", "/etc", 0120777u}, {"config/b.cfg", "b"}});
    auto shared = import_instance_archive(zip, pack.home);
    ASSERT_TRUE(shared) << shared.error();
    EXPECT_EQ(shared->notes, std::vector<std::string>{"config/link is a link: not imported."});
    EXPECT_FALSE(fs::exists(pack.home / "config/link"));
}

// A listed file comes from the first of its addresses that gives the file its digests
// name: a missing file and a wrong one are passed over.
TEST(PackImport, EachListedAddressIsTriedInTurn) {
    PackArchive pack;
    // The size it lists, but not the bytes its digest names.
    pack.modrinth.server().reply("/data/p/versions/v/wrong.zip", "listed resource pacK");
    // The addresses are listed worst first: missing.zip was never given to the server, wrong.zip
    // has the right length of 20 bytes but another last letter, and glass.zip is the real file. A
    // check by size alone would stop at the second.
    nlohmann::json index = {
        {"formatVersion", 1}, {"game", "minecraft"}, {"name", "Mirrors"},
        {"files",
         {{{"path", "resourcepacks/glass.zip"},
           {"hashes", {{"sha512", sha512_of(pack.listed_bytes)}}},
           {"downloads",
            {pack.modrinth.file_url("p", "v", "missing.zip"), pack.modrinth.file_url("p", "v", "wrong.zip"),
             pack.modrinth.file_url("p", "v", "glass.zip")}},
           {"fileSize", pack.listed_bytes.size()}}}},
        {"dependencies", {{"minecraft", "26.3"}}}};
    testing::make_zip(pack.archive, {{"modrinth.index.json", index.dump()}});
    auto imported = import_pack_file(pack.archive, pack.home);
    ASSERT_TRUE(imported) << imported.error();
    EXPECT_EQ(base::read_whole_file(pack.home / "resourcepacks/glass.zip").value(), pack.listed_bytes);

    // With none giving it, the last address's failure is the answer.
    index["files"][0]["downloads"] = {pack.modrinth.file_url("p", "v", "missing.zip"),
                                      pack.modrinth.file_url("p", "v", "wrong.zip")};
    testing::make_zip(pack.archive, {{"modrinth.index.json", index.dump()}});
    // Clears away the pack the first import brought, so the refusal is tested on a home that
    // doesn't hold the file yet.
    fs::remove_all(pack.home / "resourcepacks");
    auto refused = import_pack_file(pack.archive, pack.home);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("resourcepacks/glass.zip: The SHA-512 checksum doesn't match"))
        << refused.error();
}

}  // namespace
}  // namespace varneth::mod_browser::installs

namespace varneth::mod_browser::installs {
namespace {

// Applies a list of take-downs to a home twice. Mods can be switched off for the player; a
// resource pack can't, so the player is asked to remove it.
TEST(RegistryInstalls, TakeDownsSwitchModsOffAndAskForPacksToGo) {
    TempRoot root;
    auto home = root.path() / "home";
    root.write("home/varneth-mods.txt", "mod.bad:true\nmod.good:true\n");
    // Each entry tests one condition of a match. "bad" has its digest in capitals, which must
    // still match "ab". "good" is listed with another file's digest and stays. "look" is listed
    // without a digest, so any file of that id counts. The last has the id and digest of "bad" but
    // comes from Modrinth, so the registry's list doesn't apply to it.
    std::vector<Entry> entries{
        {.source = SourceId::Varneth, .project = "bad", .title = "Bad", .file = "varneth-mods/bad.vmod",
         .checksum = "SHA-256:AB"},
        {.source = SourceId::Varneth, .project = "good", .title = "Good", .file = "varneth-mods/good.vmod",
         .checksum = "SHA-256:cd"},
        {.source = SourceId::Varneth, .project = "look", .title = "Look", .kind = EntryKind::ResourcePack,
         .file = "resourcepacks/look.zip", .checksum = "SHA-256:ef"},
        {.project = "bad", .title = "Same id on Modrinth", .file = "varneth-mods/x", .checksum = "SHA-256:ab"},
    };
    ASSERT_TRUE(write_installed(home, entries));
    mod_package::index::Index index;
    index.revoked = {{.id = "bad", .sha256 = "ab", .reason = "It broke worlds."},
                     {.id = "good", .sha256 = "00", .reason = "Another file."},
                     {.id = "look", .reason = "Stolen art."}};
    // Two messages from three take-downs and four entries, in the order of the list. The mod's
    // says that it is off already, the pack's asks for something to be done.
    EXPECT_EQ(apply_index_takedowns(index, home),
              (std::vector<std::string>{"Bad was taken down and is off: It broke worlds.",
                                        "Look was taken down: Stolen art. Remove it."}));
    // Switching off takes the mod's line out of the file instead of setting it to false. The
    // second call finds no line for "bad" and says nothing about it, but repeats the message about
    // the pack because that is still installed.
    EXPECT_EQ(base::read_whole_file(home / "varneth-mods.txt").value(), "mod.good:true\n");
    // Once off, it is not said again.
    EXPECT_EQ(apply_index_takedowns(index, home), std::vector<std::string>{"Look was taken down: Stolen art. Remove it."});
}

}  // namespace
}  // namespace varneth::mod_browser::installs

namespace varneth::mod_browser::installs {
namespace {

// A registry modpack of one version whose only override is options.txt, listed in the
// index with the mods it pins; its file's SHA-256.
std::string add_modpack(LocalIndex& local, std::string const& id, std::string const& name, std::string const& version,
                        std::vector<mod_package::modpack::PackMod> mods, std::string const& options) {
    // The mods are copied into the manifest because the same list is needed again below for the
    // index entry. Both places must pin the same versions and digests.
    mod_package::modpack::Manifest manifest{.format = 1, .id = id, .name = name, .version = version,
                                                   .game = "26.3", .mods = mods};
    auto pack_file = local.root.path() / "files" / (id + ".vpack");
    testing::make_zip(pack_file, {{"varneth-modpack.toml", testing::modpack_manifest_text(manifest).value()},
                                  {"overrides/options.txt", options}});
    auto pack_sha = base::file_digest_hex(base::DigestKind::Sha256, pack_file).value();
    // Says again, in the index, what the pack pins: id, version and SHA-256 of each mod. It is
    // written as an array even when empty, so a pack without mods still gets a valid entry.
    auto requires_projects = nlohmann::json::array();
    for (auto const& mod : mods) {
        requires_projects.push_back({{"id", mod.id}, {"version", mod.version}, {"sha256", mod.sha256}});
    }
    // Replaces the index made by LocalIndex with one that has the modpack at its end. Glass 1.0
    // stays in it, which is where a pack that pins "glass" gets its file.
    local.write_index({"1.0"}, fmt::format(R"(, {{"id": "{}", "kind": "modpack", "name": "{}", "summary": "s",
        "license": "MIT", "source": "https://example.org/{}", "versions": [{{"version": "{}", "api": "1", "game": "26.3",
        "requires": {}, "file": {{"name": "{}.vpack", "url": "file://{}", "size": {}, "sha256": "{}"}}}}]}})",
                                           id, name, id, version, requires_projects.dump(), id, pack_file.string(),
                                           fs::file_size(pack_file), pack_sha));
    // Handed back because the record of an installed pack contains this digest, and a test can't
    // know it beforehand.
    return pack_sha;
}

TEST(RegistryInstalls, AModpackBecomesAProfileOfItsOwn) {
    LocalIndex local;
    // Pins glass 1.0 with the digest of the real zip, so the pack resolves to a file that the same
    // index offers.
    auto pack_sha = add_modpack(local, "sky", "Sky", "2.0", {{"glass", "1.0", local.sha256}}, "fov:1");
    sources::OwnIndexSource source;
    auto installed = install_mod_content(source.project("sky").value(), local.home, {});
    ASSERT_TRUE(installed) << installed.error();
    // The result names the mods by their titles, while the record checked below keeps "glass 1.0",
    // id and version.
    EXPECT_EQ(installed->mods, std::vector<std::string>{"Clear Glass"});
    // The pack has a home of its own below local.home. Its files, options and installed list all
    // belong there, apart from what the player has in the main home.
    auto home = local.home / "varneth-packs/sky/home";
    EXPECT_TRUE(fs::exists(home / "resourcepacks/glass.zip"));
    EXPECT_EQ(base::read_whole_file(home / "options.txt").value(), "fov:1");
    EXPECT_EQ(read_installed(home).size(), 1u);
    EXPECT_EQ(instances::load_installed_pack(local.home / "varneth-packs/sky").value(),
              (instances::Installed{"sky", "Sky", "2.0", pack_sha, {"glass 1.0"}}));
    // Installing the same modpack again is refused, and the message says how to start the one that
    // is there, so its options.txt isn't overwritten by a repeat.
    EXPECT_EQ(install_mod_content(source.project("sky").value(), local.home, {}).error(),
              "Sky is installed already: varneth-launcher modpack play sky");
}

}  // namespace
}  // namespace varneth::mod_browser::installs

namespace varneth::mod_browser::installs {
namespace {

// A pack of overrides alone: no mod install makes the profile's home, the installer does.
TEST(RegistryInstalls, APackOfOverridesAloneInstalls) {
    LocalIndex local;
    // An empty list of mods, so the home's folder has to come from somewhere other than a mod's
    // install before options.txt can be written to it.
    add_modpack(local, "bare", "Bare", "1.0", {}, "fov:2");
    sources::OwnIndexSource source;
    auto installed = install_mod_content(source.project("bare").value(), local.home, {});
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_TRUE(installed->mods.empty());
    EXPECT_EQ(base::read_whole_file(local.home / "varneth-packs/bare/home/options.txt").value(), "fov:2");
}

// A mod with code, or one whose new version drops blocks the worlds may hold: the new
// version waits for the user, and the installed one stays as it is.
TEST(RegistryInstalls, UpdatesThatMayHurtWorldsWaitForTheUser) {
    auto module = base::read_whole_file(testing::source_folder() / "libs/mod_package/files/fixtures/wasm/member.wasm").value();
    // The digest is taken from the module that really goes into the package, so the two agree. The
    // text opens a TOML table and must therefore be the last part of the manifest: keys placed
    // after it would belong to [wasm].
    auto code = "[wasm]\nsha512 = '" + mod_package::files::wasm_sha512_hex(module) + "'\ntoolchain = 't'\nbuilt_with = 'x'\n";
    struct Case {
        char const* name;
        bool code;
        // Of slab, lamp and brick the new version keeps lamp alone, so two blocks are dropped. The
        // message lists them as brick, then slab: sorted, not in the order given here.
        std::vector<std::string> old_blocks, new_blocks;
        std::string waiting;
    } const cases[] = {
        {"code mod", true, {}, {}, "Demo 1.1.0 waits for you: code mods update only when you choose to update them."},
        {"blocks dropped", false, {"slab", "lamp", "brick"}, {"lamp"},
         "Demo 1.1.0 waits for you: it no longer has block demo:brick, block demo:slab, which your worlds may use. "
         "Update it on the Mods page when you're ready."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh root per case, since both use the id "demo" and the first one's install would
        // stand in the way of the second.
        TempRoot root;
        // Writes one version of the mod to disk and returns its index entry. The version is part
        // of the file's name on disk so that the two packages don't overwrite each other, while
        // the index lists both as demo.vmod.
        auto package = [&](std::string const& version, std::vector<std::string> const& blocks) {
            auto path = root.path() / "files" / ("demo-" + version + ".vmod");
            fs::create_directories(path.parent_path());
            std::vector<std::pair<std::string, std::string>> files{
                {"varneth-mod.toml", "id = \"demo\"\nname = \"Demo\"\nversion = \"" + version +
                                         "\"\napi = \"0.2\"\ncapabilities = [\"registries\"]\n" + (c.code ? code : "")}};
            if (c.code) files.emplace_back("mod.wasm", module);
            for (auto const& block : blocks) {
                files.emplace_back("data/demo/varneth/block/" + block + ".json", R"({"template": "minecraft:stone"})");
            }
            testing::make_zip(path, files);
            return fmt::format(R"({{"version": "{}", "api": "0.2", "game": "26.3", "capabilities": ["registries"], "file": {{"name": "demo.vmod",
            "url": "file://{}", "size": {}, "sha256": "{}"}}}})",
                               version, path.string(), fs::file_size(path),
                               base::file_digest_hex(base::DigestKind::Sha256, path).value());
        };
        // Placed ahead of the older version in the index, which makes versions[1] below the 1.0.0
        // that gets installed first.
        auto newer = package("1.1.0", c.new_blocks);
        auto older = package("1.0.0", c.old_blocks);
        auto index_path = root.write("index.json", R"({"schema": 1, "projects": [{"id": "demo", "kind": "mod", "name": "Demo",
        "summary": "s", "license": "MIT", "source": "https://example.org/demo", "versions": [)" + newer + ", " + older +
                                                       "]}]}");
        root.env().set("VARNETH_MOD_INDEX", index_path.string());
        auto home = root.path() / "varneth";
        auto index = mod_index::load_mod_index();
        ASSERT_TRUE(index) << index.error();
        // A reference into the loaded index, which `index` has to keep alive until the install is
        // done.
        auto const& demo = (*index)->projects[0];
        auto installed = install_index_version(**index, demo, demo.versions[1], home, {}, {});
        ASSERT_TRUE(installed) << installed.error();
        // Called with the same flags that updated the glass pack by itself in an earlier test. An
        // empty `updated` here therefore comes from what the new version contains, not from
        // updates being switched off.
        auto result = auto_update_home(home, true, false, {}, {}).value();
        EXPECT_TRUE(result.updated.empty());
        EXPECT_EQ(result.waiting, std::vector<std::string>{c.waiting});
        EXPECT_EQ(read_installed(home)[0].version, "1.0.0");
        // A version that waits must not have been started on: the entry still says 1.0.0, there is
        // no record of a replaced version, and no copy of the old file was made.
        EXPECT_TRUE(read_replaced(home).empty());
        EXPECT_FALSE(fs::exists(home / "mod-browser/replaced/demo"));
    }
}

}  // namespace
}  // namespace varneth::mod_browser::installs
