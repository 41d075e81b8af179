#include "services/http/limited_get.hpp"

#include <chrono>
#include <variant>

#include "services/http/http_agents.hpp"
#include "services/http/json_request.hpp"
#include "services/http/proxy_choice.hpp"

namespace varneth::http {

std::optional<std::string> get_bytes_limited(bool& failed, std::string const& url) {
    failed = true;
    Request request;
    request.url = url;
    request.agent.overall_timeout = std::chrono::seconds(10);
    request.agent.proxy = http_proxy_for_url(url);
    request.agent.user_agent = agent_user_agent();
    std::string body;
    BodyReceiver receiver{
        .on_head = [](Response const&) { return true; },
        .on_chunk =
            [&body](std::string_view chunk) {
                body.append(chunk.substr(0, k_limited_get_bytes - body.size()));
                return body.size() < k_limited_get_bytes;
            },
    };
    auto outcome = send_request_streaming(request, receiver);
    if (std::holds_alternative<Failed>(outcome)) {
        return std::nullopt;
    }
    if (auto const* refused = std::get_if<Refused>(&outcome)) {
        // A refusal still answers with a body; the caller reads it as it reads any.
        body = refused->response.body.substr(0, k_limited_get_bytes);
    }
    failed = false;
    return body;
}

}  // namespace varneth::http
