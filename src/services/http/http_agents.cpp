#include "services/http/http_agents.hpp"

#include <fmt/core.h>
#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>

#include "base/connection_pool.hpp"
#include "base/curl_library.hpp"
#include "services/http/curl_common.hpp"
#include "services/http/proxy_choice.hpp"
#include "services/http/proxy/proxy_env.hpp"

namespace varneth::http {

namespace {

constexpr char const* kRepository = "varneth-labs/varneth";
constexpr char const* kCodeHostWebHost = "github.com";

struct AgentCache {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<http::Agent const>> agents;
};

AgentCache& agent_cache() {
    static AgentCache s_cache;
    return s_cache;
}

}  // namespace

std::string agent_user_agent() {
    return fmt::format("{} varneth-launcher/{} ({}/{})", kRepository, VARNETH_VERSION, kCodeHostWebHost, kRepository);
}

std::shared_ptr<http::Agent const> cached_agent(std::string_view name, std::optional<std::string> const& proxy) {
    std::optional<std::string> accepted;
    std::optional<std::string> parsed;
    if (proxy) {
        parsed = configure_proxy(*proxy);
        if (parsed) {
            accepted = proxy;
        }
    }
    std::string key = fmt::format("{} {}", name, accepted.value_or(""));
    AgentCache& cache = agent_cache();
    {
        std::lock_guard lock(cache.mutex);
        if (auto found = cache.agents.find(key); found != cache.agents.end()) {
            return found->second;
        }
    }
    auto agent = std::make_shared<http::Agent>();
    agent->user_agent = agent_user_agent();
    agent->connect_timeout = std::chrono::seconds(15);
    agent->read_timeout = std::chrono::seconds(60);
    agent->proxy = parsed;
    // Every holder's requests go through these same open connections: consecutive
    // requests to one host reuse one connection and its TLS session.
    // Without libcurl there is nothing to pool, and each request says so itself.
    if (base::load_curl_library()) {
        ensure_curl_initialised();
        agent->connections = base::make_connection_pool();
    }
    std::lock_guard lock(cache.mutex);
    cache.agents[key] = agent;
    return agent;
}

std::shared_ptr<http::Agent const> agent_for_url(std::string_view name, std::string_view url) {
    std::optional<std::string> proxy;
    auto scheme = url_scheme(url);
    if (scheme && !no_proxy_matches(url)) {
        proxy = configured_proxy();
        if (!proxy) {
            proxy = proxy_env_value(*scheme);
        }
    }
    return cached_agent(name, proxy);
}

http::TransferRuntime& download_runtime() {
    // Built once and never torn down: transfers may run until the process ends.
    static http::TransferRuntime* const s_runtime = [] {
        // One connection cache for every service (curl has no idle cap per host); the
        // downloader's per-host permits keep its own connections to a host at `per_host`.
        auto runtime = http::TransferRuntime::create(64);
        if (!runtime) {
            fmt::print(stderr, "download runtime: {}\n", runtime.error());
            std::exit(1);
        }
        return runtime->release();
    }();
    return *s_runtime;
}


}  // namespace varneth::http
