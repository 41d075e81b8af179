/*
 * Checks the built-in links, the parsing of minimum versions, the laying of a fetched document
 * over the built-in one, and the fetch itself against a loopback server. Most expectations compare
 * whole Links values with launcher_links(), so a field changed by mistake fails them too.
 */
#include "game/releases/launcher_links.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include "game/releases/code_host.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_root.hpp"

namespace varneth::releases {
namespace {

TEST(LauncherLinks, BuiltInLinksReadAsTheRecord) {
    Links links = launcher_links();
    EXPECT_TRUE(links.website.starts_with("https://"));
    EXPECT_TRUE(links.docs.ends_with("/varneth-labs/varneth/blob/main/docs/modding/src/introduction.md"));
    EXPECT_EQ(links.roadmap, "");
    EXPECT_EQ(links.official_server_previous.size(), 1u);
    // The built-in text has no "min_launcher" key; adding one means changing this expectation.
    EXPECT_FALSE(links.min_launcher);
}

TEST(LauncherLinks, MinimumLauncherVersions) {
    struct Case {
        std::string text;
        std::optional<std::string> expected;
    };
    // The refused cases each break another rule: too few groups, a letter in a group, an unknown
    // prefix, nothing after the prefix, and an empty group.
    for (Case const& c : std::vector<Case>{{"0.2.108", "0.2.108"},
                                           {"launcher@0.2.108", "0.2.108"},
                                           {"  launcher@0.2.108 ", "0.2.108"},
                                           {" 0.2.108\n", "0.2.108"},
                                           {"0.2", std::nullopt},
                                           {"0.2.x", std::nullopt},
                                           {"v0.2.108", std::nullopt},
                                           {"launcher@", std::nullopt},
                                           {"0..2", std::nullopt}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_min_launcher(c.text), c.expected);
    }
}

TEST(LauncherLinks, FetchedDocumentsReplaceWhatTheyHold) {
    Links built_in = launcher_links();

    Links docs_only = parse_links(R"({"docs": "  d  "})");
    Links expected = built_in;
    expected.docs = "d";
    EXPECT_EQ(docs_only, expected);

    // One entry that is not a string makes the whole array ignored, rather than dropping just that
    // entry.
    EXPECT_EQ(parse_links(R"({"official_server_previous": ["a", 1]})"), built_in);
    // The blank entry is dropped without harm to its neighbours, and the prefix of the version is
    // cut off.
    Links previous = parse_links(R"({"official_server_previous": ["a", " ", "b"], "min_launcher": "launcher@1.2.3"})");
    EXPECT_EQ(previous.official_server_previous, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(previous.min_launcher, "1.2.3");
    EXPECT_EQ(parse_links("[1, 2]"), built_in);
    EXPECT_EQ(parse_links("not json"), built_in);
}

TEST(LauncherLinks, FetchReadsTheRawFileWithoutTheTokenAndFallsBack) {
    testing::TempRoot root;
    root.env().set("VARNETH_GITHUB_TOKEN", "secret");
    auto raw = testing::LoopbackServer::http();
    // Overwritten only when a request carries the header, so finding it unchanged after the fetch
    // proves that none was sent although a token is set.
    std::string authorization = "(none)";
    // The handler holds this by reference, so a later assignment changes the next answer.
    int status = 200;
    raw->server().Get("/varneth-labs/varneth/main/launcher/links.json",
                      [&](httplib::Request const& request, httplib::Response& response) {
                          if (request.has_header("Authorization")) {
                              authorization = request.get_header_value("Authorization");
                          }
                          response.status = status;
                          response.set_content(R"({"website": "https://example.test"})", "application/json");
                      });
    // Only the raw base leads to the loopback server. The callback that takes seconds does
    // nothing, so a wait made through it costs no time.
    CodeHost host{"http://127.0.0.1:9", "http://127.0.0.1:9", raw->base_url(), [](std::chrono::seconds) {}};
    EXPECT_EQ(fetch_launcher_links(host).website, "https://example.test");
    EXPECT_EQ(authorization, "(none)");

    // The body stays valid JSON with another website, so equality with the built-in links shows
    // that the status alone rejects the answer.
    status = 404;
    EXPECT_EQ(fetch_launcher_links(host), launcher_links());
    status = 503;
    EXPECT_EQ(fetch_launcher_links(host), launcher_links());
}

}  // namespace
}  // namespace varneth::releases
