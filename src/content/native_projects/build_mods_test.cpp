// A build's record says which mods it holds and whether it is optimised; the instance's
// mods are the build's regardless of order and repeats, a missing digest matching any.
#include "content/native_projects/build_mods.hpp"

#include <gtest/gtest.h>

#include "game/versions/installed_versions.hpp"
#include "support/temp_root.hpp"

namespace varneth::native_projects {
namespace {

std::string const s_build = "native-0123456-000000000000";

BuiltModRef ref(std::string id, std::string version, std::optional<std::string> sha = std::nullopt) {
    return {std::move(id), std::move(version), std::move(sha)};
}

TEST(BuildMods, ProfileAndModsComeOnlyFromANativeBuildsRecord) {
    testing::TempRoot root;
    struct Case {
        std::string profile;
        bool optimized;
    };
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
    root.write(versions::version_dir(s_build) / "native-mods.json",
               R"({"mods":[{"id":"a","version":"1","sha256":"aa"},{"id":"b"},7],"left_out":[{"id":"c","version":"2"}]})");
    EXPECT_EQ(native_build_mods(s_build), (std::vector<BuiltModRef>{ref("a", "1", "aa"), ref("c", "2")}));
    root.write(versions::version_dir("v0.3.0") / "native-mods.json", R"({"profile":"optimized","mods":[]})");
    EXPECT_FALSE(native_build_is_optimized("v0.3.0"));
    EXPECT_EQ(native_build_mods("v0.3.0"), std::nullopt);
    root.write(versions::version_dir(s_build) / "native-mods.json", "not json");
    EXPECT_EQ(native_build_mods(s_build), std::nullopt);
}

TEST(BuildMods, ComparisonIgnoresOrderRepeatsAndMissingDigests) {
    using C = ModsComparison;
    struct Case {
        char const* name;
        std::vector<BuiltModRef> current;
        std::optional<std::vector<BuiltModRef>> build;
        ModsComparison expected;
    };
    std::vector<Case> cases{
        {"no mods", {}, std::vector<BuiltModRef>{ref("a", "1")}, C::NoMods},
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
    std::vector<BuiltModRef> wanted{ref("a", "1"), ref("b", "1", "ff"), ref("c", "1")};
    std::vector<BuiltModRef> present{ref("a", "1", "00"), ref("b", "1", "ee")};
    EXPECT_EQ(mods_missing_from(wanted, present), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(mods_missing_from(wanted, {}), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(BuildMods, FolderListsKeepTheirExtensionsAndFileNameOrder) {
    testing::TempRoot root;
    auto home = root.path() / "game";
    EXPECT_TRUE(native_mod_packages(home).empty());
    EXPECT_TRUE(mods_folder_entries(home).empty());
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
    EXPECT_EQ(names(mods_folder_entries(home)), (std::vector<std::string>{"a.txt", "z.vmod"}));
}

}  // namespace
}  // namespace varneth::native_projects
