#include "services/endpoints/endpoints.hpp"

#include <gtest/gtest.h>

namespace varneth::endpoints {
namespace {

TEST(Endpoints, ReplacementMustBeHttpsOrLoopback) {
    struct Case {
        char const* text;
        std::optional<std::string> accepted;
    };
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
        SCOPED_TRACE(std::string(endpoint_name(which)));
        EXPECT_TRUE(endpoint(which).starts_with("https://"));
        EXPECT_FALSE(endpoint(which).ends_with("/"));
    }
}

}  // namespace
}  // namespace varneth::endpoints
