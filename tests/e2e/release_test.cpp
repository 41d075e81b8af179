// The `versions` and `install` commands as a user types them, against a loopback code
// host that serves the signed fixture release v2026.10.12 (this build trusts the test
// release key) and, on request, a tampered archive.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "base/process.hpp"
#include "e2e/fake_code_host.hpp"
#include "support/temp_root.hpp"
#include "support/test_paths.hpp"
#include "launcher_run.hpp"

namespace varneth {
namespace {

namespace fs = std::filesystem;
using testing::TempRoot;

// Each test builds its own data root and host and points the root at the host before the first
// launcher run, since the commands find the release list and files through that setting. It then
// runs launcher commands and checks exit code, exact text and the folders left under `versions`.
// State passes from one command to the next only through the disk, where the `.installed` file
// tells a finished version from a leftover folder.
constexpr std::string_view k_tag = "v2026.10.12";

// The read result is unwrapped unchecked, so the named file has to exist in the fixture folder.
std::string fixture(std::string_view name) {
    return base::read_whole_file(testing::fixture_folder() / "releases" / name).value();
}

// The same name has to stand in the release's asset list, among the served files and in the
// tampered reply, or the install would ask for something the host doesn't serve.
constexpr char const* k_archive = "varneth-linux-x86_64.tar.gz";

// The code host: the release list on its API, the release's files on its web side.
struct ReleaseHost : e2e::FakeCodeHost {
    // Filled before the constructor body runs, which needs its size for the asset entry. It stays
    // unaltered afterwards, so `tamper(false)` can serve the good bytes again.
    std::string archive = fixture(k_archive);

    ReleaseHost() {
        nlohmann::json list = nlohmann::json::array();
        // The outer braces around the asset make a list of one object. With one pair fewer,
        // `assets` would be that object itself.
        list.push_back({{"tag_name", "v2026.10.12"},
                        {"name", "Varneth 2026.10.12"},
                        {"body", "Notes"},
                        {"draft", false},
                        {"prerelease", false},
                        {"published_at", "2026-10-12T10:00:00Z"},
                        {"assets", {{{"name", k_archive}, {"size", archive.size()}}}}});
        // This release has no assets, which is what makes the launcher report no build for this
        // platform.
        list.push_back({{"tag_name", "v2026.9.1"},
                        {"name", "Varneth 2026.9.1"},
                        {"body", ""},
                        {"draft", false},
                        {"prerelease", false},
                        {"published_at", "2026-09-01T10:00:00Z"},
                        {"assets", nlohmann::json::array()}});
        reply(e2e::k_release_list, list.dump());
        // The checksum list and its signature come from the same folder as the archive, so an
        // untouched install passes both checks.
        serve_release_files(std::string(k_tag), testing::fixture_folder() / "releases", {k_archive, "SHA256SUMS", "SHA256SUMS.sig"});
    }

    // Serves the archive with one bit flipped, or as it is.
    void tamper(bool tampered) {
        auto body = archive;
        if (tampered) {
            // Flipping the lowest bit of the middle byte, 0x41 to 0x40 for example, keeps the
            // length equal to the listed size, so the checksum is what has to catch the change.
            body[body.size() / 2] ^= 1;
        }
        // Only the archive's reply is replaced. The checksum list and signature stay valid, so the
        // refusal concerns the archive alone.
        reply(download_target(std::string(k_tag), k_archive), body);
    }
};

// A failed ASSERT_TRUE returns from this helper only: the failure is recorded, but the calling
// test goes on.
void must(Result<void> const& done) {
    ASSERT_TRUE(done) << done.error();
}

// Also takes names that aren't tags, such as the staging folder `.v2026.10.12.partial`.
fs::path version_folder(TempRoot const& root, std::string_view name) {
    return root.launcher_home() / "versions" / name;
}

TEST(ReleaseCommands, ListInstallAndListInstalled) {
    TempRoot root;
    ReleaseHost host;
    host.point(root);

    auto listed = launcher({"versions"});
    EXPECT_EQ(listed.status.code, 0) << listed.stderr_text;
    // The date starts at column 16 in both rows: 11 characters and 5 spaces, then 9 characters and
    // 7 spaces. A row with nothing to remark still ends in the two spaces after its date.
    EXPECT_EQ(listed.stdout_text,
              "v2026.10.12     2026-10-12  \n"
              "v2026.9.1       2026-09-01  no build for this platform\n");

    auto none = launcher({"versions", "--installed"});
    EXPECT_EQ(none.stdout_text, "No version is installed.\n");

    auto installed = launcher({"install", "latest"});
    EXPECT_EQ(installed.status.code, 0) << installed.stderr_text;
    EXPECT_EQ(installed.stdout_text,
              "Installed v2026.10.12. Prepare it next: varneth-launcher prepare --version v2026.10.12\n");
    auto folder = version_folder(root, k_tag);
    EXPECT_TRUE(fs::is_regular_file(folder / ".installed"));
    struct stat info {};
    ASSERT_EQ(::stat((folder / "varneth-client").c_str(), &info), 0);
    // The mask drops the file type and keeps the permission and special bits: 0100755 becomes
    // 0755, while a set-user-ID bit would make this fail.
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    EXPECT_EQ(base::read_whole_file(folder / "lib" / "readme-link").value(), "Varneth test build\n");
    EXPECT_FALSE(fs::exists(version_folder(root, ".v2026.10.12.partial")));

    // Parsed before comparing, so key order and spacing don't matter here, unlike in the raw text
    // checks below.
    auto rows = nlohmann::json::parse(launcher({"--json", "versions"}).stdout_text);
    EXPECT_EQ(rows, nlohmann::json::parse(R"([
        {"tag": "v2026.10.12", "name": "Varneth 2026.10.12", "date": "2026-10-12", "prerelease": false,
         "available_here": true, "installed": true},
        {"tag": "v2026.9.1", "name": "Varneth 2026.9.1", "date": "2026-09-01", "prerelease": false,
         "available_here": false, "installed": false}])"));

    // No command chose a version, yet the star marks this one: installing into an empty home also
    // selects it.
    auto mine = launcher({"versions", "--installed"});
    EXPECT_EQ(mine.stdout_text, "* v2026.10.12  not prepared\n");
    EXPECT_EQ(launcher({"versions", "--installed", "--json"}).stdout_text,
              "{\n  \"installed\": [\n    \"v2026.10.12\"\n  ],\n  \"selected\": \"v2026.10.12\"\n}\n");

    // Reinstalling by tag replaces the folder whole and marks it again.
    must(base::write_file_atomic(folder / "stale.txt", "old"));
    auto again = launcher({"--json", "install", std::string(k_tag)});
    EXPECT_EQ(again.status.code, 0) << again.stderr_text;
    EXPECT_EQ(again.stdout_text, "{\n  \"installed\": \"v2026.10.12\",\n  \"prepared\": false\n}\n");
    EXPECT_TRUE(fs::is_regular_file(folder / ".installed"));
    // Unpacking over the old folder would have left this file, so its absence shows that the
    // folder was replaced.
    EXPECT_FALSE(fs::exists(folder / "stale.txt"));
}

TEST(ReleaseCommands, RefusedInstallsLeaveNoVersion) {
    TempRoot root;
    ReleaseHost host;
    host.point(root);

    struct Case {
        std::string tag;
        bool tamper;
        std::string error;
    };
    // Tags are matched by case: `latest` picks the newest release, while `LATEST` is looked up as
    // a literal tag and not found.
    for (auto const& each : std::vector<Case>{
             {"LATEST", false, "error: No Varneth release is tagged LATEST.\n"},
             {"v2026.9.1", false, "error: v2026.9.1 has no build for this platform.\n"},
             {"v2026.10.12", true,
              "error: varneth-linux-x86_64.tar.gz doesn't match its signed checksum (corrupted or tampered with), "
              "so it was not installed. Try again.\n"},
         }) {
        SCOPED_TRACE(each.tag);
        // The host is shared by the cases, so each one sets the archive it needs before its run.
        host.tamper(each.tamper);
        auto run = launcher({"install", each.tag});
        EXPECT_EQ(run.status.code, 1);
        EXPECT_EQ(run.stderr_text, each.error);
        EXPECT_FALSE(fs::exists(version_folder(root, each.tag)));
    }
}

TEST(ReleaseCommands, InstallAfterAnInterruptedOneEndsComplete) {
    TempRoot root;
    ReleaseHost host;
    host.point(root);
    // What a killed install leaves: its staging folder, and a published folder that
    // was never marked.
    auto staging = version_folder(root, ".v2026.10.12.partial");
    must(base::create_folders(staging / "unpacked"));
    must(base::write_file_atomic(staging / "download.part-1", "partial"));
    must(base::create_folders(version_folder(root, k_tag)));
    // The folder exists but has no `.installed` file, so it doesn't count as a version.
    EXPECT_EQ(launcher({"versions", "--installed"}).stdout_text, "No version is installed.\n");

    auto run = launcher({"install", std::string(k_tag)});
    EXPECT_EQ(run.status.code, 0) << run.stderr_text;
    EXPECT_TRUE(fs::is_regular_file(version_folder(root, k_tag) / ".installed"));
    EXPECT_TRUE(fs::is_regular_file(version_folder(root, k_tag) / "varneth-client"));
    EXPECT_FALSE(fs::exists(staging));
}

}  // namespace
}  // namespace varneth
