// The downloader's network threads: two threads, each owning one curl multi handle
// with its own pool of connections, drive every request the downloader sends, so
// connections are reused across all downloads of the process. A caller starts an
// Exchange, waits for the answer's status and headers on its own thread, looks at them,
// and then either drops the exchange or hands it a BodySink that receives the body
// chunk by chunk: on the network thread, or within read_body on the caller's own for
// what came before the sink (at most one read's worth, kept while the caller looked).
// An answer that announces a body of at most that size is told to its waiting caller
// with the body's end, so the caller wakes once for a small file (a body still coming
// is told at the next look at the stop check, 25 ms at most after the head).
// Guarantees: no proxy is taken from the environment (only the one a request names);
// TLS verification is always on; redirects are never followed here; a request that
// gets no data for its read time-out ends with a time-out failure. An Exchange that is
// dropped before its end is stopped, and the network thread no longer touches its sink
// once the drop has returned.
// Thread rule: start() and Exchange from any thread but the network threads;
// BodySink::on_data runs on a network thread or on the thread in read_body, never on
// two at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "services/http/curl_common.hpp"

namespace varneth::http {

struct Header {
    std::string name;
    std::string value;
};

struct ResponseHead {
    long status = 0;
    std::vector<Header> headers;

    // The first header of that name, compared without regard to ASCII case.
    std::optional<std::string> header(std::string_view name) const;
    // Content-Length when present and a plain decimal number.
    std::optional<std::uint64_t> content_length() const;
};

// How requests of one client go out: the HTTP client of the downloader.
struct ClientConfig {
    std::string user_agent;
    std::chrono::milliseconds connect_timeout{10'000};
    // Longest wait for the next data once the request was sent.
    std::chrono::milliseconds read_timeout{30'000};
    // The proxy URL; nothing is a direct connection.
    std::optional<std::string> proxy;
};

struct TransferRequest {
    std::string url;
    // Complete header lines, "Name: value".
    std::vector<std::string> header_lines;
    std::shared_ptr<ClientConfig const> client;
};

class BodySink {
public:
    virtual ~BodySink() = default;
    // One chunk of the body; false stops the transfer.
    virtual bool on_data(std::string_view chunk) = 0;
};

// Asked while waiting, at least every 25 ms; true stops the wait and the exchange.
using StopCheck = std::function<bool()>;

struct ExchangeState;

class Exchange {
public:
    explicit Exchange(std::shared_ptr<ExchangeState> state);
    Exchange(Exchange const&) = delete;
    Exchange& operator=(Exchange const&) = delete;
    // Stops a running exchange and waits until the network thread let go of it.
    ~Exchange();

    enum class HeadWait { Ready, Stopped };
    // Waits for the final answer's status and headers, or for a failure before them.
    HeadWait wait_head(StopCheck const& stop);
    // After HeadWait::Ready: the failure when the request failed before an answer.
    std::optional<TransportFailure> failure() const;
    ResponseHead const& head() const;

    enum class BodyEnd { Complete, SinkStopped, Failed, Stopped };
    // Streams the body into the sink until its end. After Failed, failure() tells why.
    BodyEnd read_body(std::shared_ptr<BodySink> sink, StopCheck const& stop);

    // Stops the exchange now (idempotent).
    void stop();

private:
    std::shared_ptr<ExchangeState> m_state;
};

class TransferRuntime {
public:
    // Starts the network thread. Fails when curl or the thread cannot be set up.
    static Result<std::unique_ptr<TransferRuntime>> create(long max_cached_connections);
    ~TransferRuntime();
    TransferRuntime(TransferRuntime const&) = delete;
    TransferRuntime& operator=(TransferRuntime const&) = delete;

    std::unique_ptr<Exchange> start(TransferRequest request);

    struct Impl;

private:
    explicit TransferRuntime(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

}  // namespace varneth::http
