// The loader services in miniature for tests: one HTTPS server on this computer that
// stands for the Fabric and Quilt meta services, the Forge and NeoForge mavens and
// Maven Central, under path prefixes, and the launcher's own loader fetcher aimed at it.
#pragma once

#include "game/releases/code_host.hpp"
#include "game/loaders/forge_install/forge_install.hpp"
#include "support/canned_server.hpp"
#include "support/temp_root.hpp"

namespace varneth::loaders::testing_services {

struct LoaderServices {
    explicit LoaderServices(varneth::testing::ScopedEnv& env) {
        varneth::testing::trust_test_ca(env);
        for (char const* name : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"}) {
            env.unset(name);
        }
    }

    forge_install::LoaderHosts hosts() const {
        std::string base = server.base_url();
        return {base + "/fabric/v2", base + "/quilt/v3", base + "/forge", base + "/neoforge", base + "/central/maven2", base + "/forge-files"};
    }

    // The launcher's client of the loader services, without retry waits.
    java::Fetcher fetcher() const {
        releases::CodeHost host{"https://127.0.0.1:9", "https://127.0.0.1:9", "https://127.0.0.1:9",
                                         [](std::chrono::seconds) {}};
        host.redirect_schemes = http::RedirectSchemes::HttpsOnly;
        return forge_install::https_only(
            [host](std::string const& url) { return releases::github_fetch(host, url); });
    }

    varneth::testing::CannedServer server{varneth::testing::LoopbackServer::https()};
};

}  // namespace varneth::loaders::testing_services
