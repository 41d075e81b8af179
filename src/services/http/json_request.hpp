// The one way the launcher's small web clients (the server panel, Tailscale, cosmetics,
// log paste, sign-in) send a request with a JSON body, and the same exchange without a
// body. Each caller builds its own Agent and Request and decodes the answer itself.
// Guarantees: the body is compact JSON in the value's own key order with
// "Content-Type: application/json" unless the caller set a content type; an answer of
// 400 or more comes back as Refused with its body readable, not as a failure; TLS
// verification is always on; nothing is retried; the proxy is the agent's alone (the
// proxy variables of the environment are not read here).
// Thread rule: blocks the calling thread until the outcome is known; never call it
// from the window's own thread. Nothing is shared between calls but an agent's
// connections.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "services/http/transfer_runtime.hpp"

namespace varneth::http {

// Which schemes a redirect may lead to.
enum class RedirectSchemes { HttpAndHttps, HttpsOnly };

// How requests of one client go out.
struct Agent {
    // The whole exchange, connecting included; nothing means no limit.
    std::optional<std::chrono::milliseconds> overall_timeout;
    std::chrono::milliseconds connect_timeout{30'000};
    // Longest wait for the next data, in whole seconds; nothing means no limit.
    std::optional<std::chrono::seconds> read_timeout;
    // In the HTTP client's proxy form; nothing is a direct connection.
    std::optional<std::string> proxy;
    long redirect_limit = 5;
    // Clients that fetch code or its digests follow redirects to https only.
    RedirectSchemes redirect_schemes = RedirectSchemes::HttpAndHttps;
    // Nothing sends the HTTP client's default.
    std::optional<std::string> user_agent;
    // Most bytes of a body held whole; one more fails the exchange. Nothing is no limit.
    std::optional<std::uint64_t> body_limit;
    // A libcurl share handle whose open connections, TLS sessions and name lookups the
    // exchange reuses and leaves for the next; nothing connects afresh and keeps nothing.
    std::shared_ptr<void> connections;
};

struct Request {
    std::string method = "GET";
    std::string url;
    std::vector<Header> headers;
    Agent agent;
    // "host:port:address,address" entries the HTTP client uses instead of its own name
    // lookup, addresses tried in the order given (the sign-in client's resolver).
    std::vector<std::string> resolve{};
    // "host:port:address:port" entries of the HTTP client's connect-to table, for tests
    // that reach a loopback server under another name and port; never read from the
    // environment.
    std::vector<std::string> connect_to{};
};

struct Response {
    long status = 0;
    std::vector<Header> headers;
    std::string body;

    // The first header of that name, compared without regard to ASCII case.
    std::optional<std::string> header(std::string_view name) const;
};

// A final status below 400.
struct Answered {
    Response response;
};

// A final status of 400 or more; the body is still there for the caller's message.
struct Refused {
    Response response;
};

// No usable answer: the address asked and the HTTP client's description, apart, so that
// a caller whose sentence names the address its own way takes the description alone.
struct Failed {
    std::string url;
    std::string description;
    // An HTTPS-only exchange was redirected to another scheme and refused to follow:
    // the description is the downloader's own "Redirect target must use HTTPS". The
    // server answered, so this is no missing connection.
    bool refused_redirect = false;

    // "{url}: {description}".
    std::string message() const { return url + ": " + description; }
};

using Outcome = std::variant<Answered, Refused, Failed>;

Outcome send_json_request(Request const& request, nlohmann::ordered_json const& value);

// The same exchange with an "application/x-www-form-urlencoded" body: each name and
// value percent-encoded, pairs joined by "&" in the order given.
Outcome send_form_request(Request const& request, std::vector<std::pair<std::string, std::string>> const& fields);

// The same exchange with a body already encoded by the caller, sent as it stands; its
// "Content-Type" (and any "Content-Encoding") are the caller's headers.
Outcome send_body_request(Request const& request, std::string const& body);

// The same exchange without a body (GETs and body-less POSTs).
Outcome send_request(Request const& request);

// Takes the body of a final answer below 400 as it arrives, for bodies too large to
// hold in memory (release archives). Either callable may stop the transfer by
// answering false.
struct BodyReceiver {
    // Once, with the final answer's status and headers, before its first chunk; also
    // called for an answer with an empty body.
    std::function<bool(Response const& head)> on_head;
    std::function<bool(std::string_view chunk)> on_chunk;
};

// `send_request` with the body of an answer below 400 handed to the receiver instead
// of being collected (the Response then has an empty body; a refused answer still
// carries its body). A transfer that the receiver stopped ends as Answered; the
// receiver knows why it stopped.
Outcome send_request_streaming(Request const& request, BodyReceiver const& receiver);

// A running server's panel API: 10 s for the whole exchange, no proxy.
Agent panel_agent();

// The Tailscale API: 20 s for the whole exchange, through the proxy chosen for the
// request's address when there is one.
Agent tailscale_agent(std::optional<std::string> proxy);

}  // namespace varneth::http
