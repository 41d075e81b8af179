#include "services/http/proxy_choice.hpp"

#include <gtest/gtest.h>

#include "services/http/http_agents.hpp"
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

TEST(ProxyChoice, ExclusionsThenSettingThenEnvironment) {
    ScopedEnv env;
    clear_proxy_environment(env);
    env.set("HTTPS_PROXY", "http://from-env:3128");
    env.set("NO_PROXY", "internal.example");
    set_configured_proxy(std::string("  socks5h://setting:1080 "));
    EXPECT_EQ(configured_proxy(), "socks5h://setting:1080");

    struct Case {
        char const* url;
        std::optional<std::string> proxy;
    };
    for (Case const& c : {Case{"https://files.example.org/x", "socks5://setting:1080"},
                          Case{"https://a.internal.example/", std::nullopt},
                          Case{"http://127.0.0.1:8080/", std::nullopt}, Case{"http://[::1]/", std::nullopt},
                          Case{"files.example.org/x", std::nullopt}}) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(http_proxy_for_url(c.url), c.proxy);
    }

    set_configured_proxy(std::string("   "));
    EXPECT_EQ(configured_proxy(), std::nullopt);
    EXPECT_EQ(http_proxy_for_url("https://files.example.org/x"), "http://from-env:3128");
    EXPECT_EQ(http_proxy_for_url("http://files.example.org/x"), std::nullopt);
    env.set("HTTP_PROXY", "");
    env.set("http_proxy", "http://lower:8080");
    EXPECT_EQ(http_proxy_for_url("http://files.example.org/x"), "http://lower:8080");
}

TEST(HttpAgents, CacheKeysAndUserAgent) {
    ScopedEnv env;
    clear_proxy_environment(env);
    set_configured_proxy(std::nullopt);
    auto first = agent_for_url("browser", "https://api.modrinth.com/v2/search");
    auto second = agent_for_url("browser", "https://api.modrinth.com/v2/project/x");
    EXPECT_EQ(first, second);
    EXPECT_EQ(cached_agent("browser", std::string("ftp://bad:1")), first);
    EXPECT_TRUE(first->user_agent->starts_with("varneth-labs/varneth varneth-launcher/"));
    auto socks5h = cached_agent("browser", std::string("socks5h://p:1080"));
    auto socks5 = cached_agent("browser", std::string("socks5://p:1080"));
    EXPECT_NE(socks5h, socks5);
    EXPECT_EQ(socks5h->proxy, socks5->proxy);
}

}  // namespace
}  // namespace varneth::http
