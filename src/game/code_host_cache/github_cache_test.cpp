/*
 * Runs the cached, fresh and anonymous fetches against two loopback HTTP servers, one in the code
 * host's place and one in the mirror's, with a clock fixed at k_now so that a copy's age is exact.
 * A test sets a server's answer in its Script, may plant a saved copy with Fixture::keep, fetches,
 * then checks the body or failure text, what the servers recorded and the file left on disk.
 * Fixtures aren't shared between tests, so request counts start at zero.
 */
#include "game/code_host_cache/github_cache.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>
#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_root.hpp"

namespace varneth::code_host_cache {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::uint64_t k_now = 1'800'000'000;
// Lies in the launcher's own repository, the one the mirror is asked for; a path elsewhere would
// never reach the mirror.
constexpr char const* k_list_path = "/repos/varneth-labs/varneth/releases?per_page=100";

// What one fake server saw and how it answers the next request.
struct Script {
    // httplib runs handlers on worker threads of its own, so the record is changed under a lock.
    std::mutex mutex;
    int status = 200;
    std::string body = R"([{"tag_name":"v1"}])";
    std::vector<std::pair<std::string, std::string>> headers;
    int requests = 0;
    std::string last_target;
    // "(none)" tells a header that wasn't sent from one sent empty. Each request overwrites it, so
    // it describes the latest request only.
    std::string if_none_match = "(none)";
    std::string authorization = "(none)";

    // The handler holds a pointer to this Script and reads status, headers and body at each
    // request, so a test can change the answer while the server runs.
    void serve(httplib::Server& server, std::string const& pattern) {
        server.Get(pattern, [this](httplib::Request const& request, httplib::Response& response) {
            std::lock_guard lock(mutex);
            ++requests;
            last_target = request.target;
            if_none_match = request.has_header("If-None-Match") ? request.get_header_value("If-None-Match") : "(none)";
            authorization =
                request.has_header("Authorization") ? request.get_header_value("Authorization") : "(none)";
            response.status = status;
            for (auto const& [name, value] : headers) {
                response.set_header(name, value);
            }
            // Other error statuses still carry the valid JSON body, so a fetch that fails on 403
            // or 502 fails for its status and not for a parse error.
            if (status != 304 && status != 404) {
                response.set_content(body, "application/json");
            }
        });
    }
};

struct Fixture {
    testing::TempRoot root;
    std::unique_ptr<testing::LoopbackServer> api = testing::LoopbackServer::http();
    std::unique_ptr<testing::LoopbackServer> mirror_server = testing::LoopbackServer::http();
    Script code_host;
    Script mirror;
    GithubCache cache;

    Fixture() {
        code_host.serve(api->server(), ".*");
        mirror.serve(mirror_server->server(), ".*");
        // One server stands for all three addresses, so whichever the code picks, the request
        // lands in `code_host`. The callback returns at once, so nothing sleeps through it.
        releases::CodeHost host{api->base_url(), api->base_url(), api->base_url(), [](std::chrono::seconds) {}};
        // The mirror's base has a path of its own, which lets a test see in `last_target` that the
        // request path is appended to it.
        cache = GithubCache{root.path() / "cache" / "github", host, mirror_server->base_url() + "/github/public",
                            [] { return k_now; }};
    }

    std::string list_url() const { return api->base_url() + k_list_path; }

    // Plants a copy under the file name derived from `url`. A `recorded_url` changes only the
    // address inside the file, which imitates two URLs sharing one name. A failed ASSERT here
    // leaves this function, not the calling test.
    void keep(std::string const& url, std::string const& etag, std::uint64_t saved, Json body,
              std::string const& recorded_url = "") {
        Json record;
        record["url"] = recorded_url.empty() ? url : recorded_url;
        record["etag"] = etag;
        record["saved"] = saved;
        record["body"] = std::move(body);
        ASSERT_TRUE(base::create_folders(cache.folder));
        ASSERT_TRUE(base::write_file_atomic(saved_copy_path(cache, url), record.dump()));
    }

    // Without a readable file the record is null, and looking up a key in it gives null again, so
    // the caller's comparison fails instead of throwing.
    Json kept_record(std::string const& url) const {
        auto text = base::read_whole_file(saved_copy_path(cache, url));
        return text ? Json::parse(*text) : Json();
    }
};

// A failed fetch puts its own text in the test report and gives null, so the caller's comparison
// fails with the cause beside it.
Json found_body(CacheFetch const& fetch) {
    if (auto const* failed = std::get_if<CacheFailed>(&fetch)) {
        ADD_FAILURE() << releases::code_host_failure_text(failed->failure);
        return {};
    }
    EXPECT_TRUE(std::holds_alternative<CacheFound>(fetch));
    return std::holds_alternative<CacheFound>(fetch) ? *std::get<CacheFound>(fetch).body : Json();
}

std::string failure_text(CacheFetch const& fetch) {
    auto const* failed = std::get_if<CacheFailed>(&fetch);
    return failed ? releases::code_host_failure_text(failed->failure) : "(no failure)";
}

TEST(GithubCache, CopiesAreFreshForLessThanFiveMinutes) {
    struct Case {
        std::string label;
        std::uint64_t saved;
        bool asks;
    };
    // The limit is exclusive: 299 s is served from disk, 300 s asks. A time ahead of the clock
    // doesn't count as fresh, so a clock set back can't keep a copy in use unasked.
    for (Case c : {Case{"299 s old", k_now - 299, false}, Case{"300 s old", k_now - 300, true},
                   Case{"saved in the future", k_now + 10, true}}) {
        SCOPED_TRACE(c.label);
        Fixture f;
        // With a 304 the body comes from the saved copy in all three cases, so the request count
        // is what tells them apart.
        f.code_host.status = 304;
        f.keep(f.list_url(), "\"tag-1\"", c.saved, Json::array({"saved"}));
        EXPECT_EQ(found_body(fetch_github_cached(f.cache, f.list_url())), Json::array({"saved"}));
        EXPECT_EQ(f.code_host.requests, c.asks ? 1 : 0);
        if (c.asks) {
            EXPECT_EQ(f.code_host.if_none_match, "\"tag-1\"");
            // The 304 confirmed the copy: it is fresh again, with its tag and body.
            Json record = f.kept_record(f.list_url());
            EXPECT_EQ(record["saved"], k_now);
            EXPECT_EQ(record["etag"], "\"tag-1\"");
        }
    }
}

TEST(GithubCache, AnAnswerIsKeptCompactWithItsTagAndTheTokenGoesToTheApiOnly) {
    Fixture f;
    f.root.env().set("VARNETH_GITHUB_TOKEN", "ghp-secret");
    f.code_host.headers = {{"ETag", "W/\"abc\""}};
    EXPECT_EQ(found_body(fetch_github_fresh(f.cache, f.list_url())), Json::parse(R"([{"tag_name":"v1"}])"));
    EXPECT_EQ(f.code_host.authorization, "Bearer ghp-secret");
    EXPECT_EQ(f.code_host.if_none_match, "(none)");
    auto text = base::read_whole_file(saved_copy_path(f.cache, f.list_url()));
    ASSERT_TRUE(text);
    // Comparing the whole text pins the key order, the absence of spaces and the escaping of the
    // tag's quotes.
    EXPECT_EQ(*text, fmt::format(R"({{"url":"{}","etag":"W/\"abc\"","saved":{},"body":[{{"tag_name":"v1"}}]}})",
                                 f.list_url(), k_now));
    EXPECT_EQ(text->find("ghp-secret"), std::string::npos);
    // 12 bytes of hash are 24 hexadecimal digits, and ".json" adds 5.
    EXPECT_EQ(saved_copy_path(f.cache, f.list_url()).filename().string().size(), 24u + 5u);
    namespace fs = std::filesystem;
    EXPECT_EQ(fs::status(saved_copy_path(f.cache, f.list_url())).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // Fresh always asks, and revalidates with the tag it kept.
    f.code_host.status = 304;
    EXPECT_EQ(found_body(fetch_github_fresh(f.cache, f.list_url())), Json::parse(R"([{"tag_name":"v1"}])"));
    EXPECT_EQ(f.code_host.requests, 2);
    EXPECT_EQ(f.code_host.if_none_match, "W/\"abc\"");

    // The mirror never sees the token.
    f.code_host.status = 500;
    // Both servers send the same default body, so only the mirror's request count shows where this
    // answer came from.
    EXPECT_EQ(found_body(fetch_github_fresh(f.cache, f.list_url())), Json::parse(R"([{"tag_name":"v1"}])"));
    EXPECT_EQ(f.mirror.requests, 1);
    EXPECT_EQ(f.mirror.authorization, "(none)");
    EXPECT_EQ(f.mirror.if_none_match, "(none)");
}

TEST(GithubCache, CopiesWithoutATagOrForAnotherUrlAreHandledAsSaid) {
    Fixture f;
    // At 400 s the copy is too old to serve unasked, and its empty tag must lead to no
    // If-None-Match at all, not to an empty one.
    f.keep(f.list_url(), "", k_now - 400, Json::array());
    EXPECT_EQ(found_body(fetch_github_cached(f.cache, f.list_url())), Json::parse(R"([{"tag_name":"v1"}])"));
    EXPECT_EQ(f.code_host.if_none_match, "(none)");

    // A copy whose recorded URL differs (a name collision) is ignored, then overwritten.
    f.keep(f.list_url(), "\"t\"", k_now, Json::array({"other"}), "https://elsewhere/x");
    EXPECT_EQ(found_body(fetch_github_cached(f.cache, f.list_url())), Json::parse(R"([{"tag_name":"v1"}])"));
    EXPECT_EQ(f.code_host.requests, 2);
    EXPECT_EQ(f.kept_record(f.list_url())["url"], f.list_url());

    // A fresh copy that names a key twice does not read, so the code host is asked.
    ASSERT_TRUE(base::write_file_atomic(
        saved_copy_path(f.cache, f.list_url()),
        fmt::format(R"({{"url":"{}","etag":"","saved":{},"saved":{},"body":["twice"]}})", f.list_url(), k_now, k_now)));
    // Both "saved" values are the current time, so whichever were taken the copy would pass as
    // fresh; only refusing the file explains a third request.
    EXPECT_EQ(found_body(fetch_github_cached(f.cache, f.list_url())), Json::parse(R"([{"tag_name":"v1"}])"));
    EXPECT_EQ(f.code_host.requests, 3);
}

TEST(GithubCache, NotFoundWinsOverASavedCopy) {
    Fixture f;
    // A 404 is an answer, not a failure, so neither the mirror nor the 1000 s old copy is tried.
    f.code_host.status = 404;
    f.keep(f.list_url(), "\"t\"", k_now - 1000, Json::array({"old"}));
    EXPECT_TRUE(std::holds_alternative<CacheNotFound>(fetch_github_cached(f.cache, f.list_url())));
    EXPECT_EQ(f.mirror.requests, 0);
}

TEST(GithubCache, A304WithoutCopyGoesToTheMirrorForTheOwnRepositoryOnly) {
    Fixture f;
    f.code_host.status = 304;
    f.mirror.body = R"({"from":"mirror"})";
    EXPECT_EQ(found_body(fetch_github_cached(f.cache, f.list_url())), Json::parse(R"({"from":"mirror"})"));
    EXPECT_EQ(f.mirror.last_target, std::string("/github/public") + k_list_path);
    Json record = f.kept_record(f.list_url());
    // The mirror's answer is kept without a tag, so once it ages the code host is asked for the
    // full body.
    EXPECT_EQ(record["etag"], "");
    EXPECT_EQ(record["saved"], k_now);

    std::string other = f.api->base_url() + "/repos/someone/else/releases";
    EXPECT_EQ(failure_text(fetch_github_cached(f.cache, other)), "GitHub answered 304 without a saved copy");
    EXPECT_EQ(f.mirror.requests, 1);
}

TEST(GithubCache, MirrorBaseLosesTrailingSlashesAndAnEmptyOneSwitchesItOff) {
    Fixture f;
    f.code_host.status = 502;
    // "/m///" followed by "/repos/..." must be requested as "/m/repos/...", with a single slash at
    // the joint.
    f.cache.mirror = f.mirror_server->base_url() + "/m///";
    EXPECT_EQ(found_body(fetch_github_cached(f.cache, f.list_url())), Json::parse(R"([{"tag_name":"v1"}])"));
    EXPECT_EQ(f.mirror.last_target, std::string("/m") + k_list_path);

    f.cache.mirror = "";
    // The fetch before this one saved a copy at k_now, which a cached fetch would return without a
    // request; the fresh one has to show the 502.
    EXPECT_EQ(failure_text(fetch_github_fresh(f.cache, f.list_url())), f.list_url() + " answered 502");
    EXPECT_EQ(f.mirror.requests, 1);

    f.root.env().set("VARNETH_GITHUB_MIRROR", "");
    EXPECT_EQ(mirror_from_environment(), "");
    f.root.env().set("VARNETH_GITHUB_MIRROR", "http://127.0.0.1:9/x/");
    // The value comes back as set, last slash included: trimming belongs to the fetch, not to this
    // function.
    EXPECT_EQ(mirror_from_environment(), "http://127.0.0.1:9/x/");
}

TEST(GithubCache, RateLimitsFallBackToAnyCopyUnlessFresh) {
    Fixture f;
    f.code_host.status = 403;
    // A 403 counts as a rate limit only with no requests remaining; the same status with "5" is
    // reported as a plain 403 further down.
    f.code_host.headers = {{"x-ratelimit-remaining", "0"}};
    f.mirror.status = 429;
    f.keep(f.list_url(), "\"t\"", k_now - 86'400, Json::array({"day old"}));

    EXPECT_EQ(found_body(fetch_github_cached(f.cache, f.list_url())), Json::array({"day old"}));
    // Same failure as the line before, but a fresh fetch reports it instead of the old copy. The
    // mirror's 429 supplies the words in brackets.
    EXPECT_EQ(failure_text(fetch_github_fresh(f.cache, f.list_url())),
              "GitHub's rate limit was reached for your network, and Varneth's mirror of GitHub couldn't help "
              "either (too many requests from this network). Try again in a few minutes.");
    // The failed fetches left the copy as it was.
    EXPECT_EQ(f.kept_record(f.list_url())["saved"], k_now - 86'400);

    // A 403 that is no rate limit names the address and the status.
    f.code_host.headers = {{"x-ratelimit-remaining", "5"}};
    f.cache.mirror = "";
    EXPECT_EQ(failure_text(fetch_github_fresh(f.cache, f.list_url())), f.list_url() + " answered 403");
}

TEST(GithubCache, AnswersThatAreNotJsonFailWithTheParsersMessage) {
    Fixture f;
    f.code_host.body = "<html>";
    f.cache.mirror = "";
    std::string message = failure_text(fetch_github_fresh(f.cache, f.list_url()));
    EXPECT_NE(message.find("at line 1 column"), std::string::npos) << message;
    // A body that doesn't parse is never saved, so it can't be served later as an old copy.
    EXPECT_FALSE(std::filesystem::exists(saved_copy_path(f.cache, f.list_url())));
}

TEST(GithubCache, AnonymousLookupsNameTheAnonymousRateLimit) {
    Fixture f;
    f.code_host.status = 429;
    // Takes the host alone, without a cache, and words a 429 in its own way.
    EXPECT_EQ(failure_text(github_get_anonymous(f.cache.host, "repos/a/b/releases/latest")),
              "GitHub's rate limit for anonymous requests was reached. Try again in a few minutes.");
    EXPECT_EQ(f.code_host.last_target, "/repos/a/b/releases/latest");
    f.code_host.status = 200;
    f.code_host.body = R"({"name":"b"})";
    EXPECT_EQ(found_body(github_get_anonymous(f.cache.host, "repos/a/b")), Json::parse(R"({"name":"b"})"));
}

}  // namespace
}  // namespace varneth::code_host_cache
