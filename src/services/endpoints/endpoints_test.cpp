/*
 * Checks which replacement texts are accepted and that a lookup follows the environment as it
 * changes. The lookups share the process-wide table, so the expected defaults hold only while the
 * surrounding environment sets no replacement for the endpoints used.
 */
#include "services/endpoints/endpoints.hpp"

#include <gtest/gtest.h>

#include "support/temp_root.hpp"

namespace varneth::endpoints {
namespace {

TEST(Endpoints, ReplacementMustBeHttpsOrLoopback) {
    struct Case {
        char const* text;
        std::optional<std::string> accepted;
    };
    // The two evil.net texts begin like a loopback address but name another host, once through a
    // longer name and once through user information before "@". The ftp text names a loopback host
    // and still fails on its scheme.
    for (Case const& c : {Case{"https://mirror.example.org/", "https://mirror.example.org"},
                          Case{"https://mirror.example.org/base//", "https://mirror.example.org/base"},
                          Case{"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
                          Case{"http://localhost/x", "http://localhost/x"}, Case{"http://[::1]:9", "http://[::1]:9"},
                          Case{"http://mirror.example.org", std::nullopt},
                          Case{"http://127.0.0.1.evil.net/", std::nullopt},
                          Case{"http://127.0.0.1@evil.net/", std::nullopt}, Case{"ftp://127.0.0.1", std::nullopt},
                          Case{"mirror.example.org", std::nullopt}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(accepted_replacement(c.text), c.accepted);
    }
}

TEST(Endpoints, BuiltInAddressesAreHttps) {
    for (Endpoint which : {Endpoint::MojangMetadata, Endpoint::MojangResources}) {
        SCOPED_TRACE(static_cast<int>(which));
        EXPECT_TRUE(endpoint(which).starts_with("https://"));
        EXPECT_FALSE(endpoint(which).ends_with("/"));
    }
}

// A process that points a variable elsewhere later (one test after another) gets the
// new address, and an address handed out before stays readable.
TEST(Endpoints, AChangedVariableTakesEffect) {
    std::string const& before = endpoint(Endpoint::ModrinthApi);
    // A copy of the text, to compare with later; `before` itself stays a reference into the table
    // of this moment.
    std::string const built_in = before;
    {
        testing::ScopedEnv env;
        env.set("VARNETH_ENDPOINT_MODRINTH_API", "http://127.0.0.1:9/first/");
        EXPECT_EQ(endpoint(Endpoint::ModrinthApi), "http://127.0.0.1:9/first");
        // Plain http to another host: the lookup falls back to the built-in address, not to the
        // replacement accepted just before.
        env.set("VARNETH_ENDPOINT_MODRINTH_API", "http://evil.example/");
        EXPECT_EQ(endpoint(Endpoint::ModrinthApi), built_in);
        EXPECT_EQ(refused_replacements(),
                  std::vector<std::string>{"VARNETH_ENDPOINT_MODRINTH_API must be an https address (or http on this "
                                           "computer); using https://api.modrinth.com/v2."});
        env.set("VARNETH_ENDPOINT_MODRINTH_API", "https://mirror.example.org");
        EXPECT_EQ(endpoint(Endpoint::ModrinthApi), "https://mirror.example.org");
    }
    // Leaving the block has put the variable back, so the default returns and the refusal is gone.
    EXPECT_EQ(endpoint(Endpoint::ModrinthApi), built_in);
    EXPECT_TRUE(refused_replacements().empty());
    EXPECT_EQ(before, built_in);
}

}  // namespace
}  // namespace varneth::endpoints
