// The `notes` command against a loopback code host, and `versions --installed` over a
// versions folder made by hand: the selected marker, the developer-build label, the
// three prepared states and the notice of data shared from a sibling version.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/process.hpp"
#include "e2e/fake_code_host.hpp"
#include "support/temp_root.hpp"
#include "support/test_paths.hpp"
#include "launcher_run.hpp"

namespace varneth {
namespace {

namespace fs = std::filesystem;
using testing::TempRoot;

// A code host whose release list is `releases`, pointed at for the test.
struct ReleaseList : e2e::FakeCodeHost {
    ReleaseList(TempRoot& root, nlohmann::json const& releases) {
        reply(e2e::k_release_list, releases.dump());
        point(root);
    }
};

nlohmann::json release(std::string tag, std::string name, std::string body, std::string date) {
    return {{"tag_name", tag},  {"name", name},        {"body", body},
            {"draft", false},   {"prerelease", false}, {"published_at", date + "T10:00:00Z"},
            {"assets", nlohmann::json::array()}};
}

TEST(NotesCommand, PrintsTheNewestOrTaggedRelease) {
    TempRoot root;
    ReleaseList host(root, nlohmann::json::array({
                               release("v0.3.1", "Varneth 0.3.1", "Hello *world*.", "2026-09-01"),
                               release("v0.3.2", "", "# Fixes\r\n\r\n- one\r\n- [docs](https://x.org/a)\r\n",
                                       "2026-10-12"),
                           }));

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    };
    for (auto const& each : std::vector<Case>{
             {{"notes"}, 0, "v0.3.2\nv0.3.2  2026-10-12\n\nFixes\n\n- one\n- docs (https://x.org/a)\n\n", ""},
             {{"notes", "v0.3.1"}, 0, "Varneth 0.3.1\nv0.3.1  2026-09-01\n\nHello world.\n\n", ""},
             {{"notes", "--json", "v0.3.2"},
              0,
              "{\n  \"tag\": \"v0.3.2\",\n  \"name\": \"\",\n  \"date\": \"2026-10-12\",\n"
              "  \"notes\": \"# Fixes\\n\\n- one\\n- [docs](https://x.org/a)\\n\"\n}\n",
              ""},
             {{"--json", "notes", "v9"}, 1, "", "error: No Varneth release is tagged v9.\n"},
         }) {
        SCOPED_TRACE(each.args.back());
        auto run = launcher(each.args);
        EXPECT_EQ(run.status.code, each.status);
        EXPECT_EQ(run.stdout_text, each.out);
        EXPECT_EQ(run.stderr_text, each.err);
    }
}

// Release texts come from the code host: a control sequence in them reaches the
// terminal as visible characters, never as a command that clears or retitles it.
TEST(NotesCommand, ReleaseTextsAreShownNotObeyed) {
    TempRoot root;
    ReleaseList host(root, nlohmann::json::array({
                               release("v0.3.3\x1b]0;owned\x07", "Varneth \x1b[2J0.3.3", "Fixes.", "2026-11-01"),
                           }));
    auto notes = launcher({"notes"});
    EXPECT_EQ(notes.status.code, 0) << notes.stderr_text;
    EXPECT_EQ(notes.stdout_text,
              "Varneth \\x1b[2J0.3.3\nv0.3.3\\x1b]0;owned\\x07  2026-11-01\n\nFixes.\n\n");
    auto versions = launcher({"versions"});
    EXPECT_EQ(versions.status.code, 0) << versions.stderr_text;
    EXPECT_EQ(versions.stdout_text, "v0.3.3\\x1b]0;owned\\x07 2026-11-01  no build for this platform\n");
}

TEST(NotesCommand, NoReleaseYet) {
    TempRoot root;
    ReleaseList host(root, nlohmann::json::array());
    auto run = launcher({"notes"});
    EXPECT_EQ(run.status.code, 1);
    EXPECT_EQ(run.stdout_text, "");
    EXPECT_EQ(run.stderr_text, "error: No release is published yet.\n");
}

constexpr std::string_view k_pins =
    R"({"minecraft": {"version": "26.4", "client_sha1": "c1", "server_sha1": "s1"}})";

// An installed version; `prepared` gives it prepared data, `sounds` the sound group too.
fs::path installed_version(TempRoot& root, std::string const& name, std::string_view output, bool prepared,
                           bool sounds) {
    auto folder = root.launcher_home() / "versions" / name;
    root.write(folder / ".installed", "");
    root.write(folder / "research-lock.json", std::string(k_pins));
    root.write(folder / "crates/varneth-prepare/src/lib.rs",
               "pub const OUTPUT_VERSION: u32 = " + std::string(output) + ";\n");
    auto client = folder / ".local/varneth-client/26.4";
    if (prepared) {
        root.write(client / "varneth-resources.json", "{}");
        root.write(client / "registries.json", "{}");
    }
    if (sounds) {
        root.write(client / "assets/minecraft/sounds.json", "{}");
    }
    return folder;
}

TEST(VersionsInstalled, MarksLabelsAndStates) {
    TempRoot root;
    std::string const developer = "developer-" + std::string(64, 'a');
    std::string const revision(40, 'f');
    installed_version(root, "v0.3.1", "3", true, true);
    installed_version(root, "v0.3.2", "2", true, false);
    installed_version(root, "v0.3.3", "3", false, false);
    auto developer_folder = installed_version(root, developer, "5", false, false);
    root.write(developer_folder / "developer.json", R"({"revision": ")" + revision + R"("})");
    std::string const developer_line = "  Local unsigned developer build · " + revision + " · " + developer +
                                       "  not prepared\n";

    // v0.3.3 declares the output of v0.3.1 and pins the same files: it gets its data.
    auto listed = launcher({"versions", "--installed"});
    EXPECT_EQ(listed.status.code, 0);
    // The start-up pass also says which asset groups it could not complete (there is no
    // Minecraft folder here); the shared version is told last.
    EXPECT_TRUE(listed.stderr_text.ends_with("\nPrepared v0.3.3 with the resources of v0.3.1.\n"))
        << listed.stderr_text;
    EXPECT_NE(listed.stderr_text.find("v0.3.2: The sounds not added: no Minecraft folder found\n"), std::string::npos);
    EXPECT_EQ(listed.stdout_text, "* v0.3.3  prepared\n"
                                  "  v0.3.2  prepared, no sounds (prepare again)\n"
                                  "  v0.3.1  prepared\n" +
                                      developer_line);
    EXPECT_FALSE(fs::exists(root.launcher_home() / "versions/v0.3.3/.local/varneth-client/26.4/varneth-data.bin"));

    // Shared once; with --json a later share would print nothing either way.
    installed_version(root, "v0.3.4", "2", false, false);
    auto json = launcher({"--json", "versions", "--installed"});
    EXPECT_EQ(json.stderr_text.find("Prepared "), std::string::npos) << json.stderr_text;
    EXPECT_EQ(json.stdout_text, "{\n  \"installed\": [\n    \"v0.3.4\",\n    \"v0.3.3\",\n    \"v0.3.2\",\n"
                                "    \"v0.3.1\",\n    \"" + developer + "\"\n  ],\n  \"selected\": \"v0.3.4\"\n}\n");
    EXPECT_EQ(launcher({"versions", "--installed"}).stdout_text.substr(0, 32), "* v0.3.4  prepared, no sounds (p");

    // The selected instance plays a version that is gone: nothing is marked.
    root.write(root.launcher_home() / "instances.json", R"({"instances": {"varneth": {"version": "v0.2.99"}}})");
    auto gone = launcher({"versions", "--installed"});
    EXPECT_EQ(gone.status.code, 0) << gone.stderr_text;
    EXPECT_EQ(gone.stdout_text.find('*'), std::string::npos) << gone.stdout_text;
    EXPECT_EQ(launcher({"--json", "versions", "--installed"}).stdout_text.find("\"selected\": null"),
              json.stdout_text.find("\"selected\": \"v0.3.4\""));
}

TEST(VersionsInstalled, NothingInstalled) {
    TempRoot root;
    EXPECT_EQ(launcher({"versions", "--installed"}).stdout_text, "No version is installed.\n");
    EXPECT_EQ(launcher({"versions", "--installed", "--json"}).stdout_text,
              "{\n  \"installed\": [],\n  \"selected\": null\n}\n");
}

}  // namespace
}  // namespace varneth
