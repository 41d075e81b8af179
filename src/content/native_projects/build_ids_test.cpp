// A native build's id follows everything that goes into it and nothing else, and a
// newer base is offered only when it is newer.
#include "content/native_projects/build_ids.hpp"

#include <gtest/gtest.h>

#include "game/versions/installed_versions.hpp"
#include "support/temp_root.hpp"

namespace varneth::native_projects {
namespace {

// Forty hex digits; the ids and sentences below show only the first seven, 0123456.
std::string const s_build_commit = "0123456789abcdef0123456789abcdef01234567";
std::string const s_pin(40, '9');

// Builds one id from a small mod folder, then changes one input at a time and expects another id
// each time.
TEST(BuildIds, TheIdFollowsEveryInput) {
    testing::TempRoot root;
    root.write("mods/a/src/lib.rs", "pub fn a() {}");
    root.write("mods/a/Cargo.toml", "[package]\nname = \"a\"\n");
    std::vector<BuildMod> mods{{"a", root.path() / "mods/a"}};
    // Every call reads the mod folder again, so a file written between two calls shows up in the
    // next id.
    auto id = [&](std::optional<std::string> key = std::nullopt, bool server = false) {
        return native_build_id(s_build_commit, s_pin, key, server, mods).value();
    };
    auto first = id();
    // "native-" is 7 characters, the short commit 7 and the dash 1, which makes 15; the 12 hex
    // digits after them bring the whole id to 27.
    EXPECT_EQ(first.substr(0, 15), "native-0123456-");
    EXPECT_EQ(first.size(), 27u);
    // Without this equality the inequalities below would prove nothing, since an id that changed
    // at random would pass them too.
    EXPECT_EQ(id(), first);
    EXPECT_NE(id(":developer-" + std::string(64, 'c')), first);
    EXPECT_NE(id(std::nullopt, true), first);
    // The new text is as long as the old one and sits at the same path, so only the file's content
    // can tell the two apart.
    root.write("mods/a/src/lib.rs", "pub fn b() {}");
    EXPECT_NE(id(), first);
}

TEST(BuildIds, NewerBasesAndOtherCommits) {
    testing::TempRoot root;
    root.write(versions::version_dir("native-0123456-000000000000") / "native-mods.json",
               "{\"base\":\"v0.3.0\",\"varneth\":\"" + s_build_commit + "\",\"target\":\"client\"}");
    // The native build at the front is no release and is passed over; v0.3.1 is then the first
    // release and is newer than the recorded base v0.3.0. The later v0.4.0 is not the answer,
    // although it is higher.
    std::vector<std::string> newer{"native-x", "v0.3.1", "v0.4.0"};
    std::vector<std::string> same{"v0.3.0"};
    // The 99 in the last part must not outweigh the 2 against 3 in the middle one.
    std::vector<std::string> older{"v0.2.99"};
    EXPECT_EQ(newer_base_for_native_build("native-0123456-000000000000", newer), "v0.3.1");
    EXPECT_EQ(newer_base_for_native_build("native-0123456-000000000000", same), std::nullopt);
    EXPECT_EQ(newer_base_for_native_build("native-0123456-000000000000", older), std::nullopt);
    // A plain release is no native build, so it has no base that could be outdated.
    EXPECT_EQ(newer_base_for_native_build("v0.3.0", newer), std::nullopt);

    // Only b was made for another commit, so the sentence names b and leaves a out.
    std::vector<MadeFor> mods{{"a", s_build_commit}, {"b", std::string(40, 'f')}};
    EXPECT_EQ(made_for_other_versions_text(other_commit_mods_text(mods, s_build_commit).value()),
              "Made for other Varneth versions: b → fffffff; the build uses 0123456; rebuild against this game.");
    mods.pop_back();
    EXPECT_EQ(other_commit_mods_text(mods, s_build_commit), std::nullopt);
}

TEST(BuildIds, VersionFormsAndRecordsThatCount) {
    testing::TempRoot root;
    struct Case {
        char const* id;
        bool native;
        bool imported;
    };
    // The dash belongs to the prefix: "native-" counts on its own, "native" does not.
    for (auto const& [id, native, imported] : std::vector<Case>{{"native-", true, false},
                                                                {"native", false, false},
                                                                {"native-0123456-abcdef012345", true, false},
                                                                {"imported-", false, true},
                                                                {"imported", false, false},
                                                                {"v0.3.0", false, false}}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(is_native_build_id(id), native);
        EXPECT_EQ(is_imported_build_id(id), imported);
    }
    std::string const build = "native-0123456-000000000000";
    // This record differs from the readable one below only in the capital S of its target, and
    // that alone makes it count as no record.
    root.write(versions::version_dir(build) / "native-mods.json",
               "{\"base\":\"v0.3.0\",\"varneth\":\"" + s_build_commit + "\",\"target\":\"Server\"}");
    EXPECT_EQ(native_build_record_of(build), std::nullopt);
    root.write(versions::version_dir(build) / "native-mods.json",
               "{\"base\":\"v0.3.0\",\"varneth\":\"" + s_build_commit + "\",\"target\":\"client\"}");
    ASSERT_TRUE(native_build_record_of(build).has_value());
    EXPECT_EQ(native_build_record_of(build)->base, "v0.3.0");
    EXPECT_EQ(native_build_record_of("v0.3.0"), std::nullopt);
    // Native builds compile for this computer, whatever they rest on.
    EXPECT_EQ(native_build_target("v0.3.0").value(), std::nullopt);
    // A given developer commit comes back as it is, whatever the version is.
    EXPECT_EQ(plan_build_commit("v0.3.0", s_pin).value(), s_pin);
}

TEST(BuildIds, RuntimeKeysOfCrossTargets) {
    using Target = std::optional<std::string>;
    struct Case {
        Target target;
        Target runtime;
        std::string key;
    };
    // Without a target the runtime is empty but the colon stays, so the key still starts with ":".
    std::vector<Case> const cases{
        {std::nullopt, std::nullopt, ":developer-main"},
        {"x86_64-pc-windows-gnu", "windows-x64-gnu-runtime-v1", "windows-x64-gnu-runtime-v1:developer-main"},
        {"aarch64-apple-darwin", "aarch64-apple-darwin", "aarch64-apple-darwin:developer-main"},
    };
    for (auto const& each : cases) {
        SCOPED_TRACE(each.key);
        EXPECT_EQ(windows_runtime_name(each.target), each.runtime);
        EXPECT_EQ(runtime_key(each.target, "developer-main"), each.key);
    }
}

}  // namespace
}  // namespace varneth::native_projects
