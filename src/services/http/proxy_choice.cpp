#include "services/http/proxy_choice.hpp"

#include <fmt/core.h>

#include <mutex>

#include "base/text.hpp"
#include "services/http/proxy/proxy_env.hpp"
#include "services/settings/settings_file.hpp"

namespace varneth::http {

namespace {

std::optional<std::string> trimmed_setting(std::optional<std::string> const& setting) {
    if (!setting) {
        return std::nullopt;
    }
    std::string_view trimmed = base::trim_white_space(*setting);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return std::string(trimmed);
}

struct ProxyCache {
    std::mutex mutex;
    bool loaded = false;
    std::optional<std::string> value;
};

ProxyCache& proxy_cache() {
    static ProxyCache s_cache;
    return s_cache;
}

// Only for a process whose start-up did not hand the setting over.
std::optional<std::string> proxy_from_settings_file() {
    return settings::load_settings().proxy;
}

}  // namespace

std::optional<std::string> configured_proxy() {
    ProxyCache& cache = proxy_cache();
    std::lock_guard lock(cache.mutex);
    if (!cache.loaded) {
        cache.value = trimmed_setting(proxy_from_settings_file());
        cache.loaded = true;
    }
    return cache.value;
}

void set_configured_proxy(std::optional<std::string> const& setting) {
    ProxyCache& cache = proxy_cache();
    std::lock_guard lock(cache.mutex);
    cache.value = trimmed_setting(setting);
    cache.loaded = true;
}

std::optional<std::string> http_proxy_for_url(std::string_view url) {
    auto scheme = url_scheme(url);
    if (!scheme || no_proxy_matches(url)) {
        return std::nullopt;
    }
    auto text = configured_proxy();
    if (!text) {
        text = proxy_env_value(*scheme);
    }
    if (!text) {
        return std::nullopt;
    }
    return configure_proxy(*text);
}

}  // namespace varneth::http
