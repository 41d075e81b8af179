#include "services/http/proxy/proxy_env.hpp"

#include <gtest/gtest.h>

#include "support/temp_root.hpp"

namespace varneth::http {
namespace {

using testing::ScopedEnv;

void clear_proxy_environment(ScopedEnv& env) {
    for (char const* name : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY",
                             "all_proxy", "NO_PROXY", "no_proxy"}) {
        env.unset(name);
    }
}

TEST(UrlPieces, HostAndScheme) {
    struct Case {
        char const* url;
        char const* host;
    };
    for (Case c : {Case{"https://user:pw@Example.com:8443/a?b#c", "Example.com"},
                   Case{"http://[::1]:8080/x", "[::1]"}, Case{"http://[::1]", "[::1]"},
                   Case{"example.org/path", "example.org"}, Case{"http://:80", ""},
                   Case{"https://a@b@host.net", "host.net"}}) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(host_of_url(c.url), c.host);
    }
    EXPECT_EQ(url_scheme("socks5h://h:1"), "socks5h");
    EXPECT_EQ(url_scheme("host:80"), std::nullopt);
}

TEST(NoProxy, LoopbackAndListEntries) {
    ScopedEnv env;
    clear_proxy_environment(env);
    env.set("NO_PROXY", " .example.com:443 , *.Corp.NET, [fd00::1]:80,, example.org :8080");
    env.set("no_proxy", "*");
    struct Case {
        char const* url;
        bool bypass;
    };
    for (Case c : {Case{"http://127.0.0.1:5000/x", true}, Case{"http://localhost/", true},
                   Case{"http://a.localhost/", true}, Case{"https://[::1]:9/", true},
                   Case{"http://0.0.0.0/", true}, Case{"http://127.0.x.1/", false},
                   Case{"https://example.com/", true}, Case{"https://dl.example.com/", true},
                   Case{"https://badexample.com/", false}, Case{"https://x.corp.net/", true},
                   Case{"https://corp.net/", true}, Case{"http://[fd00::1]:81/", true},
                   Case{"https://other.org/", false}, Case{"https://dl.example.org/", true}}) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(no_proxy_matches(c.url), c.bypass);
    }
    // An empty NO_PROXY still hides no_proxy.
    env.set("NO_PROXY", "");
    EXPECT_FALSE(no_proxy_matches("https://other.org/"));
    env.unset("NO_PROXY");
    EXPECT_TRUE(no_proxy_matches("https://other.org/"));
}

TEST(ProxyEnv, SchemeChoosesVariables) {
    ScopedEnv env;
    clear_proxy_environment(env);
    EXPECT_EQ(proxy_env_value("http"), std::nullopt);
    env.set("HTTP_PROXY", "  ");
    env.set("http_proxy", " http://p:3128 ");
    EXPECT_EQ(proxy_env_value("HTTP"), "http://p:3128");
    EXPECT_EQ(proxy_env_value("https"), std::nullopt);
    env.set("ALL_PROXY", "socks5://s:1080");
    EXPECT_EQ(proxy_env_value("https"), "socks5://s:1080");
    env.set("HTTPS_PROXY", "http://secure:1");
    EXPECT_EQ(proxy_env_value("https"), "http://secure:1");
}

TEST(ProxyText, ParseAndMask) {
    struct Case {
        char const* text;
        bool accepted;
    };
    for (Case c : {Case{"host:3128", true}, Case{"http://u:p@host:3128/", true},
                   Case{"socks5h://h:1080", true}, Case{"socks4a://h", true}, Case{"https://h:1", false},
                   Case{"ftp://u:p@h:21", false}, Case{"http://h:99999", false}, Case{"http://:80", false},
                   Case{"http://h:80/path", false}, Case{"http://[::1]:8080", true}, Case{"HTTP://h:1", false},
                   Case{"http://user@h:1", false}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(configure_proxy(c.text).has_value(), c.accepted);
    }
    EXPECT_EQ(configure_proxy("socks5h://h:1080"), "socks5://h:1080");
    // A missing or unreadable port is the scheme's own, as the client is told it.
    EXPECT_EQ(configure_proxy("socks5h://u:p@h"), "socks5://u:p@h:1080");
    EXPECT_EQ(configure_proxy("http://h:abc"), "http://h:80");
    EXPECT_EQ(configure_proxy("h:+3128"), "http://h:3128");
    EXPECT_EQ(configure_proxy("host:3128"), "host:3128");
    // The client reads "socks://" as SOCKS4; the address means SOCKS5.
    EXPECT_EQ(configure_proxy("socks://h"), "socks5://h:1080");
    EXPECT_EQ(configure_proxy("socks://u:p@h:9050"), "socks5://u:p@h:9050");
    // A password is split off at the last "@" and handed over encoded.
    EXPECT_EQ(configure_proxy("http://user:p@ss:w@h:3128"), "http://user:p%40ss%3Aw@h:3128");
    EXPECT_EQ(configure_proxy("http://u:p@h:3128"), "http://u:p@h:3128");
    EXPECT_EQ(redact_proxy("http://user:secret@proxy:8080"), "http://***@proxy:8080");
    EXPECT_EQ(redact_proxy("user:p@ss@proxy:8080"), "***@proxy:8080");
    EXPECT_EQ(redact_proxy("socks5://proxy:1080"), "socks5://proxy:1080");
}

}  // namespace
}  // namespace varneth::http
