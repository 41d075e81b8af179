#include "services/http/json_request.hpp"

#include "base/curl_library.hpp"
#include "base/text.hpp"

#include <fmt/core.h>

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>

namespace varneth::http {

namespace {

struct Collected {
    Response response;
    // Streaming: the receiver, the status of the answer whose headers are being read,
    // whether the receiver saw the head, and whether it stopped the transfer.
    BodyReceiver const* receiver = nullptr;
    long status = 0;
    bool head_given = false;
    bool stopped = false;
    // The body held whole may not grow past this; `too_large` tells that it tried.
    std::optional<std::uint64_t> body_limit;
    bool too_large = false;
};

long status_of_status_line(std::string_view line) {
    auto space = line.find(' ');
    if (space == std::string_view::npos || line.size() < space + 4) {
        return 0;
    }
    long status = 0;
    for (char c : line.substr(space + 1, 3)) {
        if (c < '0' || c > '9') {
            return 0;
        }
        status = status * 10 + (c - '0');
    }
    return status;
}

bool give_head(Collected& collected) {
    collected.head_given = true;
    Response head;
    head.status = collected.status;
    head.headers = collected.response.headers;
    return !collected.receiver->on_head || collected.receiver->on_head(head);
}

size_t collect_header(char* data, size_t size, size_t count, void* user) {
    auto* collected = static_cast<Collected*>(user);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        // A new answer (after a redirect or an informational one) replaces the last.
        collected->response.headers.clear();
        collected->status = status_of_status_line(line);
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
        collected->response.headers.push_back(
            Header{std::string(base::trim_ascii(line.substr(0, colon))), std::string(base::trim_ascii(line.substr(colon + 1)))});
    }
    return size * count;
}

size_t collect_body(char* data, size_t size, size_t count, void* user) {
    auto* collected = static_cast<Collected*>(user);
    if (collected->receiver && collected->status < 400) {
        if (!collected->head_given && !give_head(*collected)) {
            collected->stopped = true;
            return 0;
        }
        if (collected->receiver->on_chunk && !collected->receiver->on_chunk(std::string_view(data, size * count))) {
            collected->stopped = true;
            return 0;
        }
        return size * count;
    }
    if (collected->body_limit && collected->response.body.size() + size * count > *collected->body_limit) {
        collected->too_large = true;
        return 0;
    }
    collected->response.body.append(data, size * count);
    return size * count;
}

Outcome perform_exchange(Request const& request, std::optional<std::string> const& body,
                         char const* content_type = "Content-Type: application/json",
                         BodyReceiver const* receiver = nullptr) {
    if (auto loaded = base::load_curl_library(); !loaded) {
        return Failed{request.url, loaded.error()};
    }
    ensure_curl_initialised();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
    if (!easy) {
        return Failed{request.url, "could not create a curl handle"};
    }
    CURL* handle = easy.get();
    char error_buffer[CURL_ERROR_SIZE] = {};
    Collected collected;
    collected.receiver = receiver;
    collected.body_limit = request.agent.body_limit;
    apply_common_options(handle);
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (request.method == "HEAD") {
        curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    }
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, request.agent.redirect_limit > 0 ? 1L : 0L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, request.agent.redirect_limit);
    if (request.agent.redirect_schemes == RedirectSchemes::HttpsOnly) {
        curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    }
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.agent.connect_timeout.count()));
    if (request.agent.overall_timeout) {
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(request.agent.overall_timeout->count()));
    }
    if (request.agent.read_timeout) {
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.agent.read_timeout->count()));
    }
    if (request.agent.connections) {
        curl_easy_setopt(handle, CURLOPT_SHARE, request.agent.connections.get());
    }
    curl_easy_setopt(handle, CURLOPT_PROXY, request.agent.proxy ? request.agent.proxy->c_str() : "");
    curl_easy_setopt(handle, CURLOPT_NOPROXY, "");
    curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (request.agent.user_agent) {
        curl_easy_setopt(handle, CURLOPT_USERAGENT, request.agent.user_agent->c_str());
    }
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &collect_header);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &collected);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &collect_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &collected);

    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> list(nullptr, &curl_slist_free_all);
    bool has_content_type = false;
    for (Header const& header : request.headers) {
        has_content_type = has_content_type || base::equal_ignoring_ascii_case(header.name, "Content-Type");
        list.reset(curl_slist_append(list.release(), (header.name + ": " + header.value).c_str()));
    }
    if (body) {
        if (!has_content_type) {
            list.reset(curl_slist_append(list.release(), content_type));
        }
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body->data());
        // POSTFIELDS switches the method to POST; the caller's method wins.
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    // curl adds "Expect: 100-continue" to larger bodies, which costs a round trip.
    list.reset(curl_slist_append(list.release(), "Expect:"));
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, list.get());

    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> resolve(nullptr, &curl_slist_free_all);
    for (std::string const& entry : request.resolve) {
        resolve.reset(curl_slist_append(resolve.release(), entry.c_str()));
    }
    if (resolve) {
        curl_easy_setopt(handle, CURLOPT_RESOLVE, resolve.get());
    }
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> connect_to(nullptr, &curl_slist_free_all);
    for (std::string const& entry : request.connect_to) {
        connect_to.reset(curl_slist_append(connect_to.release(), entry.c_str()));
    }
    if (connect_to) {
        curl_easy_setopt(handle, CURLOPT_CONNECT_TO, connect_to.get());
    }

    CURLcode code = curl_easy_perform(handle);
    if (collected.stopped) {
        collected.response.status = collected.status;
        return Answered{std::move(collected.response)};
    }
    if (collected.too_large) {
        return Failed{request.url, fmt::format("reply larger than {} bytes", *collected.body_limit)};
    }
    if (code != CURLE_OK) {
        // curl names the scheme it would not follow ("Protocol "http" not supported"),
        // which reads as a broken connection; the redirect's answer is still the last seen.
        if (code == CURLE_UNSUPPORTED_PROTOCOL && collected.status >= 300 && collected.status < 400) {
            return Failed{request.url, "Redirect target must use HTTPS", true};
        }
        return Failed{request.url, classify_curl_failure(code, error_buffer).message};
    }
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    collected.response.status = status;
    if (status >= 400) {
        return Refused{std::move(collected.response)};
    }
    if (receiver && !collected.head_given) {
        collected.status = status;
        // An empty body: the receiver still learns the head; stopping now changes nothing.
        static_cast<void>(give_head(collected));
    }
    return Answered{std::move(collected.response)};
}

}  // namespace

std::optional<std::string> Response::header(std::string_view name) const {
    for (Header const& header : headers) {
        if (base::equal_ignoring_ascii_case(header.name, name)) {
            return header.value;
        }
    }
    return std::nullopt;
}

Outcome send_json_request(Request const& request, nlohmann::ordered_json const& value) {
    // Invalid UTF-8 in a text value (only possible in a tree built by code) goes out
    // as U+FFFD rather than making the writer fail.
    return perform_exchange(request, value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

Outcome send_form_request(Request const& request, std::vector<std::pair<std::string, std::string>> const& fields) {
    ensure_curl_initialised();
    std::string body;
    for (auto const& [name, value] : fields) {
        if (!body.empty()) {
            body += '&';
        }
        for (std::string const* part : {&name, &value}) {
            char* escaped = curl_easy_escape(nullptr, part->data(), static_cast<int>(part->size()));
            if (escaped) {
                body += escaped;
                curl_free(escaped);
            }
            if (part == &name) {
                body += '=';
            }
        }
    }
    return perform_exchange(request, body, "Content-Type: application/x-www-form-urlencoded");
}

Outcome send_body_request(Request const& request, std::string const& body) {
    return perform_exchange(request, body, "Content-Type: application/octet-stream");
}

Outcome send_request(Request const& request) {
    return perform_exchange(request, std::nullopt);
}

Outcome send_request_streaming(Request const& request, BodyReceiver const& receiver) {
    return perform_exchange(request, std::nullopt, nullptr, &receiver);
}

Agent panel_agent() {
    Agent agent;
    agent.overall_timeout = std::chrono::milliseconds(10'000);
    return agent;
}

Agent tailscale_agent(std::optional<std::string> proxy) {
    Agent agent;
    agent.overall_timeout = std::chrono::milliseconds(20'000);
    agent.proxy = std::move(proxy);
    return agent;
}

}  // namespace varneth::http
