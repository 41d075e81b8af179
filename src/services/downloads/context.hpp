// The downloader's limits and the one state every download shares: the HTTP clients,
// the permits that bound files, requests and requests per host, the locks that keep
// two transfers off one destination, the once-per-folder sweep of stale part files,
// and the progress counters.
// Limits come from the VARNETH_DOWNLOAD_ variables, read once for the process context;
// a malformed value means the default, and values out of range are moved into range.
// Lock order: a transfer takes its destination's lock before a file permit; a request
// takes its host's permit before a connection permit. The maps are locked only for a
// look-up, an insert or a removal, never across a wait.
// Thread rule: any thread. Every wait here is a plain thread waiting, which looks at
// its stop flags at least every 25 ms.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "base/result.hpp"
#include "services/downloads/records.hpp"
#include "services/http/transfer_runtime.hpp"

namespace varneth::downloads {

struct DownloadSettings {
    std::chrono::milliseconds connect_timeout{std::chrono::seconds(10)};
    std::chrono::milliseconds read_timeout{std::chrono::seconds(30)};
    std::uint64_t files = 16;
    std::uint64_t connections = 32;
    std::uint64_t per_host = 16;
    std::uint64_t segments = 8;
    std::uint64_t threshold = 33'554'432;
    std::uint64_t minimum_segment = 4'194'304;
    std::uint64_t buffer = 131'072;
    std::uint32_t retries = 5;
    // Not read from the environment: the first step of the retry backoff. Tests make
    // it short so that retries do not make them slow.
    std::chrono::milliseconds backoff_unit{250};
};

// The limits as the environment gives them, before ranges are enforced.
DownloadSettings download_settings();

// The limits moved into their ranges, as a context holds them.
DownloadSettings bounded_settings(DownloadSettings settings);

// Why a wait stopped: the job's cancel flag, or the job dropping the item.
struct StopFlags {
    std::atomic<bool> const* cancel = nullptr;
    std::atomic<bool> const* drop = nullptr;

    bool requested() const {
        return (cancel && cancel->load(std::memory_order_relaxed)) || (drop && drop->load(std::memory_order_relaxed));
    }
    bool cancelled() const { return cancel && cancel->load(); }
    http::StopCheck check() const {
        return [flags = *this] { return flags.requested(); };
    }
};

// A counting semaphore whose waiters give up when their stop flags are set.
class Semaphore {
public:
    explicit Semaphore(std::uint64_t permits) : m_available(permits) {}
    // False when the stop flags were set before a permit came.
    bool acquire(StopFlags const& stop);
    void release();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::uint64_t m_available;
};

// One held permit, given back when dropped.
class Permit {
public:
    Permit() = default;
    explicit Permit(std::shared_ptr<Semaphore> semaphore) : m_semaphore(std::move(semaphore)) {}
    Permit(Permit&& other) noexcept = default;
    Permit(Permit const&) = delete;
    Permit& operator=(Permit const&) = delete;
    ~Permit() { reset(); }
    void reset();

private:
    std::shared_ptr<Semaphore> m_semaphore;
};

// Takes a permit, or nothing when stopped first.
std::optional<Permit> take_permit(std::shared_ptr<Semaphore> const& semaphore, StopFlags const& stop);

// Set once by the first transfer into a folder after its sweep; others wait for it.
class OnceCell {
public:
    // True: the caller runs the initialiser and then calls set(). False: the cell is
    // set (or the wait was stopped; look at the flags).
    bool begin_or_wait(StopFlags const& stop);
    void set();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    enum class State { Empty, Running, Set } m_state = State::Empty;
};

using HttpClient = std::shared_ptr<http::ClientConfig const>;

struct ClientCache {
    std::mutex mutex;
    HttpClient direct;
    std::optional<std::string> proxy;
    HttpClient proxied;
};

struct HostPermits {
    std::mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<Semaphore>> hosts;
};

// Keyed by the path's text, compared byte for byte: a look-up per file, which a map of
// paths pays for component by component.
struct DestinationLocks {
    std::mutex mutex;
    std::unordered_map<std::string, std::weak_ptr<Semaphore>> locks;
};

struct DirectoryLocks {
    std::mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<OnceCell>> cells;
};

struct DownloadContext {
    DownloadSettings settings;
    std::shared_ptr<ClientCache> clients;
    std::shared_ptr<Semaphore> connection_permits;
    std::shared_ptr<Semaphore> file_permits;
    std::shared_ptr<HostPermits> host_permits;
    std::shared_ptr<DestinationLocks> destination_locks;
    std::shared_ptr<DirectoryLocks> directory_locks;
    std::shared_ptr<DownloadProgress> progress;
    // The network thread every request of this context goes through.
    http::TransferRuntime* runtime = nullptr;
};

// A new context with the ranges enforced, on the process's download runtime.
Result<DownloadContext> build_download_context(DownloadSettings const& settings);

// The process-wide context, built on first use from `download_settings`; a failed
// build gives the same text to every caller for the rest of the process.
Result<DownloadContext> download_context();

// An HTTP client with the downloader's user agent and time-outs, no redirects and no
// proxy but the one given ("Unsupported proxy scheme" for schemes other than http,
// https, socks4, socks4a, socks5 and socks5h).
tl::expected<HttpClient, DownloadError> download_client(DownloadSettings const& settings,
                                                        std::optional<std::string> const& proxy);

// `direct` without a proxy; otherwise the cached proxied client for that exact text,
// built and stored when the cache holds another.
tl::expected<HttpClient, DownloadError> client_for_proxy(DownloadContext const& context,
                                                         std::optional<std::string> const& proxy);

// "host:port" becomes "http://host:port"; "socks" and "socks5" become "socks5h" so
// that the proxy resolves names; anything else stays as written.
std::string normalize_proxy_url(std::string const& proxy);

// Runs a download operation to its end on the calling thread, with the download
// runtime started. Never call it from the network thread.
template <class Operation>
auto block_on_download(Operation&& operation) {
    return std::forward<Operation>(operation)();
}

}  // namespace varneth::downloads
