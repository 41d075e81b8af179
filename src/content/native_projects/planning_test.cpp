// Planning a native build: refusals stay statuses, a developer build needs mods made
// for exactly it and no network, mod tools that can't be had are the plan's problem,
// and the instance's mods are gathered only once native mods are allowed.
#include "content/native_projects/planning.hpp"

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "content/native_mods/installed_mods.hpp"
#include "game/versions/installed_versions.hpp"
#include "game/releases/release_trust.hpp"
#include "support/fake_sdk_release.hpp"
#include "support/temp_root.hpp"
#include "support/test_paths.hpp"

namespace varneth::native_projects {
namespace {

namespace fs = std::filesystem;

// Forty equal characters make the shortened form easy to spot: this commit shows up as bbbbbbb in
// texts and the other as aaaaaaa.
std::string const s_commit(40, 'b');
std::string const s_other(40, 'a');

// Writes the two files a project needs. `cargo_extra` lands after the [dependencies] table, so it
// has to open a table of its own or its keys would be read as dependencies.
void project(testing::TempRoot& root, fs::path const& folder, std::string const& id, std::string const& made_for,
             std::string const& cargo_extra = "") {
    root.write(folder / "varneth-mod.toml", "id = \"" + id +
                                                "\"\nname = \"Demo\"\nversion = \"1.0.0\"\napi = \"0.2\"\n"
                                                "capabilities = []\n[native]\ngame = \"1\"\nvarneth = \"" +
                                                made_for + "\"\nmixins = \"\"\n");
    root.write(folder / "Cargo.toml", "[package]\nname = \"" + id +
                                          "\"\n[dependencies]\nvarneth-mod-api = { path = "
                                          "\".varneth/sdk/api/crates/varneth-mod-api\" }\n" +
                                          cargo_extra);
}

// For a NeedsChoice only the headline is shown; its changes and left-out reason have to be checked
// on the status itself.
std::string status_text(ModStatus const& status) {
    if (auto const* refused = std::get_if<Refused>(&status)) {
        return refused->reason;
    }
    if (auto const* note = std::get_if<ReadyWithNote>(&status)) {
        return "ready, " + note->note;
    }
    if (auto const* choice = std::get_if<NeedsChoice>(&status)) {
        return "choose, " + choice->headline;
    }
    return "ready";
}

// Folds an error and a plan into one string, so a table of cases can compare both alike. A plan
// without mods gives an empty string, and mod_tools_problem is not shown, so tests look at it
// separately.
std::string outcome(tl::expected<NativeBuildPlan, NativeError> const& plan) {
    if (!plan) {
        return plan.error().text();
    }
    std::string text;
    for (auto const& mod : plan->mods) {
        text += (text.empty() ? "" : "; ") + mod.name + ": " + status_text(mod.status);
    }
    return text;
}

// The installed native build of s_commit, and a signed SDK of it whose game surface
// is `surface`.
native_sdk::SdkPlace native_build_with_surface(testing::TempRoot& root, std::string const& surface) {
    // The record supplies the commit directly, so planning this version needs no lookup from
    // version to commit.
    root.write(versions::version_dir("native-bbbbbbb-000000000000") / "native-mods.json",
               "{\"base\":\"v0.5.0\",\"varneth\":\"" + s_commit + "\",\"target\":\"client\",\"left_out\":[]}");
    testing::FakeSdkRelease release(s_commit);
    // The surface is put in before the release is sealed and written out; changing it afterwards
    // would leave the sealed content out of step with it.
    release.files()["surface.json"] = surface;
    release.seal();
    release.write_to(root.path() / "sdk-folder");
    auto keys = releases::parse_release_keys(
        base::read_whole_file(testing::fixture_folder() / "releases" / "release-test-key.pub").value());
    return native_sdk::SdkPlace{native_mods::SdkSourceFolder{root.path() / "sdk-folder"}, {}, keys};
}

// No SDK place is passed in these cases, since each of them ends before planning would need one.
TEST(Planning, LocalChecksAndDeveloperBuilds) {
    testing::TempRoot root;
    auto developer = "developer-" + std::string(64, 'c');
    root.write(versions::version_dir(developer) / "developer.json", "{\"revision\":\"" + s_commit + "\"}");
    auto mods = root.path() / "mods";
    // Cargo.toml still loads with build dependencies, so this mod is refused by the rule check and
    // its text ends with the "couldn't be built" sentences.
    project(root, mods / "a", "a", s_commit, "[build-dependencies]\ncc = \"1\"\n");
    project(root, mods / "b", "b", s_commit);
    root.write(mods / "c/varneth-mod.toml",
               "id = \"c\"\nname = \"C\"\nversion = \"1\"\napi = \"0.2\"\ncapabilities = []\n"
               "[native]\ngame = \"1\"\nvarneth = \"x\"\nmixins = \"\"\n");
    // A [patch] table stops the manifest from loading, so this project is never kept. That is why
    // its made-for value "x" causes no mismatch in the developer build case.
    root.write(mods / "c/Cargo.toml", "[package]\nname = \"c\"\n[patch.crates-io]\n");

    std::string refused_a =
        "a: E_NATIVE_BUILD_SCRIPT: a has a build script; remove it and ship generated source in the mod. a couldn't "
        "be built. The problem is in the mod, not in your game. Switch it off to play, or send the log to its author.";
    // The first "c: " is put there by outcome(); the second belongs to the refusal text.
    std::string refused_c = "c: c: [patch] is not allowed in a native mod";
    struct Case {
        std::string name;
        fs::path folder;
        std::optional<std::string> version;
        std::string expected;
    };
    // The second and third cases differ only in whether a project loads: with just c the plan
    // comes back though nothing is installed, while a and b make the installed version necessary.
    std::vector<Case> cases{
        {"missing folder, nothing installed", root.path() / "none", std::nullopt, ""},
        {"only refused mods", mods / "c", std::nullopt, refused_c},
        {"a loadable mod, nothing installed", mods, std::nullopt, "Install Varneth first."},
        {"developer build, all made for it", mods, developer, refused_a + "; b: ready; " + refused_c},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome(plan_native_build(c.folder, c.version)), c.expected);
    }
    // Rewrites b for the other commit. The single mismatch replaces the whole plan with an error,
    // so the refusals of a and c no longer appear in the outcome.
    project(root, mods / "b", "b", s_other);
    EXPECT_EQ(outcome(plan_native_build(mods, developer)),
              "Made for other Varneth versions: b → aaaaaaa; the build uses bbbbbbb; rebuild against this game.");
}

TEST(Planning, ModToolsThatCantBeHadAreThePlansProblem) {
    testing::TempRoot root;
    root.write(versions::version_dir("native-bbbbbbb-000000000000") / "native-mods.json",
               "{\"base\":\"v0.5.0\",\"varneth\":\"" + s_commit + "\",\"target\":\"client\",\"left_out\":[]}");
    auto mods = root.path() / "mods";
    project(root, mods / "here", "here", s_commit);
    project(root, mods / "there", "there", s_other);
    // Nothing is ever written to this folder, so the SDK description can't be fetched from it.
    native_sdk::SdkPlace empty{native_mods::SdkSourceFolder{root.path() / "no-sdk"}};
    auto plan = plan_native_build(mods, "native-bbbbbbb-000000000000", empty);
    ASSERT_TRUE(plan) << plan.error().text();
    EXPECT_TRUE(plan->mod_tools_problem);
    // "there" is made for the other commit yet stays ready: without an SDK description no fit
    // check runs, and the statuses from the local checks are left alone.
    EXPECT_EQ(outcome(plan), "here: ready; there: ready");
}

TEST(Planning, ModsMadeForAnotherBuildAreJudgedByWhatTheyUse) {
    testing::TempRoot root;
    // The game offers one hook, hook:tick with hash h1; the mods below are measured against that
    // hash.
    auto place = native_build_with_surface(
        root, R"({"schema": 2, "hash": "h", "hooks": [{"id": "hook:tick", "hash": "h1", "version": 1, "side": "client",)"
              R"( "contract": "listen", "arguments": []}]})");

    auto mods = root.path() / "mods";
    project(root, mods / "a-here", "here", s_commit);
    // b-fits names the hook with h1, the same hash the game has, and becomes ready with a note.
    // c-changed names it with h0, so the hook counts as changed and the player has to choose.
    for (auto const& [id, hash] : {std::pair{"b-fits", "h1"}, std::pair{"c-changed", "h0"}}) {
        project(root, mods / id, id, s_other);
        root.write(mods / id / "uses.json", R"({"schema": 1, "made_for": ")" + s_other +
                                                R"(", "entries": [{"id": "hook:tick", "hash": ")" + hash + R"("}]})");
    }
    // Gets no uses.json, so there is nothing to compare with the surface and the verdict is that
    // it works on another version only.
    project(root, mods / "d-unknown", "d-unknown", s_other);
    auto plan = plan_native_build(mods, "native-bbbbbbb-000000000000", place);
    ASSERT_TRUE(plan) << plan.error().text();
    ASSERT_FALSE(plan->mod_tools_problem) << native_mods::mod_tools_error_text(*plan->mod_tools_problem);
    EXPECT_EQ(outcome(plan),
              "here: ready; b-fits: ready, Made for another Varneth version. Fits this game too.; c-changed: choose, "
              "c-changed doesn't fit this game.; d-unknown: choose, d-unknown works on another version only.");
    // Index 2 is c-changed, as the outcome above confirms; std::get throws if the status were of
    // another kind.
    auto const& changed = std::get<NeedsChoice>(plan->mods[2].status);
    EXPECT_EQ(changed.changes, std::vector<std::string>{"the hook tick (changed)"});
    EXPECT_EQ(changed.left_out, native_mods::LeftOutReason::Unfit);
}

// A game surface that can't be read leaves the mods made for other builds unchecked:
// each is refused with why, and the mod made for this build still builds.
TEST(Planning, ModsThatCantBeCheckedAreRefusedWithWhy) {
    testing::TempRoot root;
    // The SDK itself can be fetched here and only its surface is unreadable, so the failure comes
    // up as fit_check_problem and not as mod_tools_problem.
    auto place = native_build_with_surface(root, "not a surface");
    auto mods = root.path() / "mods";
    project(root, mods / "a-here", "here", s_commit);
    project(root, mods / "b-there", "there", s_other);
    root.write(mods / "b-there" / "uses.json", R"({"schema": 1, "made_for": ")" + s_other +
                                                   R"(", "entries": [{"id": "hook:tick", "hash": "h1"}]})");
    // Judged before the check fails, it still gets no verdict of its own.
    project(root, mods / "b-first", "first", s_other);
    // The expected order follows the folder names: a-here, b-first, b-there. So index 1 is
    // "first", which has no uses.json, and index 2 is "there", whose uses need the surface.
    auto plan = plan_native_build(mods, "native-bbbbbbb-000000000000", place);
    ASSERT_TRUE(plan) << plan.error().text();
    // An assertion and not an expectation, because the lines below index into the list.
    ASSERT_EQ(plan->mods.size(), 3u);
    EXPECT_EQ(status_text(plan->mods[0].status), "ready");
    EXPECT_TRUE(status_text(plan->mods[1].status).starts_with("Can't check first against ")) << status_text(plan->mods[1].status);
    auto refused = status_text(plan->mods[2].status);
    EXPECT_TRUE(refused.starts_with("Can't check there against ")) << refused;
    // The move to another build is not offered on such a check: the why goes with it.
    ASSERT_TRUE(plan->fit_check_problem);
    // The reason comes last in the refusal sentence, so the status has to end with exactly the
    // text kept in the plan.
    EXPECT_TRUE(refused.ends_with(*plan->fit_check_problem)) << refused;
}

TEST(Planning, InstalledModsWaitForPermission) {
    testing::TempRoot root;
    auto instance = root.path() / "instance";
    // Not a real package: if the gathering ran in spite of the missing permission, it would have
    // to deal with this file.
    root.write(instance / "varneth-native-mods/x.vmod", "not touched");
    auto plan = plan_installed_mods(instance, "v0.5.0");
    ASSERT_FALSE(plan);
    EXPECT_EQ(plan.error().kind, NativeError::Kind::NotTrusted);
    // Shows that the refusal came before any gathering, since the folder for the gathered mods was
    // not even created.
    EXPECT_FALSE(fs::exists(native_mods::installed_checked_folder()));
}

}  // namespace
}  // namespace varneth::native_projects
