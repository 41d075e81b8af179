// The one way the launcher's small web clients (the server panel, Tailscale, cosmetics,
// log paste, sign-in) send a request with a JSON body, and the same exchange without a
// body. Each caller builds its own Agent and Request and decodes the answer itself.
// Guarantees: the body is compact JSON in the value's own key order with
// "Content-Type: application/json" unless the caller set a content type; an answer of
// 400 or more comes back as Refused with its body readable, not as a failure; TLS
// verification is always on; nothing is retried; the proxy is the agent's alone (the
// proxy variables of the environment are not read here).
// Thread rule: blocks the calling thread until the outcome is known; never call it
// from the window's own thread. Nothing is shared between calls.
#pragma once

#include <chrono>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "http/transfer_runtime.hpp"

namespace varneth::http {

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
    // Nothing sends the HTTP client's default.
    std::optional<std::string> user_agent;
};

struct Request {
    std::string method = "GET";
    std::string url;
    std::vector<Header> headers;
    Agent agent;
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

// No usable answer: "{url}: {the HTTP client's description}".
struct Failed {
    std::string message;
};

using Outcome = std::variant<Answered, Refused, Failed>;

Outcome send_json_request(Request const& request, nlohmann::ordered_json const& value);

// The same exchange without a body (GETs and body-less POSTs).
Outcome send_request(Request const& request);

// A running server's panel API: 10 s for the whole exchange, no proxy.
Agent panel_agent();

// The Tailscale API: 20 s for the whole exchange, through the proxy chosen for the
// request's address when there is one.
Agent tailscale_agent(std::optional<std::string> proxy);

}  // namespace varneth::http
