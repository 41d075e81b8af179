// The settings' rules: the defaults an unset key means, the on/off words and the proxy
// check. The per-key checks are walked by the terminal's settings tests.
#include "services/settings/setting_rules.hpp"

#include <gtest/gtest.h>

namespace varneth::settings {
namespace {

TEST(SettingRules, UnsetKeysMeanTheirDefaults) {
    Settings unset;
    EXPECT_TRUE(installs_new_versions(unset));
    EXPECT_TRUE(prunes_old_versions(unset));
    EXPECT_EQ(kept_versions(unset), 2u);
    EXPECT_EQ(cache_limit_gib(unset), 25u);
    EXPECT_TRUE(makes_desktop_entry(unset));

    Settings set;
    set.install_new_versions = false;
    set.prune_old_versions = false;
    set.keep_versions = 0;  // never below one
    set.cache_limit_gib = 0;
    set.desktop_entry = false;
    EXPECT_FALSE(installs_new_versions(set));
    EXPECT_FALSE(prunes_old_versions(set));
    EXPECT_EQ(kept_versions(set), 1u);
    EXPECT_EQ(cache_limit_gib(set), 0u);
    EXPECT_FALSE(makes_desktop_entry(set));
}

TEST(SettingRules, OnOffWordsAndProxies) {
    struct Case {
        std::string_view word;
        std::optional<bool> value;
    };
    for (auto const& c : {Case{"on", true}, Case{"true", true}, Case{"off", false}, Case{"false", false},
                          Case{"On", std::nullopt}, Case{"yes", std::nullopt}}) {
        SCOPED_TRACE(std::string(c.word));
        auto parsed = parse_on_off(c.word);
        if (c.value) {
            EXPECT_EQ(parsed.value(), *c.value);
        } else {
            EXPECT_EQ(parsed.error(), std::string(c.word) + ": say on or off");
        }
    }
    EXPECT_TRUE(check_proxy_setting("  "));
    EXPECT_TRUE(check_proxy_setting("socks5://127.0.0.1:1080"));
    EXPECT_TRUE(check_proxy_setting("proxy.local:3128"));
    EXPECT_EQ(check_proxy_setting("ftp://alice:secret@proxy:21").error(),
              "ftp://***@proxy:21 isn't a proxy address. Write it as http://host:port or socks5://host:port.");
}

}  // namespace
}  // namespace varneth::settings
