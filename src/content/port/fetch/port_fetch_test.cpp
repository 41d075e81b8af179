// The port's downloads against a loopback HTTPS server reached as https://localhost/:
// URLs and redirects off the allowed hosts are refused before they are requested, and
// the launcher's proxy setting is reached in the HTTP client's form.
#include "content/port/fetch/port_fetch.hpp"

#include <gtest/gtest.h>

#include "services/http/proxy_choice.hpp"
#include "support/canned_server.hpp"
#include "support/refusing_proxy.hpp"
#include "support/temp_root.hpp"

namespace varneth::port::fetch {
namespace {

std::vector<std::string> const k_localhost = {"localhost"};

struct Site {
    Site() : server(testing::LoopbackServer::https()) {
        testing::trust_test_ca(root.env());
        auto base = server.base_url();
        options.connect_to = {"localhost:443:127.0.0.1:" + base.substr(base.rfind(':') + 1)};
    }

    // "body" or "not found" or the failure.
    std::string fetch(std::string const& url) {
        std::string body;
        auto fetched = fetch_checked(url, k_localhost, [&](std::string_view piece) -> Result<void> {
            body += piece;
            return {};
        }, options);
        if (!fetched) {
            return fetched.error();
        }
        // The "body " prefix keeps a body apart from a failure text or from "not found", even when
        // the body is empty.
        return *fetched == downloads::FetchEnd::NotFound ? "not found" : "body " + body;
    }

    testing::TempRoot root;
    testing::CannedServer server;
    AgentOptions options;
};

testing::Reply redirect(std::string location, int status = 302) {
    return {.body = "moved", .status = status, .headers = {{"Location", std::move(location)}}};
}

TEST(PortFetch, RefusedBeforeAnyRequest) {
    Site site;
    // Each address has its own reason for refusal: the scheme, the port, the host, a user, and a
    // user with a password.
    for (auto url : {"http://localhost/a", "https://localhost:8443/a", "https://other.example/a",
                     "https://user@localhost/a", "https://user:pw@localhost/a"}) {
        EXPECT_EQ(site.fetch(url), "Refused download URL outside allowed HTTPS hosts") << url;
    }
    EXPECT_TRUE(site.server.seen().empty());
    // The host is compared in lower case, but the address comes back with its capitals and its
    // explicit port 443.
    EXPECT_EQ(checked_download_url("https://LOCALHOST:443/a", k_localhost).value(), "https://LOCALHOST:443/a");
    // An empty list of hosts allows nothing.
    EXPECT_EQ(checked_download_url("https://localhost/a", {}).error(), "Refused download URL outside allowed HTTPS hosts");
    EXPECT_FALSE(checked_download_url("not a url", k_localhost));
}

TEST(PortFetch, RedirectsFollowedAndChecked) {
    Site site;
    // Builds the chain r0 to r1 and on to r6 with relative Locations. From r1 the body takes 5
    // redirects and 6 requests, exactly the limit; from r0 it takes 6 redirects, one too many.
    for (int i = 0; i < 6; ++i) {
        site.server.reply("/r" + std::to_string(i), redirect("r" + std::to_string(i + 1)));
    }
    site.server.reply("/r6", "jar bytes");
    site.server.reply("/off", redirect("http://localhost/r6"));
    site.server.reply("/away", redirect("https://other.example/r6", 301));
    // A 304 falls in the range treated as redirects, yet names no target.
    site.server.reply("/bare", testing::Reply{.body = "", .status = 304});
    // No reply is set for the target, so this covers a file not found after a redirect, here with
    // a Location that starts at the root.
    site.server.reply("/gone", redirect("/r-missing"));
    site.server.reply("/error", testing::Reply{.body = "no", .status = 500});

    EXPECT_EQ(site.fetch("https://localhost/r1"), "body jar bytes");
    EXPECT_EQ(site.fetch("https://localhost/r0"), "Too many redirects");
    EXPECT_EQ(site.fetch("https://localhost/off"), "Refused download URL outside allowed HTTPS hosts");
    EXPECT_EQ(site.fetch("https://localhost/away"), "Refused download URL outside allowed HTTPS hosts");
    EXPECT_EQ(site.fetch("https://localhost/bare"), "Redirect without Location");
    EXPECT_EQ(site.fetch("https://localhost/gone"), "not found");
    EXPECT_EQ(site.fetch("https://localhost/error"), "https://localhost/error: HTTP status 500");
    EXPECT_FALSE(site.server.was_asked("/r7"));

    site.server.reply("/big", "0123456789");
    // The sink refuses the first piece, and its reason must arrive without the address that
    // transport failures have in front.
    auto refused = fetch_checked("https://localhost/big", k_localhost,
                                 [](std::string_view) -> Result<void> { return fail("jar exceeds 512 MiB"); },
                                 site.options);
    EXPECT_EQ(refused.error(), "jar exceeds 512 MiB");
}

// The address as the user wrote it picks the agent, but the HTTP client is handed
// the address in its own form: here the port written with a "+" and a password with
// an "@" in it.
TEST(PortFetch, ProxyReachedInTheClientsForm) {
    testing::TempRoot root;
    // A proxy or an exemption set in the environment could otherwise decide the route instead of
    // the proxy configured below.
    for (char const* name : {"NO_PROXY", "no_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"}) {
        root.env().unset(name);
    }
    testing::RefusingProxy proxy;
    http::set_configured_proxy("http://user:p@ss@127.0.0.1:+" + std::to_string(proxy.port()));
    std::vector<std::string> const hosts = {"files.example"};
    // The host needs no server of its own: the request is meant to reach the proxy, which is asked
    // for a tunnel to port 443.
    auto fetched = fetch_checked("https://files.example/a.jar", hosts, [](std::string_view) -> Result<void> { return {}; });
    // Reset before the checks, so that a failing one can't leave the proxy configured for later
    // tests.
    http::set_configured_proxy(std::nullopt);
    proxy.finish();
    EXPECT_EQ(proxy.first_line, "CONNECT files.example:443 HTTP/1.1");
    // "user:p@ss" in Base64.
    EXPECT_NE(proxy.whole.find("Proxy-Authorization: Basic dXNlcjpwQHNz\r\n"), std::string::npos) << proxy.whole;
    // An assertion rather than an expectation, because the next line reads `error()`, which only a
    // failed fetch has.
    ASSERT_FALSE(fetched);
    EXPECT_TRUE(fetched.error().starts_with("https://files.example/a.jar: ")) << fetched.error();
}

}  // namespace
}  // namespace varneth::port::fetch
