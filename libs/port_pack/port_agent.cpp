/*
 * Fetches downloads with libcurl, following redirects by hand. `fetch_checked` parses the URL into
 * one `UrlHandle`, passes it through `accepted_url`, picks a proxy and its agent, and runs a
 * request whose callbacks fill an `Exchange`; a redirect's Location goes back into the same handle
 * and the same check. Agents live in a mutex-guarded cache that `port_agent_for_url` uses as well.
 * libcurl is loaded and then globally initialised before an agent is looked up. Agents are held by
 * shared pointers, so `clear_agent_cache` doesn't pull one from under a running request.
 */
#include "port_pack/port_agent.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "base/connection_pool.hpp"
#include "base/curl_library.hpp"
#include "base/env.hpp"
#include "base/text.hpp"
#include "port_pack/proxy_env.hpp"

namespace varneth::port_pack {

namespace {

// Counts the first request too: 6 requests leave room for 5 redirects, and a redirect answering
// the sixth ends the loop in `fetch_checked`.
constexpr int k_most_requests = 6;
constexpr std::string_view k_refused = "Refused download URL outside allowed HTTPS hosts";

// What requests of one agent share: their proxy and their open connections.
class Agent {
public:
    explicit Agent(std::optional<std::string> proxy)
        : m_proxy(std::move(proxy)), m_connections(base::make_connection_pool()) {}

    std::optional<std::string> const& proxy() const { return m_proxy; }
    std::shared_ptr<void> const& connections() const { return m_connections; }
    CURLSH* share() const { return static_cast<CURLSH*>(m_connections.get()); }

private:
    std::optional<std::string> m_proxy;
    std::shared_ptr<void> m_connections;
};

std::mutex s_agent_mutex;
std::optional<std::map<std::string, std::shared_ptr<Agent>>> s_agent_cache;

// The agent of a profile and proxy address (the key names the address as the user
// wrote it); `proxy` is what the HTTP client is given for that address.
std::shared_ptr<Agent> agent_for(std::string_view profile, std::string_view address,
                                 std::optional<std::string> const& proxy) {
    // The profile keeps the two kinds of request apart even behind one proxy. Without a proxy the
    // address is empty, so direct requests of a profile share the key made of its name and a
    // blank.
    auto key = fmt::format("{} {}", profile, address);
    {
        std::lock_guard lock(s_agent_mutex);
        if (s_agent_cache) {
            if (auto found = s_agent_cache->find(key); found != s_agent_cache->end()) {
                return found->second;
            }
        }
    }
    // Built outside the lock, so two threads that miss together each build one. The later store
    // replaces the earlier in the map, while each caller goes on with its own.
    auto agent = std::make_shared<Agent>(proxy);
    std::lock_guard lock(s_agent_mutex);
    if (!s_agent_cache) {
        s_agent_cache.emplace();
    }
    (*s_agent_cache)[key] = agent;
    return agent;
}

// The proxy a request to the URL goes through: the address as the user wrote it (the
// agent's key) and the HTTP client's form of it. A proxy the client can't take is
// dropped and the request goes out directly.
struct ChosenProxy {
    std::string address;
    std::optional<std::string> proxy;
};

ChosenProxy chosen_proxy(std::string_view url) {
    ChosenProxy chosen;
    if (auto wanted = port_proxy_for_url(url)) {
        // The client gets the address in its own form: "socks://" means SOCKS5 here
        // and a missing port is the scheme's, neither of which the client assumes.
        if ((chosen.proxy = configure_proxy(*wanted))) {
            // Set only along with the proxy: when the client can't take the address both stay
            // empty, and the request shares the agent of direct ones.
            chosen.address = *wanted;
        }
    }
    return chosen;
}

// The setup is process-wide and runs once; threads arriving meanwhile wait for it. Both callers
// load the library first.
void ensure_curl_ready() {
    static std::once_flag s_curl_once;
    std::call_once(s_curl_once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct UrlHandle {
    CURLU* url = curl_url();
    ~UrlHandle() { curl_url_cleanup(url); }
    UrlHandle() = default;
    UrlHandle(UrlHandle const&) = delete;
    UrlHandle& operator=(UrlHandle const&) = delete;

    // The parser reports a missing part as an error, so it comes back as no value. With flags of 0
    // no default is filled in: the port is absent unless the URL names one. The text belongs to
    // libcurl's allocator, hence the copy and `curl_free`.
    std::optional<std::string> part(CURLUPart which) const {
        char* text = nullptr;
        if (curl_url_get(url, which, &text, 0) != CURLUE_OK) {
            return std::nullopt;
        }
        std::string out(text);
        curl_free(text);
        return out;
    }
};

tl::unexpected<std::string> url_failure(CURLUcode code) {
    return fail(curl_url_strerror(code));
}

// The URL's parts checked against the allowed hosts; the URL as the parser writes it.
Result<std::string> accepted_url(UrlHandle const& handle, std::span<std::string const> allowed_hosts) {
    auto scheme = handle.part(CURLUPART_SCHEME);
    auto host = handle.part(CURLUPART_HOST);
    auto port = handle.part(CURLUPART_PORT);
    bool allowed = scheme == "https" && host && !handle.part(CURLUPART_USER) && !handle.part(CURLUPART_PASSWORD) &&
                   (!port || port == "443");
    if (allowed) {
        // Only the URL's host is lowered and whole names are compared, so entries of
        // `allowed_hosts` must be lower case themselves and a subdomain needs its own entry.
        auto lower = base::ascii_lower(*host);
        allowed = std::find(allowed_hosts.begin(), allowed_hosts.end(), lower) != allowed_hosts.end();
    }
    if (!allowed) {
        return fail(std::string(k_refused));
    }
    // Callers request this text instead of the one they were given, so the host that was checked
    // and the URL that is fetched come from one parse.
    return handle.part(CURLUPART_URL).value_or("");
}

struct Exchange {
    BodySink const* sink = nullptr;
    CURL* easy = nullptr;
    std::optional<std::string> location;
    std::optional<std::string> sink_failure;
};

long status_of(CURL* easy) {
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

// libcurl delivers the body in pieces and stops the transfer when the return value isn't the full
// byte count. That is why a dropped body still reports all its bytes.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* exchange = static_cast<Exchange*>(user);
    auto bytes = size * count;
    if (status_of(exchange->easy) >= 300) {
        return bytes;  // a redirect's or an error's body is dropped unread
    }
    auto taken = (*exchange->sink)(std::string_view(data, bytes));
    if (!taken) {
        // `curl_easy_perform` will only report a general write error, so the sink's own reason is
        // kept here and looked at before the transfer's code.
        exchange->sink_failure = taken.error();
        return CURL_WRITEFUNC_ERROR;
    }
    return bytes;
}

// Gets one header line at a time without a final zero byte, so the view is bounded by the given
// length. If a response repeats Location, the last one stands.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* exchange = static_cast<Exchange*>(user);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        exchange->location.reset();  // a new response begins (after a 1xx)
    }
    auto colon = line.find(':');
    if (colon != std::string_view::npos && base::equal_ignoring_ascii_case(line.substr(0, colon), "location")) {
        exchange->location = std::string(base::trim_ascii(line.substr(colon + 1)));
    }
    return size * count;
}

// Verification always on; the trusted authorities are read as the curl tool and the
// launcher's other clients read them, so a company's own authority works here too.
void apply_trust(CURL* easy) {
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // CURL_CA_BUNDLE wins over SSL_CERT_FILE, and with neither set libcurl keeps its default.
    // libcurl copies string options, so these locals may end with the function.
    auto bundle = base::env_value("CURL_CA_BUNDLE");
    if (!bundle) {
        bundle = base::env_value("SSL_CERT_FILE");
    }
    if (bundle) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, bundle->c_str());
    }
    if (auto folder = base::env_value("SSL_CERT_DIR")) {
        curl_easy_setopt(easy, CURLOPT_CAPATH, folder->c_str());
    }
}

}  // namespace

std::optional<std::string> port_proxy_for_url(std::string_view url) {
    if (no_proxy_matches(url)) {
        return std::nullopt;
    }
    if (auto setting = port_proxy()) {
        return setting;
    }
    return proxy_env_value(url_scheme(url).value_or("https"));
}

PortAgent port_agent_for_url(std::string_view url) {
    auto chosen = chosen_proxy(url);
    if (!base::load_curl_library()) {
        // The request itself fails with the sentence of the missing library.
        return {chosen.proxy, nullptr};
    }
    ensure_curl_ready();
    auto agent = agent_for("port-pack", chosen.address, chosen.proxy);
    return {agent->proxy(), agent->connections()};
}

void clear_agent_cache() {
    std::lock_guard lock(s_agent_mutex);
    s_agent_cache.reset();
}

Result<std::string> checked_download_url(std::string_view url, std::span<std::string const> allowed_hosts) {
    UrlHandle handle;
    if (auto code = curl_url_set(handle.url, CURLUPART_URL, std::string(url).c_str(), 0); code != CURLUE_OK) {
        return url_failure(code);
    }
    return accepted_url(handle, allowed_hosts);
}

Result<FetchEnd> fetch_checked(std::string_view url, std::span<std::string const> allowed_hosts, BodySink const& sink,
                              AgentOptions const& options) {
    TRY(base::load_curl_library());
    ensure_curl_ready();
    UrlHandle handle;
    if (auto code = curl_url_set(handle.url, CURLUPART_URL, std::string(url).c_str(), 0); code != CURLUE_OK) {
        return url_failure(code);
    }
    auto current = TRY(accepted_url(handle, allowed_hosts));
    curl_slist* connect_to = nullptr;
    for (auto const& entry : options.connect_to) {
        connect_to = curl_slist_append(connect_to, entry.c_str());
    }
    // Lives outside the loop because libcurl keeps only a pointer to this list, which must outlast
    // each request's handle. It is null when the options name no entries.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> connect_list(connect_to, curl_slist_free_all);
    for (int request = 0; request < k_most_requests; ++request) {
        // Chosen anew for each hop, since a redirect's host may be exempt from the proxy.
        auto chosen = chosen_proxy(current);
        auto agent = agent_for("port-pack-no-redirect", chosen.address, chosen.proxy);
        // Declared after `agent`, so the handle is cleaned up before the pool it uses can be
        // released.
        std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), curl_easy_cleanup);
        Exchange exchange;
        exchange.sink = &sink;
        exchange.easy = easy.get();
        auto user_agent = std::string(k_port_user_agent);
        curl_easy_setopt(easy.get(), CURLOPT_URL, current.c_str());
        curl_easy_setopt(easy.get(), CURLOPT_SHARE, agent->share());
        curl_easy_setopt(easy.get(), CURLOPT_USERAGENT, user_agent.c_str());
        // With automatic following, libcurl would request a target before `accepted_url` had seen
        // it.
        curl_easy_setopt(easy.get(), CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(easy.get(), CURLOPT_PROTOCOLS_STR, "https");
        curl_easy_setopt(easy.get(), CURLOPT_CONNECTTIMEOUT, 30L);
        curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
        apply_trust(easy.get());
        curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, on_body);
        curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &exchange);
        curl_easy_setopt(easy.get(), CURLOPT_HEADERFUNCTION, on_header);
        curl_easy_setopt(easy.get(), CURLOPT_HEADERDATA, &exchange);
        if (agent->proxy()) {
            curl_easy_setopt(easy.get(), CURLOPT_PROXY, agent->proxy()->c_str());
        } else {
            // An empty string turns proxies off; with the option unset libcurl would look for one
            // in the environment itself.
            curl_easy_setopt(easy.get(), CURLOPT_PROXY, "");
        }
        if (connect_list) {
            curl_easy_setopt(easy.get(), CURLOPT_CONNECT_TO, connect_list.get());
        }
        auto code = curl_easy_perform(easy.get());
        if (exchange.sink_failure) {
            return fail(*exchange.sink_failure);
        }
        if (code != CURLE_OK) {
            return fail("{}: {}", current, curl_easy_strerror(code));
        }
        auto status = status_of(easy.get());
        if (status == 404) {
            return FetchEnd::NotFound;
        }
        if (status >= 300 && status <= 399) {
            if (!exchange.location) {
                return fail("Redirect without Location");
            }
            // The handle still holds the URL just requested, so a relative Location is resolved
            // against it: "z" after a request for /x/y gives /x/z.
            if (auto resolved = curl_url_set(handle.url, CURLUPART_URL, exchange.location->c_str(), 0);
                resolved != CURLUE_OK) {
                return url_failure(resolved);
            }
            current = TRY(accepted_url(handle, allowed_hosts));
            continue;
        }
        if (status >= 400) {
            return fail("{}: HTTP status {}", current, status);
        }
        return FetchEnd::Body;
    }
    return fail("Too many redirects");
}

}  // namespace varneth::port_pack
