/*
 * Reads download limits from the environment, brings them into range and builds the state that
 * downloads share: HTTP clients, permits, locks and progress. The first call of download_context
 * does this for the whole process, and later calls return copies that point to the same shared
 * objects. Limits are read raw and bounded just before the clients and semaphores are made from
 * them. Waits for a permit or for another thread's work look at the stop flags again at least
 * every 25 ms or so, so a cancelled download doesn't stay blocked.
 */
#include "services/downloads/context.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <memory>

#include "services/http/http_agents.hpp"
#include "base/env.hpp"
#include "base/text.hpp"

namespace varneth::downloads {

namespace {

using namespace std::chrono_literals;

// The downloader's own name on the wire, which download hosts' logs and rules know by
// this exact text; it does not follow the launcher's release number (the launcher's
// other clients send that).
constexpr char const* k_user_agent = "varneth-launcher/0.2.0";

// An unsigned decimal with at most one leading "+", fitting `Width`; else nothing.
template <class Width>
std::optional<Width> read_limit(char const* name) {
    // Anything malformed is treated like an unset variable, so the caller keeps its default: "+8"
    // reads as 8, while "++8", "-1", " 8" and "" give nothing.
    auto raw = base::env_raw(name);
    if (!raw || !base::is_valid_utf8(*raw)) {
        return std::nullopt;
    }
    std::string_view text = *raw;
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    Width value = 0;
    // Only digits are left here, so what can still fail is the size: 4294967296 read into 32 bits
    // gives nothing, not a wrapped 0.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::chrono::milliseconds read_seconds(char const* name, std::chrono::milliseconds fallback) {
    auto seconds = read_limit<std::uint64_t>(name);
    if (!seconds) {
        return fallback;
    }
    // A time-out of 0 would never wait at all; absurdly long ones are capped so the
    // arithmetic stays in range.
    std::uint64_t bounded = std::clamp<std::uint64_t>(*seconds, 1, 1'000'000'000);
    // "0" becomes 1000 ms, and the cap of a billion seconds becomes 10^12 ms, which the
    // millisecond type can hold. The fallback above is returned without these bounds.
    return std::chrono::seconds(static_cast<std::int64_t>(bounded));
}

// The proxy URL checked as an absolute URL with a scheme the client can use.
std::optional<DownloadError> proxy_problem(std::string const& proxy) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
    if (!url) {
        return DownloadError::plain("out of memory");
    }
    // The flag lets libcurl parse schemes it doesn't support itself, so that the list below
    // decides and gives its own message. No default scheme is supplied, so text without one fails
    // here.
    CURLUcode parsed = curl_url_set(url.get(), CURLUPART_URL, proxy.c_str(), CURLU_NON_SUPPORT_SCHEME);
    if (parsed != CURLUE_OK) {
        return DownloadError::plain(curl_url_strerror(parsed));
    }
    char* scheme = nullptr;
    if (curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK || !scheme) {
        return DownloadError::plain("Unsupported proxy scheme");
    }
    // The scheme is copied before curl_free releases libcurl's string; the early returns above
    // leave nothing of it to free.
    std::string lowered = base::ascii_lower(scheme);
    curl_free(scheme);
    for (char const* accepted : {"http", "https", "socks4", "socks4a", "socks5", "socks5h"}) {
        if (lowered == accepted) {
            return std::nullopt;
        }
    }
    return DownloadError::plain("Unsupported proxy scheme");
}

}  // namespace

// Values are taken as given: VARNETH_DOWNLOAD_FILES=0 stays 0 here and becomes 1 only in
// bounded_settings.
DownloadSettings download_settings() {
    DownloadSettings settings;
    settings.connect_timeout = read_seconds("VARNETH_DOWNLOAD_CONNECT_TIMEOUT", settings.connect_timeout);
    settings.read_timeout = read_seconds("VARNETH_DOWNLOAD_READ_TIMEOUT", settings.read_timeout);
    auto take = [](char const* name, std::uint64_t& field) {
        if (auto value = read_limit<std::uint64_t>(name)) {
            field = *value;
        }
    };
    take("VARNETH_DOWNLOAD_FILES", settings.files);
    take("VARNETH_DOWNLOAD_CONNECTIONS", settings.connections);
    take("VARNETH_DOWNLOAD_PER_HOST", settings.per_host);
    take("VARNETH_DOWNLOAD_SEGMENTS", settings.segments);
    take("VARNETH_DOWNLOAD_THRESHOLD", settings.threshold);
    take("VARNETH_DOWNLOAD_MINIMUM_SEGMENT", settings.minimum_segment);
    take("VARNETH_DOWNLOAD_BUFFER", settings.buffer);
    if (auto retries = read_limit<std::uint32_t>("VARNETH_DOWNLOAD_RETRIES")) {
        settings.retries = *retries;
    }
    return settings;
}

// The lower bound of 1 matters for the semaphores sized from these numbers: with 0 permits every
// acquire would wait until it was stopped. A buffer of 1000 becomes 65536. The threshold, retries
// and time-outs pass through unchanged.
DownloadSettings bounded_settings(DownloadSettings settings) {
    settings.files = std::clamp<std::uint64_t>(settings.files, 1, 1024);
    settings.connections = std::clamp<std::uint64_t>(settings.connections, 1, 1024);
    settings.per_host = std::clamp<std::uint64_t>(settings.per_host, 1, 1024);
    settings.segments = std::clamp<std::uint64_t>(settings.segments, 1, 16);
    settings.minimum_segment = std::max<std::uint64_t>(settings.minimum_segment, 1);
    settings.buffer = std::clamp<std::uint64_t>(settings.buffer, 65'536, 262'144);
    return settings;
}

// False means that no permit was taken, so the caller has none to give back. A requested stop wins
// even when a permit is free.
bool Semaphore::acquire(StopFlags const& stop) {
    std::unique_lock lock(m_mutex);
    while (m_available == 0) {
        if (stop.requested()) {
            return false;
        }
        // The time limit bounds how long a stop goes unnoticed when no release wakes the thread.
        // The loop then tests the count again, as another thread may have taken the permit first.
        m_changed.wait_for(lock, 25ms);
    }
    if (stop.requested()) {
        return false;
    }
    --m_available;
    return true;
}

void Semaphore::release() {
    {
        std::lock_guard lock(m_mutex);
        ++m_available;
    }
    m_changed.notify_one();
}

// Dropping the pointer makes a second reset do nothing, so a permit is given back once. The
// release comes first because this may be the last reference to the semaphore.
void Permit::reset() {
    if (m_semaphore) {
        m_semaphore->release();
        m_semaphore.reset();
    }
}

// The permit gets the shared pointer, which keeps the semaphore alive until the permit is given
// back. The pointer passed in must not be null.
std::optional<Permit> take_permit(std::shared_ptr<Semaphore> const& semaphore, StopFlags const& stop) {
    if (!semaphore->acquire(stop)) {
        return std::nullopt;
    }
    return Permit(semaphore);
}

// True hands the work to the caller, who reports it done with set(). False means either that the
// work is done or that a stop was requested while waiting, so the caller has to tell these apart.
// If A finds the cell empty it gets true; B then waits and gets false after A's set().
bool OnceCell::begin_or_wait(StopFlags const& stop) {
    std::unique_lock lock(m_mutex);
    while (true) {
        if (m_state == State::Set) {
            return false;
        }
        if (m_state == State::Empty) {
            m_state = State::Running;
            return true;
        }
        if (stop.requested()) {
            return false;
        }
        m_changed.wait_for(lock, 25ms);
    }
}

void OnceCell::set() {
    {
        std::lock_guard lock(m_mutex);
        m_state = State::Set;
    }
    // Once the cell is set every waiter can go on, so all are woken, where a released permit
    // serves just one.
    m_changed.notify_all();
}

tl::expected<HttpClient, DownloadError> download_client(DownloadSettings const& settings,
                                                        std::optional<std::string> const& proxy) {
    auto client = std::make_shared<http::ClientConfig>();
    client->user_agent = k_user_agent;
    client->connect_timeout = settings.connect_timeout;
    client->read_timeout = settings.read_timeout;
    if (proxy) {
        if (auto problem = proxy_problem(*proxy)) {
            return tl::unexpected(*problem);
        }
        client->proxy = *proxy;
    }
    return HttpClient(std::move(client));
}

tl::expected<HttpClient, DownloadError> client_for_proxy(DownloadContext const& context,
                                                         std::optional<std::string> const& proxy) {
    // The cache holds the direct client and one proxied client, that of the proxy used last. Both
    // are read under the lock because another thread may be replacing the proxied one.
    ClientCache& cache = *context.clients;
    {
        std::lock_guard lock(cache.mutex);
        if (!proxy) {
            return cache.direct;
        }
        if (cache.proxied && cache.proxy == proxy) {
            return cache.proxied;
        }
    }
    // Building happens without the lock so that other lookups don't wait for it. A failed build
    // leaves the cache as it was.
    auto built = download_client(context.settings, proxy);
    if (!built) {
        return built;
    }
    std::lock_guard lock(cache.mutex);
    // Another thread may have built a client for the same proxy in the meantime. Its client is
    // used and this one dropped, so both callers share one.
    if (cache.proxied && cache.proxy == proxy) {
        return cache.proxied;
    }
    cache.proxy = proxy;
    cache.proxied = *built;
    return *built;
}

std::string normalize_proxy_url(std::string const& proxy) {
    auto separator = proxy.find("://");
    if (separator == std::string::npos) {
        return "http://" + proxy;
    }
    std::string scheme = proxy.substr(0, separator);
    if (scheme == "socks" || scheme == "socks5") {
        return "socks5h://" + proxy.substr(separator + 3);
    }
    return proxy;
}

Result<DownloadContext> build_download_context(DownloadSettings const& requested) {
    DownloadContext context;
    context.settings = bounded_settings(requested);
    auto direct = download_client(context.settings, std::nullopt);
    if (!direct) {
        return fail(direct.error().message);
    }
    // The context only points to the runtime and doesn't own it, so the runtime must outlive every
    // copy of the context.
    context.runtime = &http::download_runtime();
    context.clients = std::make_shared<ClientCache>();
    context.clients->direct = *direct;
    context.connection_permits = std::make_shared<Semaphore>(context.settings.connections);
    context.file_permits = std::make_shared<Semaphore>(context.settings.files);
    context.host_permits = std::make_shared<HostPermits>();
    context.destination_locks = std::make_shared<DestinationLocks>();
    context.directory_locks = std::make_shared<DirectoryLocks>();
    context.progress = std::make_shared<DownloadProgress>();
    return context;
}

Result<DownloadContext> download_context() {
    // Initialization of a local static runs once even when several threads call first at the same
    // time. Later changes to the environment have no effect, and a failure is kept as well and
    // returned to each later caller.
    static Result<DownloadContext> const s_context = build_download_context(download_settings());
    return s_context;
}

}  // namespace varneth::downloads
