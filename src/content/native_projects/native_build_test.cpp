// The jars a server build's mods name: gathered once per digest, in build order, and a
// digest named as two different jars refused; the record's entries of the built mods;
// the registry road's compile folder.
#include "content/native_projects/native_build.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "content/native_projects/registry_road.hpp"
#include "support/temp_root.hpp"

namespace varneth::native_projects {
namespace {

using native_prebuilt::PrebuiltMod;

// Sets only the id and the jars. Version, internals and the rest keep their defaults, so a test
// that checks those assigns them afterwards.
PrebuiltMod mod_naming(std::string const& id, std::vector<mod_package::manifest::Jar> jars) {
    PrebuiltMod mod;
    mod.manifest.id = id;
    mod.manifest.jar = std::move(jars);
    return mod;
}

TEST(ServerBuildJars, OneEntryPerDigestInBuildOrder) {
    // A SHA-512 digest is 64 bytes, so 128 hex digits. Using a letter lets a case below spell the
    // same digest in capitals.
    std::string const a(128, 'a');
    std::string const b(128, 'b');
    struct Case {
        char const* what;
        std::vector<PrebuiltMod> mods;
        std::vector<std::size_t> order;
        std::vector<port::jar_cache::WantedJar> wanted;
        std::string error;
    };
    // In the second case the order {1, 0} visits y before x, so the shared jar lists its ids as y,
    // x and y's other jar follows it. y writes the digest as 128 capital A's and x as small ones;
    // they count as one digest, and the expected entry has it in small letters. The third case
    // keeps the digest and the name but changes the version, which is enough to make it two jars.
    std::vector<Case> const cases{
        {"no jars", {mod_naming("x", {})}, {0}, {}, ""},
        {"one jar two mods, in build order",
         {mod_naming("x", {{"lib", "1.0", a}}), mod_naming("y", {{"lib", "1.0", std::string(128, 'A')}, {"other", "2", b}})},
         {1, 0},
         {{{"y", "x"}, {"lib", "1.0", a}}, {{"y"}, {"other", "2", b}}},
         ""},
        {"one digest, two versions",
         {mod_naming("x", {{"lib", "1.0", a}}), mod_naming("y", {{"lib", "1.1", a}})},
         {0, 1},
         {},
         "SHA-512 " + a + " names both lib 1.0 and lib 1.1."},
    };
    for (auto const& each : cases) {
        SCOPED_TRACE(each.what);
        // The pointers reach into the case's own mods, which outlive the call. The order is
        // applied here, because `jars_named_by` takes no order of its own and keeps the one it is
        // given.
        std::vector<mod_package::manifest::Manifest const*> in_order;
        for (auto index : each.order) in_order.push_back(&each.mods[index].manifest);
        auto jars = jars_named_by(in_order);
        if (!each.error.empty()) {
            ASSERT_FALSE(jars);
            EXPECT_EQ(jars.error(), each.error);
            continue;
        }
        ASSERT_TRUE(jars) << jars.error();
        EXPECT_EQ(*jars, each.wanted);
    }
}

// The order {1, 0} puts dim first although glow comes first in the vector, so the entries must
// follow the order and not the vector.
TEST(BuildRecordMods, OneEntryPerBuiltModWithTheGamesHashes) {
    namespace manifest = mod_package::manifest;
    auto glow = mod_naming("glow", {});
    glow.manifest.version = "1.0.0";
    // One internal for each way a hash can come out: Sky has none and the table lists it, so it
    // gets h-sky; Gone and tick have none and are not in the table, so they stay without; Pinned
    // brings its own, which stays "old" although the table says h-new.
    glow.manifest.internals = {manifest::Internal{"client::Sky", std::nullopt, std::nullopt},
                               manifest::Internal{"client::Gone", std::nullopt, std::nullopt},
                               manifest::Internal{"client::tick", std::string("fn"), std::nullopt},
                               manifest::Internal{"client::Pinned", std::string("struct"), std::string("old")}};
    auto dim = mod_naming("dim", {});
    dim.manifest.version = "2.0.0";
    std::vector<PrebuiltMod> const mods{glow, dim};
    std::vector<std::size_t> const order{1, 0};
    manifest::ListedInternals const table{{"client::Sky", "struct", "", "pub struct Sky", "h-sky", false},
                                          {"client::Pinned", "struct", "", "pub struct Pinned", "h-new", false}};
    // dim has an entry without a value, which the record must show as a null digest and not leave
    // out.
    std::map<std::string, std::optional<std::string>> const digests{{"glow", "d-glow"}, {"dim", std::nullopt}};

    auto entries = build_record_mod_entries(mods, order, {}, digests, table);
    // Comparing the dumped text also fixes the order of the keys, which a comparison of parsed
    // objects would not. Sky gains the table's hash but not its kind: only what the mod declared
    // is written beside the path.
    EXPECT_EQ(entries.dump(),
              R"([{"id":"dim","version":"2.0.0","sha256":null,"internals":[]},)"
              R"({"id":"glow","version":"1.0.0","sha256":"d-glow","internals":[{"path":"client::Sky","hash":"h-sky"},)"
              R"({"path":"client::Gone"},{"path":"client::tick","kind":"fn"},)"
              R"({"path":"client::Pinned","kind":"struct","hash":"old"}]}])");

    std::vector<native_mods::LeftOut> const all{{"glow", "1.0.0", native_mods::LeftOutReason::Unfit, std::nullopt},
                                                {"dim", "2.0.0", native_mods::LeftOutReason::Unfit, std::nullopt}};
    // With both mods left out the result must still be an empty array: a JSON value that was never
    // made an array would dump as "null". Having no internals table is accepted too.
    EXPECT_EQ(build_record_mod_entries(mods, order, all, digests, std::nullopt).dump(), "[]");
}

// An installed package that is the old copy of a mod being built gives way to the new
// one in the dependency check; a package of content alone never does.
TEST(InstalledPackages, TheOldCopyOfAModBeingBuiltGivesWay) {
    // An emplaced section holds only default values. That it is present is what marks the package
    // as having native or WebAssembly code.
    auto package = [](std::string id, bool native, bool wasm) {
        mod_package::manifest::Manifest manifest;
        manifest.id = std::move(id);
        if (native) manifest.native.emplace();
        if (wasm) manifest.wasm.emplace();
        return manifest;
    };
    struct Case {
        char const* what;
        std::set<std::string> building;
        mod_package::manifest::Manifest package;
        // Ids are compared with their case, so "Demo" is another mod than "demo" and stays. With
        // nothing being built, even a package with both kinds of code stays, since there is no new
        // copy to replace it.
        bool kept;
    } const cases[] = {
        {"content only, same id", {"demo"}, package("demo", false, false), true},
        {"wasm, same id", {"demo"}, package("demo", false, true), false},
        {"native, same id", {"demo"}, package("demo", true, false), false},
        {"native, another id", {"demo"}, package("Demo", true, false), true},
        {"nothing being built", {}, package("demo", true, true), true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(keep_installed_package(c.building, c.package), c.kept);
    }
}

// The registry road works in the compile folder of the game's files, marked as used
// before anything can fail, and names an instance folder it can't find.
TEST(RegistryRoad, WorksInTheCompileFolderOfTheGamesFiles) {
    testing::TempRoot root;
    // As long as a full Git commit id; its first 12 characters are looked for in the folder name
    // below.
    std::string const commit(40, 'c');
    root.write("game/runtime/varneth-prebuilt.json",
               R"({"package_format":6,"commit":")" + commit +
                   R"(","rustc":"release: 1.99.1","target":"x86_64-unknown-linux-gnu","side":"client"})");
    root.write("game/runtime/deps/libgame.so", "so");
    root.write("game/api/deps/libmod_api.rmeta", "m");
    root.write("game/engine/bin/varneth-server", "s");
    native_sdk::SliceFolders slices{root.path() / "game/runtime", root.path() / "game/api", root.path() / "game/engine"};
    native_toolchain::RustToolchain toolchain;
    toolchain.host.triple = "x86_64-unknown-linux-gnu";
    native_mods::NativeBuildProgressSink progress;
    // Consent is given, so a refused question can't be what ends the run.
    RegistryConsent consent = [](native_mods::RegistryPlan const&) { return true; };
    auto work = root.path() / "work";
    // The missing mods folder is the one fault planted here; the mod list and the order are simply
    // empty. The failure is therefore expected to name that folder with the system's own reason.
    auto built = run_registry_road({.toolchain = toolchain,
                                    .slices = slices,
                                    .build_folder = work,
                                    .mods_folder = root.path() / "gone",
                                    .mods = {},
                                    .order = {},
                                    .progress = progress,
                                    .consent = consent});
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error(), (root.path() / "gone").string() + ": No such file or directory");
    auto entries = base::utf8_entry_names(work).value();
    // Directory order is unspecified. After sorting, the compile folder comes first because its
    // name starts with the commit's 'c', and "prebuilt-package" comes second.
    std::ranges::sort(entries);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1], "prebuilt-package");
    EXPECT_TRUE(entries[0].starts_with(commit.substr(0, 12) + "-")) << entries[0];
    // Twelve characters of the commit, a hyphen and 16 more: 29 in all.
    EXPECT_EQ(entries[0].size(), 12u + 1 + 16);
    // The run failed, yet the mark is there, so it was written before the failing step.
    EXPECT_TRUE(fs::exists(work / entries[0] / ".last-used"));
}

}  // namespace
}  // namespace varneth::native_projects
