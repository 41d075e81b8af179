// A cosmetics service on 127.0.0.1 for tests: each call answers from a script of
// replies per "METHOD path" (the last one repeats), and every request is recorded.
#pragma once

#include <httplib.h>

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/loopback_server.hpp"

namespace varneth::cosmetics_service::fixtures {

struct Reply {
    int status = 200;
    std::string body;
};

// One request as it arrived; `authorization` is empty when the header was not sent.
struct Seen {
    std::string call;  // "PUT /api/v1/equipped"
    std::string body;
    std::string authorization;
};

// The handler holds the mutex for the whole request, so requests are answered one at a time and
// the order of `seen` is the order in which scripted replies were used.
class FakeCosmeticsService {
public:
    // The prefix is only added to `base()`; the handler matches the full path. With prefix "/v", a
    // call to base() + "/me" needs the script key "GET /v/me".
    explicit FakeCosmeticsService(std::string prefix = "") : m_prefix(std::move(prefix)) {
        auto handler = [this](httplib::Request const& request, httplib::Response& response) {
            std::lock_guard lock(m_mutex);
            std::string call = request.method + " " + request.path;
            // Recorded before the script is searched, so a call answered 404 shows up in `seen`
            // too.
            m_seen.push_back({call, request.body, request.get_header_value("Authorization")});
            auto found = m_script.find(call);
            if (found == m_script.end() || found->second.empty()) {
                response.status = 404;
                return;
            }
            Reply reply = found->second.front();
            // Scripted with 503 then 200, a call gets 503 once and 200 from then on, as the last
            // reply is never removed.
            if (found->second.size() > 1) found->second.pop_front();
            response.status = reply.status;
            response.set_content(reply.body, "application/json");
        };
        // Other methods, such as DELETE, have no handler: the library answers them 404 and they
        // are not recorded.
        m_server->server().Get(".*", handler);
        m_server->server().Put(".*", handler);
        m_server->server().Post(".*", handler);
    }

    std::string base() const { return m_server->base_url() + m_prefix; }

    // Replaces whatever was left of the call's earlier script. An empty list makes the call answer
    // 404.
    void script(std::string const& call, std::vector<Reply> replies) {
        std::lock_guard lock(m_mutex);
        m_script[call] = std::deque<Reply>(replies.begin(), replies.end());
    }

    std::vector<Seen> seen() const {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }

    // Works on the copy from `seen()`, which takes the lock itself; locking here as well would
    // deadlock.
    std::vector<std::string> calls() const {
        std::vector<std::string> out;
        for (auto const& s : seen()) out.push_back(s.call);
        return out;
    }

private:
    std::string m_prefix;
    std::unique_ptr<testing::LoopbackServer> m_server = testing::LoopbackServer::http();
    mutable std::mutex m_mutex;
    std::map<std::string, std::deque<Reply>> m_script;
    std::vector<Seen> m_seen;
};

// `equipped` is pasted in as raw JSON, so it must be a complete value such as {"head":"hat"}, not
// plain text.
inline std::string me_json(std::string const& equipped = "{}", bool visible = true) {
    return R"({"uuid":"u1","name":"Alex","equipped":)" + equipped + R"(,"visible":)" + (visible ? "true" : "false") + "}";
}

}  // namespace varneth::cosmetics_service::fixtures
