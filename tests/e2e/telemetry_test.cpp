// `data`, `bug-report`, `share-log`, `unshare-log` and `benchmark` as a new user runs them, against
// loopback stand-ins for the telemetry service, the paste service and the code host.
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "e2e/fake_code_host.hpp"
#include "launcher_run.hpp"
#include "game/telemetry/test_telemetry_service.hpp"
#include "support/temp_root.hpp"

namespace varneth {
namespace {

namespace fs = std::filesystem;
using testing::TempRoot;

// The tests run the launcher against a temporary root and compare its exit code, its two output
// streams and the files it leaves behind. Those for telemetry share one fixture and look at both
// ends of an upload: what the service recorded, and what still waits in the outbox folder, read
// here as sorted names. Consent, queued reports and retry state live on disk, so they carry over
// from one launcher run to the next and the order of steps within a test matters. Environment
// changes must come before the run that should see them.
std::vector<std::string> outbox_names(TempRoot const& root) {
    std::vector<std::string> names;
    std::error_code error;
    // The error code keeps a missing outbox from throwing: the loop is skipped and the list is
    // empty, so an empty result can mean no folder as well as no files.
    for (fs::directory_iterator it(root.varneth_home() / "telemetry/outbox", error);
         !error && it != fs::directory_iterator(); it.increment(error)) {
        names.push_back(it->path().filename().string());
    }
    // Directory order is unspecified; sorting gives callers a stable list.
    std::sort(names.begin(), names.end());
    return names;
}

struct TelemetryRun {
    // Declared first, so it is destroyed last, after both servers.
    TempRoot root;
    e2e::FakeCodeHost code_host;
    telemetry::TestTelemetryService service;

    TelemetryRun() {
        code_host.point(root);
        // Tests overwrite this variable later to turn sending off or to aim it elsewhere; the next
        // launcher run picks that up.
        root.env().set("VARNETH_TELEMETRY_URL", service.url());
    }
};

TEST(DataCommand, ShowsAndChangesTheChoices) {
    TelemetryRun run;
    auto status = launcher({"data"});
    EXPECT_EQ(status.status.code, 0) << status.stderr_text;
    EXPECT_EQ(status.stdout_text, "Not answered yet: nothing is collected.\nPerformance statistics: off\nCrash reports: off\n"
                                  "Bug reports: off\nBenchmark uploads: off\nWaiting to be sent: 0\nServer: " +
                                      run.service.url() + "\n");
    auto allowed = launcher({"data", "allow", "all"});
    EXPECT_EQ(allowed.status.code, 0) << allowed.stderr_text;
    EXPECT_EQ(allowed.stdout_text.find("Not answered"), std::string::npos);
    EXPECT_NE(allowed.stdout_text.find("Benchmark uploads: on\n"), std::string::npos);
    auto consent = nlohmann::json::parse(base::read_whole_file(run.root.varneth_home() / "telemetry/consent.json").value());
    EXPECT_EQ(consent["version"], 2);
    EXPECT_EQ(consent["install_id"].get<std::string>().size(), 32u);

    // The kinds are case-sensitive: "bugs" is accepted, "Bugs" is refused and echoed as typed.
    auto wrong = launcher({"data", "allow", "Bugs"});
    EXPECT_EQ(wrong.status.code, 1);
    EXPECT_EQ(wrong.stderr_text, "error: Bugs: one of performance, crashes, bugs, benchmarks, all\n");

    run.root.env().set("VARNETH_TELEMETRY_URL", "off");
    auto off = launcher({"data"});
    EXPECT_TRUE(off.stdout_text.ends_with("Server: turned off (VARNETH_TELEMETRY_URL=off), nothing is sent\n"));
    // With sending off, JSON gives a null server instead of a word, while the answer given earlier
    // still counts as asked.
    auto json = nlohmann::json::parse(launcher({"--json", "data"}).stdout_text);
    EXPECT_TRUE(json["server"].is_null());
    EXPECT_EQ(json["asked"], true);
}

TEST(DataCommand, SendsABugReportOnlyWhenConfirmed) {
    TelemetryRun run;
    ASSERT_EQ(launcher({"data", "allow", "bugs"}).status.code, 0);
    // Without --yes the report is still printed for reading, but the command exits with 1 and must
    // queue nothing.
    auto asked = launcher({"data", "bug", "x"});
    EXPECT_EQ(asked.status.code, 1);
    EXPECT_NE(asked.stdout_text.find("\"text\": \"x\""), std::string::npos);
    EXPECT_EQ(asked.stderr_text, "error: Add --yes to send it without asking.\n");
    EXPECT_TRUE(outbox_names(run.root).empty());

    // Five is the daily limit. The text is the same each time, so this also shows that equal
    // reports are counted separately and not merged.
    for (int n = 1; n <= 5; ++n) {
        auto sent = launcher({"data", "bug", "x", "--yes"});
        ASSERT_EQ(sent.status.code, 0) << sent.stderr_text;
        EXPECT_TRUE(sent.stdout_text.ends_with("}\nSent. Thank you.\n"));
    }
    // Each confirmed report travels in a batch of its own.
    EXPECT_EQ(run.service.batches.size(), 5u);
    auto sixth = launcher({"data", "bug", "x", "--yes"});
    EXPECT_EQ(sixth.status.code, 1);
    EXPECT_EQ(sixth.stderr_text, "error: Today's limit for these is reached; try again tomorrow.\n");
    // The refused sixth report must not have been queued, so there is nothing left to send.
    EXPECT_EQ(launcher({"data", "send"}).stdout_text, "Nothing\n");
}

TEST(DataCommand, PrintsAFailedSendOnOneLineAndDeletesFromAFreshFolder) {
    TelemetryRun run;
    // Deleting before anything was sent succeeds without a deletion request reaching the service.
    auto fresh = launcher({"data", "delete"});
    EXPECT_EQ(fresh.status.code, 0) << fresh.stderr_text;
    EXPECT_EQ(fresh.stdout_text,
              "Nothing was ever sent from here. Nothing is waiting, and this install has a new ID.\n");
    EXPECT_TRUE(run.service.deleted.empty());

    ASSERT_EQ(launcher({"data", "allow", "bugs"}).status.code, 0);
    // One 503 makes the upload fail, so the report stays in the outbox and upload.json counts one
    // failure. That record is why the send below answers "Later" instead of trying again.
    run.service.statuses = {503};
    auto kept = launcher({"data", "bug", "say \"hi\"", "--yes"});
    EXPECT_TRUE(kept.stdout_text.ends_with("Kept; it will be sent the next time the launcher starts.\n"));
    auto upload = nlohmann::json::parse(base::read_whole_file(run.root.varneth_home() / "telemetry/upload.json").value());
    EXPECT_EQ(upload["failures"], 1);
    EXPECT_EQ(launcher({"data", "send"}).stdout_text, "Later\n");

    run.root.env().set("VARNETH_TELEMETRY_URL", "http://127.0.0.1:1");
    // Removing the retry record lets the next send try at once; with it in place the answer would
    // be "Later" and the dead address would go untested.
    fs::remove(run.root.varneth_home() / "telemetry/upload.json");
    auto failed = launcher({"data", "send"});
    EXPECT_TRUE(failed.stdout_text.starts_with("Failed(\"")) << failed.stdout_text;
    // Exactly one newline means that the error text inside the quotes adds no line breaks.
    EXPECT_EQ(std::count(failed.stdout_text.begin(), failed.stdout_text.end(), '\n'), 1);

    // "OFF" is no word for off: it is the address, and every request to it fails. A
    // value that would send in the clear is never sent to.
    auto const batches = run.service.batches.size();
    for (auto const* value : {"OFF", "http://telemetry.example.org/"}) {
        SCOPED_TRACE(value);
        run.root.env().set("VARNETH_TELEMETRY_URL", value);
        fs::remove(run.root.varneth_home() / "telemetry/upload.json");
        auto shown = launcher({"data"});
        // The launcher shows the address without its trailing slash, while "OFF" is shown
        // unchanged.
        std::string address = std::string_view(value).ends_with('/') ? "http://telemetry.example.org" : value;
        EXPECT_TRUE(shown.stdout_text.ends_with("Server: " + address + "\n")) << shown.stdout_text;
        auto refused = launcher({"data", "send"});
        EXPECT_EQ(refused.stdout_text, "Failed(\"VARNETH_TELEMETRY_URL must be an https address (or http on this "
                                       "computer); nothing is sent.\")\n");
        EXPECT_EQ(run.service.batches.size(), batches);
        // The report kept after the 503 is still the only one waiting: a refused send neither
        // drops nor duplicates it.
        EXPECT_EQ(outbox_names(run.root).size(), 1u);
    }

    run.root.env().set("VARNETH_TELEMETRY_URL", run.service.url());
    // The upload answered with 503 is enough for the launcher to ask the server to delete, unlike
    // the fresh folder above. The waiting report goes too.
    auto deleted = launcher({"data", "delete"});
    EXPECT_EQ(deleted.status.code, 0) << deleted.stderr_text;
    EXPECT_TRUE(deleted.stdout_text.starts_with("The server deleted everything sent from here."));
    EXPECT_EQ(run.service.deleted.size(), 1u);
    EXPECT_TRUE(outbox_names(run.root).empty());
}

TEST(BugReportCommand, WritesAScrubbedFileAndNeverReplacesOne) {
    TelemetryRun run;
    run.root.write("launcher/accounts.json", R"({"accounts":[{"uuid":"00000000000000000000000000000abc","name":"Qoxley"}]})");
    // One line for each log rule: a server address to mask, a chat line to drop and a player name
    // to mask.
    run.root.write("varneth/logs/latest.log", "Connecting to friends-box, 25565\n<Qoxley> [CHAT] hi\nQoxley joined\n");
    std::vector<fs::path> paths;
    // Two runs in quick succession with the same text must still get different file names.
    for (int n = 0; n < 2; ++n) {
        auto wrote = launcher({"bug-report", " Qoxley saw /home/qox/.config break ", "--log"});
        ASSERT_EQ(wrote.status.code, 0) << wrote.stderr_text;
        ASSERT_TRUE(wrote.stdout_text.starts_with("Wrote ")) << wrote.stdout_text;
        EXPECT_TRUE(wrote.stdout_text.ends_with(".txt: read it, then attach it to your issue.\n"));
        // Cuts the path out of the message: 6 skips "Wrote ", and + 4 keeps ".txt". In "Wrote
        // /a/b.txt: read", ".txt:" is at 10, so the length is 10 + 4 - 6 = 8, giving "/a/b.txt".
        paths.emplace_back(wrote.stdout_text.substr(6, wrote.stdout_text.find(".txt:") + 4 - 6));
    }
    EXPECT_NE(paths[0], paths[1]);
    auto text = base::read_whole_file(paths[0]).value();
    // The spaces around the typed text are trimmed, and in a home path only the user's folder is
    // masked.
    EXPECT_TRUE(text.starts_with("<private> saw /home/<user>/.config break\n\nVarneth launcher ")) << text;
    EXPECT_TRUE(text.ends_with("--- end of the game's log ---\nConnecting to <server>, 25565\n<private> joined\n"))
        << text;
    EXPECT_EQ(text.find("CHAT"), std::string::npos);
    EXPECT_EQ(paths[0].parent_path(), run.root.varneth_home() / "bug-reports");
}

TEST(ShareLogCommand, SharesWithThePlayerHiddenAndDeletesWithTheToken) {
    TempRoot root;
    httplib::Server* server = nullptr;
    auto loopback = testing::LoopbackServer::http();
    server = &loopback->server();
    // Handlers run outside the test's thread, so they fill these strings under a lock; the test
    // reads them after the launcher run has ended.
    std::mutex mutex;
    std::string uploaded, authorization, deleted_path;
    server->Post("/1/log", [&](httplib::Request const& request, httplib::Response& response) {
        std::lock_guard lock(mutex);
        uploaded = request.body;
        response.set_content(R"({"success":true,"id":"abc","url":"https://paste.example/abc","token":"t:k"})",
                             "application/json");
    });
    // The pattern takes whatever id is sent, so a wrong one shows up in the recorded path.
    server->Delete(R"(/1/log/(.*))", [&](httplib::Request const& request, httplib::Response& response) {
        std::lock_guard lock(mutex);
        deleted_path = request.path;
        authorization = request.get_header_value("Authorization");
        response.status = 204;
    });
    root.env().set("VARNETH_LAUNCHER_PASTE_URL", loopback->base_url() + "/1");
    // The padding checks that the name is trimmed before it is looked for in the log; untrimmed,
    // it would not match "Steve joined".
    root.write("varneth/varneth-player.txt", "  Steve\n");
    root.write("varneth/logs/latest.log", "Steve joined the game\n");
    auto shared = launcher({"share-log"});
    ASSERT_EQ(shared.status.code, 0) << shared.stderr_text;
    EXPECT_EQ(shared.stdout_text, "https://paste.example/abc\nDelete it: varneth-launcher unshare-log abc:t:k\n");
    auto body = nlohmann::json::parse(uploaded);
    EXPECT_EQ(body["content"], "<player> joined the game\n");
    EXPECT_EQ(body["source"], "Varneth launcher");

    // The token itself holds a colon, so the argument must be split at the first one: "abc:t:k"
    // gives id "abc" and token "t:k".
    auto gone = launcher({"unshare-log", "abc:t:k"});
    EXPECT_EQ(gone.status.code, 0) << gone.stderr_text;
    EXPECT_EQ(gone.stdout_text, "Deleted the shared log abc.\n");
    EXPECT_EQ(authorization, "Bearer t:k");
    EXPECT_EQ(deleted_path, "/1/log/abc");

    auto wrong = launcher({"unshare-log", "abc"});
    EXPECT_EQ(wrong.stderr_text, "error: Give the \"<id>:<token>\" share-log printed.\n");
    fs::remove(root.varneth_home() / "logs/latest.log");
    auto missing = launcher({"share-log"});
    EXPECT_EQ(missing.status.code, 1);
    EXPECT_NE(missing.stderr_text.find("logs/latest.log: "), std::string::npos);
}

// A benchmark asked for no starts still measures one: a report without a start would
// hold nothing to compare.
TEST(BenchmarkCommand, NoRepeatsStartsTheLauncherOnce) {
    TempRoot root;
    e2e::FakeCodeHost code_host;
    code_host.point(root);
    code_host.reply(e2e::k_release_list, "[]");
    // With neither display variable set, the run does not depend on the desktop of the machine
    // running the test.
    for (char const* name : {"DISPLAY", "WAYLAND_DISPLAY"}) root.env().unset(name);
    root.env().set("VARNETH_LAUNCHER_BENCH_PHASES", "0.3,0.3,0.3");
    auto run = launcher({"--json", "benchmark", "--repeats", "0"});
    ASSERT_EQ(run.status.code, 0) << run.stderr_text;
    std::vector<std::string> starts;
    // Moving on by one after each match finds them all, and the loop ends when find returns npos.
    for (std::size_t at = 0; (at = run.stderr_text.find("start ", at)) != std::string::npos; ++at) {
        // Only a match at the start of a line counts, so "restart " inside a message is ignored.
        // Eight characters are just enough for "start 1:".
        if (at == 0 || run.stderr_text[at - 1] == '\n') starts.push_back(run.stderr_text.substr(at, 8));
    }
    // Comparing the whole list catches both no start and a second one.
    EXPECT_EQ(starts, std::vector<std::string>{"start 1:"}) << run.stderr_text;
    auto report = nlohmann::json::parse(run.stdout_text)["report"].get<std::string>();
    EXPECT_TRUE(fs::exists(report)) << report;
}

}  // namespace
}  // namespace varneth
