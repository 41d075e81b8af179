// The `update` command as a user types it, run from a private copy of the launcher (so
// that replacing "the launcher" replaces that copy) against a loopback code host that
// serves the signed fixture game release v2026.10.12 and the signed launcher release
// launcher@0.2.109 (this build trusts the test release key).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/process.hpp"
#include "e2e/fake_code_host.hpp"
#include "support/temp_root.hpp"
#include "support/test_paths.hpp"

namespace varneth {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using testing::TempRoot;

constexpr char const* k_game_tag = "v2026.10.12";
constexpr char const* k_launcher_tag = "launcher@0.2.109";
constexpr char const* k_launcher_archive = "varneth-launcher-linux-x86_64.tar.gz";

Json release(std::string const& tag, std::string const& asset, std::size_t size) {
    Json assets = Json::array();
    if (!asset.empty()) {
        assets.push_back({{"name", asset}, {"size", size}});
    }
    return {{"tag_name", tag}, {"name", tag},         {"body", ""},
            {"draft", false},  {"prerelease", false}, {"published_at", "2026-10-12T10:00:00Z"},
            {"assets", assets}};
}

// The code host: a release list on its API and the releases' files on its web side.
struct UpdateHost : e2e::FakeCodeHost {
    UpdateHost() {
        serve_release_files(k_game_tag, testing::fixture_folder() / "releases",
                            {"SHA256SUMS", "SHA256SUMS.sig", "varneth-linux-x86_64.tar.gz"});
        serve_release_files(k_launcher_tag, testing::fixture_folder() / "launcher_update" / "launcher-0.2.109",
                            {"SHA256SUMS", "SHA256SUMS.sig", k_launcher_archive});
    }

    void list(Json const& releases) { reply(e2e::k_release_list, releases.dump()); }

    void refuse_list(int status, std::vector<std::pair<std::string, std::string>> headers) {
        reply(e2e::k_release_list, testing::Reply{"{}", status, std::move(headers)});
    }

    // Self-update is left to the test.
    void point(TempRoot& root) const {
        e2e::FakeCodeHost::point(root);
        root.env().unset("VARNETH_LAUNCHER_NO_SELF_UPDATE");
    }

    // Both updates on offer: the game release and the newer launcher.
    void offer_both() {
        list(Json::array({release(k_launcher_tag, k_launcher_archive, 0),
                          release(k_game_tag, "varneth-linux-x86_64.tar.gz", 0)}));
    }
};

// A private launcher file: replacing it must not touch the built executable, so it is
// a second name of the same file (a copy where links cannot be made), which a rename
// over it leaves alone.
fs::path private_launcher(TempRoot const& root) {
    fs::path folder = root.path() / "bin";
    fs::create_directories(folder);
    fs::path launcher = folder / "varneth-launcher";
    std::error_code error;
    fs::create_hard_link(testing::built_program("varneth-launcher"), launcher, error);
    if (error) {
        fs::copy_file(testing::built_program("varneth-launcher"), launcher);
    }
    return launcher;
}

base::CapturedRun run(fs::path const& launcher, std::vector<std::string> args) {
    return base::run_capture(
               {.program = launcher, .args = std::move(args), .stdin_ = base::Stdio::Null})
        .value();
}

bool game_installed(TempRoot const& root) {
    return fs::exists(root.launcher_home() / "versions" / k_game_tag / ".installed");
}

TEST(UpdateCommand, CheckReportsAndInstallsNothing) {
    TempRoot root;
    UpdateHost host;
    host.point(root);
    host.offer_both();
    auto launcher = private_launcher(root);

    auto text = run(launcher, {"update", "--check"});
    EXPECT_EQ(text.status.code, 0) << text.stderr_text;
    EXPECT_EQ(text.stdout_text,
              "Varneth: v2026.10.12 is available.\n"
              "Launcher: 0.2.109 is available (this is 0.2.108).\n");

    auto json = run(launcher, {"update", "--json", "--check"});
    EXPECT_EQ(json.status.code, 0) << json.stderr_text;
    EXPECT_EQ(json.stdout_text,
              "{\n  \"varneth\": \"v2026.10.12\",\n  \"launcher\": \"0.2.109\",\n  "
              "\"launcher_current\": \"0.2.108\"\n}\n");

    EXPECT_FALSE(game_installed(root));
    EXPECT_FALSE(fs::exists(root.launcher_home() / ".launcher-update"));
    EXPECT_EQ(run(launcher, {"--version"}).stdout_text, "varneth-launcher 0.2.108\n");
}

TEST(UpdateCommand, InstallsVarnethAndLeavesTheLauncherWhenSelfUpdateIsOff) {
    TempRoot root;
    UpdateHost host;
    host.point(root);
    host.offer_both();
    root.env().set("VARNETH_LAUNCHER_NO_SELF_UPDATE", "");
    auto launcher = private_launcher(root);

    // Without --check, --json still prints the text lines.
    auto updated = run(launcher, {"--json", "update"});
    EXPECT_EQ(updated.status.code, 0) << updated.stderr_text;
    EXPECT_EQ(updated.stdout_text,
              "Varneth: installed v2026.10.12.\n"
              "Launcher: 0.2.109 is available; this build does not replace itself.\n");
    EXPECT_TRUE(game_installed(root));
    EXPECT_EQ(run(launcher, {"--version"}).stdout_text, "varneth-launcher 0.2.108\n");
    EXPECT_FALSE(fs::exists(root.launcher_home() / ".launcher-update"));
}

TEST(UpdateCommand, ReplacesTheLauncherWithTheCheckedRelease) {
    TempRoot root;
    UpdateHost host;
    host.point(root);
    host.offer_both();
    auto launcher = private_launcher(root);

    auto updated = run(launcher, {"update"});
    EXPECT_EQ(updated.status.code, 0) << updated.stderr_text;
    EXPECT_EQ(updated.stdout_text,
              "Varneth: installed v2026.10.12.\n"
              "Launcher: updated to 0.2.109. Restart the launcher to use it.\n");
    EXPECT_EQ(run(launcher, {"--version"}).stdout_text, "varneth-launcher 0.2.109\n");
    EXPECT_TRUE(fs::exists(testing::built_program("varneth-launcher")));
    EXPECT_TRUE(fs::is_empty(root.launcher_home() / ".launcher-update"));
}

TEST(UpdateCommand, BothCurrent) {
    TempRoot root;
    UpdateHost host;
    host.point(root);
    host.list(Json::array(
        {release("launcher@0.2.108", k_launcher_archive, 0), release("v2026.9.1", "", 0)}));
    auto launcher = private_launcher(root);

    auto updated = run(launcher, {"update"});
    EXPECT_EQ(updated.status.code, 0) << updated.stderr_text;
    EXPECT_EQ(updated.stdout_text, "Varneth: up to date.\nLauncher: 0.2.108 is up to date.\n");
}

// A refused or missing release list is a check that failed, said as such: never
// "up to date".
TEST(UpdateCommand, ARefusedListIsAFailedCheck) {
    struct Case {
        int status;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string reason;
    };
    TempRoot root;
    UpdateHost host;
    host.point(root);
    auto launcher = private_launcher(root);
    Case const cases[] = {
        {403, {{"x-ratelimit-remaining", "0"}}, "GitHub's rate limit was reached for your network"},
        {404, {}, host.base_url() + e2e::k_release_list + " answered 404"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.status);
        host.refuse_list(c.status, c.headers);
        fs::remove_all(root.launcher_home() / "cache");
        for (auto const& args : {std::vector<std::string>{"update"}, std::vector<std::string>{"update", "--check"}}) {
            auto refused = run(launcher, args);
            EXPECT_EQ(refused.status.code, 1);
            EXPECT_EQ(refused.stdout_text, "");
            EXPECT_EQ(refused.stderr_text, "error: Could not check for updates: " + c.reason + "\n");
        }
    }
}

}  // namespace
}  // namespace varneth
