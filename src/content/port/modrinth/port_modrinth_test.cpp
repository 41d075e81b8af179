// The port's Modrinth client against a loopback stand-in of the API: batches, what
// the cache keeps, and the exact files of SHA-512s.
#include "content/port/modrinth/port_modrinth.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <mutex>
#include <set>

#include "support/loopback_server.hpp"
#include "support/temp_root.hpp"

namespace varneth::port::modrinth {
namespace {

using Json = nlohmann::ordered_json;

std::string upper(std::string text) {
    for (auto& c : text) {
        // std::toupper is undefined for negative values, so each character goes through unsigned
        // char first.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

// Stands in for the two API routes and records what reached them. The handlers run on the server's
// threads, so they take the mutex before touching the records; the tests read these once their
// requests have returned.
struct Api {
    Api() : server(testing::LoopbackServer::http()) {
        root.env().set("VARNETH_ENDPOINT_MODRINTH_API", server->base_url());
        // The server closes a connection after this many requests, so the limit must stay above
        // the six that the batch test expects to share one.
        server->server().set_keep_alive_max_count(100);
        server->server().Post("/version_files", [this](httplib::Request const& request, httplib::Response& response) {
            auto body = Json::parse(request.body);
            std::lock_guard lock(mutex);
            posts.push_back(body["hashes"].size());
            connections.insert(request.remote_port);
            agents.push_back(request.get_header_value("User-Agent"));
            if (fail_post == posts.size()) {
                response.status = 500;
                return;
            }
            Json answer = Json::object();
            for (auto const& hash : body["hashes"]) {
                auto text = hash.get<std::string>();
                if (body["algorithm"] == "sha512") {
                    // The first file carries a foreign hash and the second the right one in upper
                    // case, so the client has to pass over one and compare without regard to case.
                    answer[text] = {{"files", {{{"hashes", {{"sha512", "other"}}}, {"url", "https://cdn/other"}},
                                               {{"hashes", {{"sha512", upper(text)}}},
                                                {"url", "https://cdn/" + text}}}}};
                } else if (!text.starts_with("unknown")) {
                    // The number after the first letter, modulo 250, picks the project: h0, h250,
                    // h500, h750 and h1000 all belong to p0, so 1001 hashes lead to 250 projects.
                    answer[text] = {{"project_id", "p" + std::to_string(std::stoi(text.substr(1)) % 250)}};
                }
            }
            auto text = answer.dump();
            // Trailing blanks are valid JSON whitespace, so padding changes the size of the reply
            // and not its meaning.
            if (padded_to > text.size()) text.resize(padded_to, ' ');
            response.set_content(text, "application/json");
        });
        server->server().Get("/projects", [this](httplib::Request const& request, httplib::Response& response) {
            auto ids = Json::parse(request.get_param_value("ids"));
            std::lock_guard lock(mutex);
            gets.push_back(ids.size());
            connections.insert(request.remote_port);
            Json answer = Json::array();
            for (auto const& id : ids) {
                answer.push_back({{"id", id}, {"slug", "s"}});
            }
            // A project without an id can't be keyed; the count of 250 cached projects shows that
            // it was skipped.
            answer.push_back({{"slug", "no id"}});
            response.set_content(answer.dump(), "application/json");
        });
    }

    testing::TempRoot root;
    std::unique_ptr<testing::LoopbackServer> server;
    std::mutex mutex;
    std::vector<std::size_t> posts;
    std::vector<std::size_t> gets;
    std::vector<std::string> agents;
    // The client ports the requests came from: one per connection opened.
    std::set<int> connections;
    // Counts POSTs from one, the current one included, since the handler records a request before
    // it compares. Zero therefore fails none.
    std::size_t fail_post = 0;
    // The versions reply is padded with blanks to this many bytes.
    std::size_t padded_to = 0;
};

TEST(PortModrinth, CacheUpdatesInBatches) {
    Api api;
    std::vector<std::string> sha1s;
    for (int i = 0; i < 1001; ++i) {
        sha1s.push_back("h" + std::to_string(i));
    }
    downloads::Cache cache;
    ASSERT_TRUE(update_modrinth_cache(cache, sha1s));
    EXPECT_EQ(api.posts, (std::vector<std::size_t>{500, 500, 1}));
    EXPECT_EQ(api.gets, (std::vector<std::size_t>{100, 100, 50}));
    EXPECT_EQ(cache.versions.size(), 1001U);
    EXPECT_EQ(cache.projects.size(), 250U);
    EXPECT_EQ(api.agents.front(), "varneth-labs/varneth varneth-port-pack/0.1 (docs/modpacks.md)");
    EXPECT_EQ(api.connections.size(), 1U) << "the six requests share one open connection";

    api.posts.clear();
    api.gets.clear();
    // h1 is already cached, so only unknown1 is sent. It gets no version, and with all 250
    // projects stored there is nothing left to GET.
    std::vector<std::string> again = {"h1", "unknown1"};
    ASSERT_TRUE(update_modrinth_cache(cache, again));
    EXPECT_EQ(api.posts, (std::vector<std::size_t>{1}));
    EXPECT_TRUE(api.gets.empty());

    downloads::Cache partial;
    // One POST is on record by now, so this is 3: the first batch of the new update succeeds and
    // its second fails. That leaves 500 versions stored and the project stage never reached.
    api.fail_post = api.posts.size() + 2;
    auto failed = update_modrinth_cache(partial, sha1s);
    EXPECT_EQ(failed.error(), api.server->base_url() + "/version_files: HTTP status 500");
    EXPECT_EQ(partial.versions.size(), 500U);
    EXPECT_TRUE(partial.projects.empty());
}

TEST(PortModrinth, ARepliesBodyIsHeldToTenMebibytes) {
    Api api;
    // This hash never gets a version, so the cache stays without it and the second update really
    // sends a request again.
    std::vector<std::string> sha1s = {"unknown"};
    downloads::Cache cache;
    api.padded_to = 10u << 20;
    EXPECT_TRUE(update_modrinth_cache(cache, sha1s));
    api.padded_to = (10u << 20) + 1;
    auto failed = update_modrinth_cache(cache, sha1s);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), api.server->base_url() + "/version_files: reply larger than 10485760 bytes");
}

TEST(PortModrinth, FilesBySha512) {
    Api api;
    std::vector<std::string> hashes = {"abc", "def"};
    auto urls = version_file_urls(hashes).value();
    EXPECT_EQ(urls.at("abc"), "https://cdn/abc");
    // Both hashes went out in a single POST.
    EXPECT_EQ(api.posts, (std::vector<std::size_t>{2}));
    EXPECT_EQ(percent_encode_unreserved(R"(["abc","d-e"])"), "%5B%22abc%22%2C%22d-e%22%5D");
    EXPECT_EQ(percent_encode_unreserved(R"(["a b"])"), "%5B%22a%20b%22%5D");
    EXPECT_EQ(percent_encode_unreserved("a b/c~"), "a%20b%2Fc~");
    EXPECT_EQ(percent_encode_unreserved("\u00E9"), "%C3%A9");
}

}  // namespace
}  // namespace varneth::port::modrinth
