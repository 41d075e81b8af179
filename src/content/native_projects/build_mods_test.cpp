// A build's record says which mods it holds and whether it is optimised; the instance's
// mods are the build's regardless of order and repeats, a missing digest matching any.
#include "content/native_projects/build_mods.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "game/versions/installed_versions.hpp"
#include "support/temp_root.hpp"
#include "support/zip_maker.hpp"

namespace varneth::native_projects {
namespace {

std::string const s_build = "native-0123456-000000000000";

// A digest left out stands for an unknown one, which the comparisons let match any.
ModRef ref(std::string id, std::string version, std::optional<std::string> sha = std::nullopt) {
    return {std::move(id), std::move(version), std::move(sha)};
}

TEST(BuildMods, ProfileAndModsComeOnlyFromANativeBuildsRecord) {
    testing::TempRoot root;
    struct Case {
        std::string profile;
        bool optimized;
    };
    // Only the exact text and the object with a single null member count. Each of the others
    // misses by one point: a capital letter, a second key, a value that isn't null, a list instead
    // of an object.
    for (auto const& [profile, optimized] : std::vector<Case>{{"\"optimized\"", true},
                                                              {"{\"optimized\":null}", true},
                                                              {"\"Optimized\"", false},
                                                              {"{\"optimized\":null,\"x\":1}", false},
                                                              {"{\"optimized\":1}", false},
                                                              {"[\"optimized\"]", false}}) {
        SCOPED_TRACE(profile);
        root.write(versions::version_dir(s_build) / "native-mods.json", "{\"profile\":" + profile + "}");
        EXPECT_EQ(native_build_is_optimized(s_build), optimized);
    }
    // {"id":"b"} has no version and 7 is no object, so both are skipped; "c" from left_out follows
    // "a" from mods.
    root.write(versions::version_dir(s_build) / "native-mods.json",
               R"({"mods":[{"id":"a","version":"1","sha256":"aa"},{"id":"b"},7],"left_out":[{"id":"c","version":"2"}]})");
    EXPECT_EQ(native_build_mods(s_build), (std::vector<ModRef>{ref("a", "1", "aa"), ref("c", "2")}));
    // This record would count as optimised and give an empty mod list if the version's name did
    // not rule it out first.
    root.write(versions::version_dir("v0.3.0") / "native-mods.json", R"({"profile":"optimized","mods":[]})");
    EXPECT_FALSE(native_build_is_optimized("v0.3.0"));
    EXPECT_EQ(native_build_mods("v0.3.0"), std::nullopt);
    // Unreadable text gives nothing, not an empty list, so a caller can tell a build without a
    // record from a build without mods.
    root.write(versions::version_dir(s_build) / "native-mods.json", "not json");
    EXPECT_EQ(native_build_mods(s_build), std::nullopt);
}

TEST(BuildMods, ComparisonIgnoresOrderRepeatsAndMissingDigests) {
    using C = ModsComparison;
    struct Case {
        char const* name;
        std::vector<ModRef> current;
        std::optional<std::vector<ModRef>> build;
        ModsComparison expected;
    };
    // Two equal entries shrink to one, so "listed twice alike" is Same. "With and without digest"
    // stays at two entries against one, so the sizes already differ, although either entry alone
    // would match.
    std::vector<Case> cases{
        {"no mods", {}, std::vector<ModRef>{ref("a", "1")}, C::NoMods},
        {"no build", {ref("a", "1")}, std::nullopt, C::NoBuild},
        {"other order", {ref("a", "1"), ref("b", "2")}, std::vector{ref("b", "2"), ref("a", "1")}, C::Same},
        {"digest on one side", {ref("a", "1", "ff")}, std::vector{ref("a", "1")}, C::Same},
        {"other digest", {ref("a", "1", "ff")}, std::vector{ref("a", "1", "ee")}, C::Differ},
        {"listed twice alike", {ref("a", "1", "ff")}, std::vector{ref("a", "1", "ff"), ref("a", "1", "ff")}, C::Same},
        {"with and without digest", {ref("a", "1")}, std::vector{ref("a", "1"), ref("a", "1", "ff")}, C::Differ},
        {"other version", {ref("a", "1")}, std::vector{ref("a", "2")}, C::Differ},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(compare_mod_refs(c.current, c.build), c.expected);
    }
}

// What a build lacks, in the instance's order: a mod the build has at another version
// or digest, and every mod when the build has none.
TEST(BuildMods, TheModsABuildLacks) {
    // The ids are out of alphabetical order on purpose, so a sorted answer would fail the first
    // check.
    std::vector<ModRef> const mods{ref("b", "1"), ref("a", "1", "ff"), ref("c", "2", "ee")};
    EXPECT_EQ(mods_missing_from(mods, {}), (std::vector<std::string>{"b", "a", "c"}));
    // b has no digest here and a has none in the build, so both match; c has "ee" against "ff" and
    // is the one missing.
    EXPECT_EQ(mods_missing_from(mods, std::vector{ref("a", "1"), ref("b", "1", "dd"), ref("c", "2", "ff")}),
              std::vector<std::string>{"c"});
    // Now a is at version 2 instead of 1, which no digest can make up for, while c matches because
    // the build names no digest for it.
    EXPECT_EQ(mods_missing_from(mods, std::vector{ref("a", "2"), ref("b", "1"), ref("c", "2")}), std::vector<std::string>{"a"});
}

TEST(BuildMods, FolderListsKeepTheirExtensionsAndFileNameOrder) {
    testing::TempRoot root;
    auto home = root.path() / "game";
    // Neither folder exists yet, and a missing folder reads as an empty one.
    EXPECT_TRUE(native_mod_packages(home).empty());
    EXPECT_TRUE(mods_folder_entries(home).empty());
    // Only the first two names count: the third ends in "bak", the fourth is in capitals and the
    // last has no dot.
    for (auto name : {"b.vmod", "a.vnmod", "c.vmod.bak", "d.VMOD", "vmod"}) {
        root.write(home / "varneth-native-mods" / name, "");
    }
    root.write(home / "varneth-mods/z.vmod", "");
    root.write(home / "varneth-mods/a.txt", "");
    auto names = [](std::vector<std::filesystem::path> const& list) {
        std::vector<std::string> out;
        for (auto const& path : list) out.push_back(path.filename().string());
        return out;
    };
    EXPECT_EQ(names(native_mod_packages(home)), (std::vector<std::string>{"a.vnmod", "b.vmod"}));
    // The mods folder is listed without an extension filter, so a.txt stays.
    EXPECT_EQ(names(mods_folder_entries(home)), (std::vector<std::string>{"a.txt", "z.vmod"}));
}

// The [native] table has to come last: in TOML the keys after a table's header belong to that
// table, so id and version must stand above it.
std::string native_manifest(std::string const& id) {
    return "id = \"" + id +
           "\"\nname = \"Demo\"\nversion = \"1.2.0\"\napi = \"0.2\"\ncapabilities = [\"registries\"]\n"
           "[native]\ngame = \"1.21\"\nvarneth = \"" +
           std::string(40, 'a') + "\"\nmixins = \"" + std::string(40, 'b') + "\"\n";
}

// `uses` and `code` can be varied on their own, which lets the digest checks below change one file
// of the package at a time.
void native_package(std::filesystem::path const& path, std::string const& id, std::string const& uses = "{}",
                    std::string const& code = "pub fn hooks() {}\n") {
    testing::make_zip_entries(path, {{"varneth-mod.toml", native_manifest(id)},
                                     {"Cargo.toml", "[package]\nname = \"" + id + "\"\n"},
                                     {"src/lib.rs", code},
                                     {"uses.json", uses}});
}

TEST(BuildMods, ScanListsSwitchedOnNativePackagesLegacyIdsAndOtherFilesByName) {
    testing::TempRoot root;
    auto home = root.path() / "game";
    EXPECT_TRUE(scan_instance_mods(home).empty());
    auto mods = home / "varneth-native-mods";
    std::filesystem::create_directories(mods);
    native_package(mods / "a.vmod", "alpha");
    native_package(mods / "b.vmod", "beta");
    native_package(mods / "old.vnmod", "vnmod");
    // This package has an [[inject]] table and no native code, so it is listed by its id with
    // neither version nor digest.
    testing::make_zip_entries(mods / "c.vmod", {{"varneth-mod.toml", "id = \"legacy\"\n[[inject]]\nx = 1\n"}});
    // Nothing in this file gives an id, so it shows up in both scans under its file name, whatever
    // the mods list says.
    root.write(mods / "d.vmod", "not an archive");
    // A damaged package whose native code still shows is passed over.
    testing::make_zip_entries(mods / "e.vmod", {{"varneth-mod.toml", "id = \"broken\n"}, {"rust/src/lib.rs", "fn x() {}\n"}});
    // The spaces around the key and the value don't matter: alpha still counts as switched on.
    root.write(home / "varneth-mods.txt", "  mod.alpha :  true \nmod.beta:false\nmod.legacy:true\n");

    auto scanned = scan_instance_mods(home);
    // In file name order a.vmod gives alpha, c.vmod gives legacy and d.vmod its own name; b.vmod
    // is switched off and e.vmod is passed over.
    ASSERT_EQ(scanned.size(), 3u);
    EXPECT_EQ(scanned[0].id, "alpha");
    EXPECT_EQ(scanned[0].version, "1.2.0");
    ASSERT_TRUE(scanned[0].sha256);
    // A SHA-256 digest written in hex has 64 characters.
    EXPECT_EQ(scanned[0].sha256->size(), 64u);
    EXPECT_EQ(scanned[1], ref("legacy", ""));
    EXPECT_EQ(scanned[2], ref("d.vmod", ""));

    // Legacy is no longer in the list and drops out, while beta is switched on and takes its place
    // at index 1.
    root.write(home / "varneth-mods.txt", "mod.alpha:true\nmod.beta:true\n");
    scanned = scan_instance_mods(home);
    ASSERT_EQ(scanned.size(), 3u);
    EXPECT_EQ(scanned[1].id, "beta");
    EXPECT_EQ(scanned[2], ref("d.vmod", ""));
    EXPECT_NE(scanned[0].sha256, scanned[1].sha256);

    // The digest ignores uses.json and follows every other file.
    auto digest_of = [&](std::string const& uses, std::string const& code) {
        native_package(mods / "a.vmod", "alpha", uses, code);
        // Index 0 is the package just rewritten, since a.vmod sorts first and alpha is still
        // switched on.
        return scan_instance_mods(home)[0].sha256;
    };
    auto first = digest_of("{}", "pub fn hooks() {}\n");
    EXPECT_EQ(digest_of("{\"uses\":[1]}", "pub fn hooks() {}\n"), first);
    EXPECT_NE(digest_of("{}", "pub fn other() {}\n"), first);
}

TEST(BuildMods, StampFollowsEveryFileDecidingTheModState) {
    testing::TempRoot root;
    auto home = root.path() / "game";
    root.write(home / "varneth-native-mods/a.vmod", "a");
    root.write(home / "varneth-mods.txt", "mod.a:true\n");
    auto stamp = instance_mods_stamp(home, "1.21");
    // With nothing changed the stamp must repeat, or the inequalities below would hold for no
    // reason.
    EXPECT_EQ(instance_mods_stamp(home, "1.21"), stamp);
    struct Case {
        std::string what;
        std::function<void()> change;
    };
    // The cases run in this order on the same folder, each on top of the changes before it. The
    // last one grows the package from one byte to two, so the size alone tells the change even if
    // both writes carry the same time.
    std::vector<Case> cases{
        {"mod-browser.json", [&] { root.write(home / "mod-browser.json", "{}"); }},
        {"a varneth-mods entry", [&] { root.write(home / "varneth-mods/x/varneth-mod.toml", "id = \"x\"\n"); }},
        {"an origin beside a package", [&] { root.write(home / "varneth-native-mods/a.origin.json", "{}"); }},
        {"an old package", [&] { root.write(home / "varneth-native-mods/b.vnmod", "b"); }},
        {"the mods list", [&] { root.write(home / "varneth-mods.txt", "mod.a:false\n"); }},
        {"a package's size", [&] { root.write(home / "varneth-native-mods/a.vmod", "ab"); }},
    };
    for (auto const& [what, change] : cases) {
        SCOPED_TRACE(what);
        change();
        auto changed = instance_mods_stamp(home, "1.21");
        EXPECT_NE(changed, stamp);
        // Each case is measured against the state just before it, so an earlier change can't hide
        // one that leaves the stamp as it was.
        stamp = changed;
    }
    // No file changes between these calls, so only the version, another one or none, can make the
    // difference.
    EXPECT_NE(instance_mods_stamp(home, "1.20"), stamp);
    EXPECT_NE(instance_mods_stamp(home, std::nullopt), stamp);
}

}  // namespace
}  // namespace varneth::native_projects
