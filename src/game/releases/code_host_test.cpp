/*
 * Checks the code-host client with real HTTP requests to loopback servers, and its wording and
 * parsing on values built in place. The request tests set up handlers, take a CodeHost from
 * FakeCodeHost and compare what the servers saw, what the caller got and which waits were asked
 * for. Because waits are recorded and not slept, the retry schedule can be checked without
 * spending its seconds. Expected sentences are in English, so the one test that switches language
 * switches back.
 */
#include "game/releases/code_host.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <nlohmann/json.hpp>

#include "services/i18n/i18n.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_root.hpp"

namespace varneth::releases {
namespace {

using namespace std::chrono_literals;

// A code host whose API, web and raw addresses are three loopback servers, and whose
// retry waits are recorded instead of slept.
struct FakeCodeHost {
    std::unique_ptr<testing::LoopbackServer> api = testing::LoopbackServer::http();
    std::unique_ptr<testing::LoopbackServer> web = testing::LoopbackServer::http();
    std::unique_ptr<testing::LoopbackServer> raw = testing::LoopbackServer::http();
    std::vector<std::chrono::seconds> waits;

    // The wait callback holds this, so the fake must stay in place and outlive the CodeHost. Waits
    // add up over requests until a test clears them.
    CodeHost host() {
        return CodeHost{api->base_url(), web->base_url(), raw->base_url(),
                        [this](std::chrono::seconds wait) { waits.push_back(wait); }};
    }
};

std::string failure_of(GithubOutcome const& outcome) {
    auto const* failed = std::get_if<GithubFailed>(&outcome);
    return failed ? code_host_failure_text(failed->failure) : "(no failure)";
}

TEST(CodeHost, TokenGoesToTheApiAloneAndNotAcrossRedirects) {
    testing::TempRoot root;
    FakeCodeHost fake;
    auto elsewhere = testing::LoopbackServer::http();
    auto record = [](std::string* seen) {
        // The handler copies the pointer seen, since record's own parameter is gone by the time a
        // request arrives.
        return [seen](httplib::Request const& request, httplib::Response& response) {
            *seen = request.has_header("Authorization") ? request.get_header_value("Authorization") : "(none)";
            response.set_content("{}", "application/json");
        };
    };
    // These start empty and the handlers write "(none)" when no token came, so a handler that
    // never ran can't pass for one that saw no token.
    std::string at_api, at_web, at_raw, at_elsewhere;
    fake.api->server().Get("/repos/x", record(&at_api));
    fake.web->server().Get("/x", record(&at_web));
    fake.raw->server().Get("/x", record(&at_raw));
    elsewhere->server().Get("/landed", record(&at_elsewhere));
    // Sends the client from the API's server to another one. The first request carries the token,
    // and the landing handler shows whether it was carried along.
    fake.api->server().Get("/moved", [&](httplib::Request const&, httplib::Response& response) {
        response.set_redirect(elsewhere->base_url() + "/landed");
    });
    CodeHost host = fake.host();

    root.env().set("VARNETH_GITHUB_TOKEN", "secret-token");
    EXPECT_TRUE(std::holds_alternative<GithubFound>(github_get(host, host.api + "/repos/x")));
    EXPECT_EQ(at_api, "Bearer secret-token");
    EXPECT_TRUE(std::holds_alternative<GithubFound>(github_get(host, host.web + "/x")));
    EXPECT_EQ(at_web, "(none)");
    EXPECT_TRUE(std::holds_alternative<GithubFound>(github_get(host, host.raw + "/x")));
    EXPECT_EQ(at_raw, "(none)");
    EXPECT_TRUE(std::holds_alternative<GithubFound>(github_get(host, host.api + "/moved")));
    EXPECT_EQ(at_elsewhere, "(none)");

    // An empty variable counts as no token. The same host object is used again, which shows that
    // the token is read at each request and not kept in CodeHost.
    root.env().set("VARNETH_GITHUB_TOKEN", "");
    EXPECT_TRUE(std::holds_alternative<GithubFound>(github_get(host, host.api + "/repos/x")));
    EXPECT_EQ(at_api, "(none)");
}

TEST(CodeHost, ServerErrorsAreRetriedAfterTwoThenFiveSeconds) {
    FakeCodeHost fake;
    std::atomic<int> calls{0};
    int fail_first = 2;
    // fetch_add returns the count before adding, so with fail_first at 2 the calls numbered 0 and
    // 1 get 502 and call 2 gets the body. The counter is atomic because the handler runs on the
    // server's thread.
    fake.api->server().Get("/flaky", [&](httplib::Request const&, httplib::Response& response) {
        if (calls.fetch_add(1) < fail_first) {
            response.status = 502;
            return;
        }
        response.set_content("fine", "text/plain");
    });
    CodeHost host = fake.host();
    std::string url = host.api + "/flaky";

    GithubOutcome outcome = github_get(host, url);
    ASSERT_TRUE(std::holds_alternative<GithubFound>(outcome)) << failure_of(outcome);
    EXPECT_EQ(std::get<GithubFound>(outcome).response.body, "fine");
    EXPECT_EQ(fake.waits, (std::vector<std::chrono::seconds>{2s, 5s}));

    calls = 0;
    // Now calls 0, 1 and 2 all fail, which uses up the attempts. The waits are still 2 s and 5 s,
    // as nothing is waited for after the last one.
    fail_first = 3;
    fake.waits.clear();
    EXPECT_EQ(failure_of(github_get(host, url)), url + " answered 502");
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(fake.waits, (std::vector<std::chrono::seconds>{2s, 5s}));
}

TEST(CodeHost, NoAnswerIsRetriedThenReportedAsNoConnection) {
    std::vector<std::chrono::seconds> waits;
    std::string closed;
    {
        // The server is destroyed at the end of this block, which leaves an address where nobody
        // listens any more.
        auto gone = testing::LoopbackServer::http();
        closed = gone->base_url();
    }
    CodeHost host{closed, closed, closed, [&](std::chrono::seconds wait) { waits.push_back(wait); }};
    std::string message = failure_of(github_get(host, closed + "/repos/x"));
    EXPECT_TRUE(message.starts_with("No connection: ")) << message;
    // A lost connection is worded from the transport's description alone, so the asked URL
    // followed by a colon must not turn up in the sentence. Two waits mean that three attempts
    // were made.
    EXPECT_EQ(message.find(closed + "/repos/x: "), std::string::npos) << message;
    EXPECT_EQ(waits, (std::vector<std::chrono::seconds>{2s, 5s}));
}

TEST(CodeHost, RefusalsAreNotRetriedAndRateLimitsSpeakOnlyForTheApi) {
    FakeCodeHost fake;
    struct Case {
        std::string label;
        int status;
        std::vector<std::pair<std::string, std::string>> headers;
        bool api;
        std::string expected;  // "{url}" stands for the URL
    };
    std::vector<Case> cases = {
        {"403 with none remaining", 403, {{"x-ratelimit-remaining", "0"}}, true,
         "GitHub's rate limit was reached. Try again in a few minutes."},
        {"403 with retry-after", 403, {{"retry-after", "60"}}, true,
         "GitHub's rate limit was reached. Try again in a few minutes."},
        {"403 with some remaining", 403, {{"x-ratelimit-remaining", "5"}}, true, "{url} answered 403"},
        {"429 from the API", 429, {}, true, "GitHub's rate limit was reached. Try again in a few minutes."},
        {"429 outside the API", 429, {}, false, "{url} answered 429"},
    };
    std::atomic<int> calls{0};
    // One handler serves both servers and answers by whichever case this points to. It must be set
    // before the request is sent; github_get blocks, so the case can't change while an answer is
    // under way.
    Case const* current = nullptr;
    auto handler = [&](httplib::Request const&, httplib::Response& response) {
        ++calls;
        response.status = current->status;
        for (auto const& [name, value] : current->headers) {
            response.set_header(name, value);
        }
    };
    fake.api->server().Get("/limited", handler);
    fake.web->server().Get("/limited", handler);
    CodeHost host = fake.host();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.label);
        current = &c;
        calls = 0;
        std::string url = (c.api ? host.api : host.web) + "/limited";
        std::string expected = c.expected;
        if (auto at = expected.find("{url}"); at != std::string::npos) {
            expected.replace(at, 5, url);
        }
        EXPECT_EQ(failure_of(github_get(host, url)), expected);
        // One call per case, and no waits after all of them, show that statuses below 500 are
        // never sent again, rate limits included.
        EXPECT_EQ(calls, 1);
    }
    EXPECT_TRUE(fake.waits.empty());
}

TEST(CodeHost, ReadersTreatMissingFilesAndLongBodiesAsTheirCallersNeed) {
    FakeCodeHost fake;
    std::string two_mib(2 * 1024 * 1024, 'x');
    // Marks the start of each 4096-byte block with the next letter, so that a lost or shifted
    // block shows in the comparison and not just in the length. Byte 0 is 'a', byte 4096 is 'b',
    // and after 26 blocks the letters begin again.
    for (std::size_t i = 0; i < two_mib.size(); i += 4096) {
        two_mib[i] = static_cast<char>('a' + (i / 4096) % 26);
    }
    fake.web->server().Get("/big", [&](httplib::Request const&, httplib::Response& response) {
        response.set_content(two_mib, "application/octet-stream");
    });
    // The redirect has a body of its own; if that were streamed too, it would stand in front of
    // the 2 MiB and the comparison would fail.
    fake.web->server().Get("/moved", [&](httplib::Request const&, httplib::Response& response) {
        response.set_redirect("/big");
        response.set_content("the redirect's own body", "text/plain");
    });
    CodeHost host = fake.host();
    // No handler is registered for this path, so the server answers 404. The two readers must
    // treat it differently: an empty optional from one, an error from the other.
    std::string missing = host.web + "/missing";

    // Release downloads are redirected: only the final answer's body counts.
    auto redirected = github_fetch(host, host.web + "/moved");
    ASSERT_TRUE(redirected) << redirected.error();
    EXPECT_EQ(*redirected, two_mib);

    auto optional_missing = github_fetch_optional(host, missing);
    ASSERT_TRUE(optional_missing) << optional_missing.error();
    EXPECT_FALSE(optional_missing->has_value());

    auto optional_big = github_fetch_optional(host, host.web + "/big");
    ASSERT_TRUE(optional_big && optional_big->has_value());
    // Exactly the first 1,048,576 bytes: reaching the cap counts as success, not as an interrupted
    // download.
    EXPECT_EQ(**optional_big, two_mib.substr(0, 1024 * 1024));

    auto whole_missing = github_fetch(host, missing);
    ASSERT_FALSE(whole_missing);
    EXPECT_EQ(whole_missing.error(), missing + " answered 404");

    auto whole_big = github_fetch(host, host.web + "/big");
    ASSERT_TRUE(whole_big);
    EXPECT_EQ(*whole_big, two_mib);
}

// The words are the reader's: the command line's English, or the window's language of
// the moment, from one record.
TEST(CodeHost, FailuresAreWordedInTheReadersLanguage) {
    using Kind = HostFailure::Kind;
    std::string const url = "https://api.example/repos/x";
    // Fills every field whatever the kind, so a sentence built from the wrong one shows: Status
    // must pick 502, NoAnswerInTime 20, and NoConnection "timed out".
    auto one = [&](Kind kind) { return HostFailure{.kind = kind, .url = url, .status = 502, .seconds = 20, .detail = "timed out"}; };
    struct Case {
        HostFailure failure;
        std::string english;
    };
    Case const cases[] = {
        {one(Kind::NoConnection), "No connection: timed out"},
        {one(Kind::NotAsked), "No connection: " + url + " couldn't be asked (timed out)"},
        {one(Kind::NoAnswerInTime), "No connection: " + url + " didn't answer within 20 s"},
        {one(Kind::Interrupted), "Download interrupted: timed out"},
        {one(Kind::Status), url + " answered 502"},
        {one(Kind::RateLimited), "GitHub's rate limit was reached. Try again in a few minutes."},
        {one(Kind::NetworkRateLimited), "GitHub's rate limit was reached for your network"},
        {one(Kind::AnonymousRateLimited), "GitHub's rate limit for anonymous requests was reached. Try again in a few minutes."},
        {one(Kind::NotModifiedWithoutCopy), "GitHub answered 304 without a saved copy"},
        // The transport's and the JSON reader's own accounts stand as they are.
        {one(Kind::RefusedRedirect), "timed out"},
        {one(Kind::Unreadable), "timed out"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.english);
        EXPECT_EQ(code_host_failure_text(c.failure), c.english);
        EXPECT_EQ(code_host_failure_text(CodeHostFailure{c.failure, std::nullopt}), c.english);
        EXPECT_EQ(is_offline(c.failure),
                  c.failure.kind == Kind::NoConnection || c.failure.kind == Kind::NotAsked || c.failure.kind == Kind::NoAnswerInTime);
    }
    // Host and mirror hold the same record, so the difference between the two halves of the
    // sentence comes from the place each is worded for.
    CodeHostFailure both{one(Kind::NetworkRateLimited), one(Kind::NetworkRateLimited)};
    EXPECT_EQ(code_host_failure_text(both),
              "GitHub's rate limit was reached for your network, and Varneth's mirror of GitHub couldn't help either (too "
              "many requests from this network). Try again in a few minutes.");

    // The record made above is worded again without being rebuilt. The language is set for the
    // whole process, so it goes back to English before the comparison, and later tests find it as
    // they expect.
    i18n::set_language(i18n::language_from_code("fr"));
    std::string french = code_host_failure_text(both);
    i18n::set_language(i18n::english);
    EXPECT_EQ(french,
              "La limite de requêtes de GitHub est atteinte pour votre réseau, et le miroir de GitHub de Varneth n'a pas pu "
              "aider non plus (trop de requêtes depuis ce réseau). Réessayez dans quelques minutes.");
}

TEST(CodeHost, ReleaseAssetAddressesArePercentEncodedByteByByte) {
    // The wait callback is empty, which is fine here because no request is sent; calling it would
    // throw.
    CodeHost host{"https://api.example", "https://web.example", "https://raw.example", {}};
    EXPECT_EQ(host.release_download_url("launcher@0.2.108", "varneth-linux-x86_64.tar.gz"),
              "https://web.example/varneth-labs/varneth/releases/download/launcher@0.2.108/varneth-linux-x86_64.tar.gz");
    EXPECT_EQ(host.release_download_url("a b/c", "é?"),
              "https://web.example/varneth-labs/varneth/releases/download/a%20b%2Fc/%C3%A9%3F");
    // The base needs a "/" after it: the bare base is too short, and a host name that goes on with
    // "." after the same beginning is another host.
    EXPECT_TRUE(host.is_api_url("https://api.example/repos"));
    EXPECT_FALSE(host.is_api_url("https://api.example"));
    EXPECT_FALSE(host.is_api_url("https://api.example.evil/repos"));
}

TEST(CodeHost, LauncherTagsAreTakenFromTagReferences) {
    // Two entries qualify and must come back in order with their full names. The others each miss
    // one condition: no digit after "launcher@", no launcher beginning, nothing after the prefix,
    // a ref that is a number, and a bare string in place of an object.
    auto refs = nlohmann::ordered_json::parse(R"([
        {"ref": "refs/tags/launcher@0.2.108"},
        {"ref": "refs/tags/launcher-v0.1.9"},
        {"ref": "refs/tags/launcher@beta"},
        {"ref": "refs/tags/v2026.10.12"},
        {"ref": "refs/tags/"},
        {"ref": 7},
        "refs/tags/launcher@9.9.9"
    ])");
    EXPECT_EQ(launcher_tags_of_refs(refs), (std::vector<std::string>{"launcher@0.2.108", "launcher-v0.1.9"}));
}

}  // namespace
}  // namespace varneth::releases
